#pragma once

// The command table behind the toolbar images: one row per image of the Image1
// array. The image's index is its command index; menu entries send the same
// indexes (MainMenu), so a command behaves the same from both places.

#include <QLatin1StringView>

#include <span>

// A small mark painted over an image's lower right corner, so that the source
// and note entry commands differ from the editor's text commands that share a
// picture with them (cut, copy, paste, new, delete, properties).
enum class CommandBadge { None, Source, Note };

struct CommandRow {
    int index;   // Image1 index = command index
    int toolbar; // strip 0 (categories), 1 (sources and editor) or 2 (notes)
    int left;    // left edge in twips within the strip; every image sits at top 0
    QLatin1StringView toolTip;
    bool hidden;                // created hidden and never shown
    QLatin1StringView iconName; // freedesktop icon name; also selects the bundled drawing
    CommandBadge badge;
};

// Every image is this size, in twips.
inline constexpr int kImageWidthTwips = 360;
inline constexpr int kImageHeightTwips = 330;
// Command indexes run from 0 to kCommandIndexEnd - 1; some have no image.
inline constexpr int kCommandIndexEnd = 45;
inline constexpr int kToolBarCount = 3;

// The rows in index order.
std::span<const CommandRow> commandTable();

// The row of a command index, or nullptr for an index that has no image
// (22, 26, 32, 34, 35, 37 to 39, 41 to 43, or out of range).
const CommandRow* findCommand(int index);
