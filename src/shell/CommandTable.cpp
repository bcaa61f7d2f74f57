/*
 * Holds the command rows in a constexpr array sorted by index, which is checked at compile time.
 * It serves them as a span or looks one up by index. Indexes have gaps, so a row's position in the
 * array is not its index. That is why findCommand uses a binary search instead of subscripting.
 */
#include "CommandTable.h"

#include <algorithm>
#include <array>

namespace {

using namespace Qt::Literals::StringLiterals;

// Short aliases that keep each row on one line.
constexpr CommandBadge kNone = CommandBadge::None;
constexpr CommandBadge kSource = CommandBadge::Source;
constexpr CommandBadge kNote = CommandBadge::Note;

// Fields are index, strip, left edge in twips, tool tip, hidden, icon name and badge. Select All
// is the one row created hidden. Lefts are only compared within one strip, so the strips reuse the
// same values.
constexpr std::array kCommands{
    CommandRow{0, 0, 0, "Edit Selected Category Description"_L1, false, "folder"_L1, kNone},
    CommandRow{1, 0, 8940, "Exit from Program"_L1, false, "application-exit"_L1, kNone},
    CommandRow{2, 1, 0, "Visit Selected Web Site"_L1, false, "web-browser"_L1, kNone},
    CommandRow{3, 1, 390, "Catalog a New Web Site"_L1, false, "document-new"_L1, kSource},
    CommandRow{4, 1, 780, "Edit the Title and/or URL for the selected Web Site"_L1, false,
               "document-properties"_L1, kSource},
    CommandRow{5, 1, 2370, "Remove Selected Web Site From Catalog"_L1, false, "edit-delete"_L1, kSource},
    CommandRow{6, 1, 4890, "Copy Selected Text"_L1, false, "edit-copy"_L1, kNone},
    CommandRow{7, 1, 5250, "Paste"_L1, false, "edit-paste"_L1, kNone},
    CommandRow{8, 1, 4530, "Cut Selected Text"_L1, false, "edit-cut"_L1, kNone},
    CommandRow{9, 1, 7470, "Specify Font Properties"_L1, false, "preferences-desktop-font"_L1, kNone},
    CommandRow{10, 1, 6015, "Toggle Bold"_L1, false, "format-text-bold"_L1, kNone},
    CommandRow{11, 1, 6375, "Toggle Italic"_L1, false, "format-text-italic"_L1, kNone},
    CommandRow{12, 1, 6735, "Toggle Underline"_L1, false, "format-text-underline"_L1, kNone},
    CommandRow{13, 1, 5640, "Return To Default Font Properties"_L1, false, "edit-clear"_L1, kNone},
    CommandRow{14, 1, 7860, "Left Justify"_L1, false, "format-justify-left"_L1, kNone},
    CommandRow{15, 1, 8220, "Right Justify"_L1, false, "format-justify-right"_L1, kNone},
    CommandRow{16, 1, 8580, "Center"_L1, false, "format-justify-center"_L1, kNone},
    CommandRow{17, 1, 3800, "Date & Time Stamp "_L1, false, "appointment-new"_L1, kNone},
    CommandRow{18, 1, 1920, "Paste Catalog Entry"_L1, false, "edit-paste"_L1, kSource},
    CommandRow{19, 1, 1560, "Copy Selected Catalog Entry"_L1, false, "edit-copy"_L1, kSource},
    CommandRow{20, 0, 960, "Print Research Information"_L1, false, "document-print"_L1, kNone},
    CommandRow{21, 1, 1200, "Cut Selected Catalog Entry"_L1, false, "edit-cut"_L1, kSource},
    CommandRow{23, 2, 810, "Cut Selected Note Entry"_L1, false, "edit-cut"_L1, kNote},
    CommandRow{24, 2, 1170, "Copy Selected Note Entry"_L1, false, "edit-copy"_L1, kNote},
    CommandRow{25, 2, 1530, "Paste Note Entry"_L1, false, "edit-paste"_L1, kNote},
    CommandRow{27, 2, 1980, "Remove Selected Note From Catalog"_L1, false, "edit-delete"_L1, kNote},
    CommandRow{28, 2, 390, "Edit the Title for the Selected Note"_L1, false, "document-properties"_L1, kNote},
    CommandRow{29, 1, 8970, "Save Research Information Immediately"_L1, false, "document-save"_L1, kNone},
    CommandRow{30, 2, 0, "Catalog a New Note"_L1, false, "document-new"_L1, kNote},
    CommandRow{31, 0, 480, "Text Search"_L1, false, "edit-find"_L1, kNone},
    CommandRow{33, 1, 4170, "Spellcheck Using MS Word"_L1, false, "tools-check-spelling"_L1, kNone},
    CommandRow{36, 1, 2730, "Select All"_L1, true, "edit-select-all"_L1, kNone},
    CommandRow{40, 1, 3420, "ReRead Record (Eliminate All Changes Since Last Save)"_L1, false,
               "document-revert"_L1, kNone},
    CommandRow{44, 1, 7110, "Choose Font Color"_L1, false, "format-text-color"_L1, kNone},
};

// findCommand's lower_bound depends on this order; a row inserted out of index order fails to
// compile.
static_assert(std::ranges::is_sorted(kCommands, {}, &CommandRow::index));
// With the sort above, this keeps every row's index below kCommandIndexEnd, the size of arrays
// indexed by command.
static_assert(kCommands.back().index < kCommandIndexEnd);

} // namespace

std::span<const CommandRow> commandTable() {
    return kCommands;
}

const CommandRow* findCommand(int index) {
    // For example, 22 finds row 23, whose index differs, so it returns nullptr; 50 runs past the
    // end and also gives nullptr.
    const auto it = std::ranges::lower_bound(kCommands, index, {}, &CommandRow::index);
    return it != kCommands.end() && it->index == index ? &*it : nullptr;
}
