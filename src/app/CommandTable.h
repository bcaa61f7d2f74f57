#pragma once

// The command table: one row per command, in Image1 index order. A row places
// the command's toolbar image, gives its tool tip and picture, names the
// procedure that carries it out and says which unsaved edits the dispatcher
// leaves alone before it runs. Menus and toolbars send commands through the
// same rows, so a command behaves the same from both places.

#include "shell/Commands.h"

#include <QLatin1StringView>

#include <span>

class App;

// A small mark painted over an image's lower right corner, so that the source
// and note entry commands differ from the editor's text commands that share a
// picture with them (cut, copy, paste, new, delete, properties).
enum class CommandBadge { None, Source, Note };

// Which unsaved edits the dispatcher writes back before the action runs.
enum class SaveStep {
    Both,       // the research information and the note
    NoteOnly,   // deleting a source saves it itself before it asks
    SourceOnly, // deleting a note saves it itself before it asks
    None,       // cancelling the changes drops them
};

// What the dispatcher does when its save step could not write the text.
enum class AfterFailedSave {
    Stop,    // the command does not run
    Proceed, // the command runs anyway (closing the window asks about the text itself)
};

using CommandAction = void (*)(App&);

struct CommandRow {
    Command command;
    int toolbar; // strip 0 (categories), 1 (sources and editor) or 2 (notes)
    int left;    // left edge in twips within the strip; every image sits at top 0
    QLatin1StringView toolTip;
    bool hidden;                // created hidden and never shown
    QLatin1StringView iconName; // freedesktop icon name; also selects the bundled drawing
    CommandBadge badge;
    CommandAction action; // nullptr: the command does nothing yet
    SaveStep saveStep = SaveStep::Both;
    AfterFailedSave afterFailedSave = AfterFailedSave::Stop;
};

// Every image is this size, in twips.
inline constexpr int kImageWidthTwips = 360;
inline constexpr int kImageHeightTwips = 330;
// Image indexes run from 0 to kCommandIndexEnd - 1; some have no image.
inline constexpr int kCommandIndexEnd = 45;
inline constexpr int kToolBarCount = 3;

constexpr int imageIndex(Command command) {
    return static_cast<int>(command);
}

// The rows in index order.
std::span<const CommandRow> commandTable();

// The row of a command.
const CommandRow& commandRow(Command command);
