/*
 * Binds each Command to its row: a tooltip text, an icon name, a badge, the action to run, and,
 * where a row needs one, its own save step and what follows a failed save. The rows are kept in a
 * constexpr array sorted by imageIndex of their command, and that order is checked when the file
 * compiles. commandTable hands the whole table out, and commandRow finds one row by binary search.
 * Each action takes the App it works on, as the dispatcher calls it after the save step.
 */
#include "CommandTable.h"

#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "handoff/Handoff.h"
#include "notes/Notes.h"
#include "search/Search.h"
#include "window/App.h"
#include "window/frmMain.h"

#include <algorithm>
#include <array>

namespace {

using namespace Qt::Literals::StringLiterals;
using C = Command;

// Short names for the badges, so that each row stays readable.
constexpr CommandBadge kNone = CommandBadge::None;
constexpr CommandBadge kSource = CommandBadge::Source;
constexpr CommandBadge kNote = CommandBadge::Note;

void exitProgram(App& app) {
    app.main->close();
}
// The three align commands differ only in the value they pass to setSelAlignment: 0 here, 1 for
// right, 2 for center.
void alignLeft(App& app) {
    app.main->txtSiteDesc->setSelAlignment(0);
}
void alignRight(App& app) {
    app.main->txtSiteDesc->setSelAlignment(1);
}
void alignCenter(App& app) {
    app.main->txtSiteDesc->setSelAlignment(2);
}
// The new source, then the selection of whatever the list now has selected.
void newSite(App& app) {
    NewSite(app);
    URLList_Click(app);
}
// Saves even when the save step has just saved or nothing has changed. A long text's row is
// written in the background: the user stays in the text.
void saveNow(App& app) {
    // EditingSite decides which record is saved: the source when it is true, otherwise the note.
    if (app.ws.EditingSite)
        SaveRecord(app, StoreWait::InBackground);
    else
        SaveNoteRecord(app, StoreWait::InBackground);
}
// Drops the unsaved edits and reads the selected row again, as its selection does.
void cancelChanges(App& app) {
    // Both flags are cleared before the re-read, so neither record still counts as changed once
    // the selected row has been read again.
    app.ws.SiteChanged = false;
    app.ws.NoteChanged = false;
    if (app.ws.EditingSite)
        URLList_Click(app);
    else
        lstNotes_Click(app);
}

// Rows must stay sorted by imageIndex of their command, not by the enumeration's order, because
// commandRow searches on that key. Rows that name no save step take CommandRow's defaults.
// DeleteSite saves only the note and DeleteNote only the source, so the record being removed is
// not saved first. CancelChanges uses SaveStep::None, so the edits it drops are never written
// before it runs.
constexpr std::array kCommands{
    CommandRow{C::EditCategory, 0, 0, "Edit Selected Category Description"_L1, false, "folder"_L1, kNone,
               EditCategory},
    CommandRow{C::Exit, 0, 8940, "Exit from Program"_L1, false, "application-exit"_L1, kNone, exitProgram,
               SaveStep::Both, AfterFailedSave::Proceed},
    CommandRow{C::Visit, 1, 0, "Visit Selected Web Site"_L1, false, "web-browser"_L1, kNone,
               VisitSelectedSite},
    CommandRow{C::NewSite, 1, 390, "Catalog a New Web Site"_L1, false, "document-new"_L1, kSource, newSite},
    CommandRow{C::EditSiteTitle, 1, 780, "Edit the Title and/or URL for the selected Web Site"_L1, false,
               "document-properties"_L1, kSource, EditSiteTitle},
    CommandRow{C::DeleteSite, 1, 2370, "Remove Selected Web Site From Catalog"_L1, false, "edit-delete"_L1,
               kSource, DeleteIt, SaveStep::NoteOnly},
    CommandRow{C::EditorCopy, 1, 4890, "Copy Selected Text"_L1, false, "edit-copy"_L1, kNone, EditorCopy},
    CommandRow{C::EditorPaste, 1, 5250, "Paste"_L1, false, "edit-paste"_L1, kNone, EditorPaste},
    CommandRow{C::EditorCut, 1, 4530, "Cut Selected Text"_L1, false, "edit-cut"_L1, kNone, EditorCut},
    CommandRow{C::ChooseFont, 1, 7470, "Specify Font Properties"_L1, false, "preferences-desktop-font"_L1,
               kNone, ChooseFont},
    CommandRow{C::ToggleBold, 1, 6015, "Toggle Bold"_L1, false, "format-text-bold"_L1, kNone, ToggleBold},
    CommandRow{C::ToggleItalic, 1, 6375, "Toggle Italic"_L1, false, "format-text-italic"_L1, kNone,
               ToggleItalic},
    CommandRow{C::ToggleUnderline, 1, 6735, "Toggle Underline"_L1, false, "format-text-underline"_L1, kNone,
               ToggleUnderline},
    CommandRow{C::DefaultFont, 1, 5640, "Return To Default Font Properties"_L1, false, "edit-clear"_L1, kNone,
               ApplyDefaultFont},
    CommandRow{C::AlignLeft, 1, 7860, "Left Justify"_L1, false, "format-justify-left"_L1, kNone, alignLeft},
    CommandRow{C::AlignRight, 1, 8220, "Right Justify"_L1, false, "format-justify-right"_L1, kNone,
               alignRight},
    CommandRow{C::AlignCenter, 1, 8580, "Center"_L1, false, "format-justify-center"_L1, kNone, alignCenter},
    CommandRow{C::DateTimeStamp, 1, 3800, "Date & Time Stamp "_L1, false, "appointment-new"_L1, kNone,
               InsertDateTimeStamp},
    CommandRow{C::PasteSite, 1, 1920, "Paste Catalog Entry"_L1, false, "edit-paste"_L1, kSource, wspaste},
    CommandRow{C::CopySite, 1, 1560, "Copy Selected Catalog Entry"_L1, false, "edit-copy"_L1, kSource,
               wscopy},
    CommandRow{C::Print, 0, 960, "Print Research Information"_L1, false, "document-print"_L1, kNone,
               mFilePrint_Click},
    CommandRow{C::CutSite, 1, 1200, "Cut Selected Catalog Entry"_L1, false, "edit-cut"_L1, kSource, wscut},
    CommandRow{C::CutNote, 2, 810, "Cut Selected Note Entry"_L1, false, "edit-cut"_L1, kNote, notecut},
    CommandRow{C::CopyNote, 2, 1170, "Copy Selected Note Entry"_L1, false, "edit-copy"_L1, kNote, notecopy},
    CommandRow{C::PasteNote, 2, 1530, "Paste Note Entry"_L1, false, "edit-paste"_L1, kNote, notepaste},
    CommandRow{C::DeleteNote, 2, 1980, "Remove Selected Note From Catalog"_L1, false, "edit-delete"_L1, kNote,
               DeleteNote, SaveStep::SourceOnly},
    CommandRow{C::EditNoteTitle, 2, 390, "Edit the Title for the Selected Note"_L1, false,
               "document-properties"_L1, kNote, EditNoteTitle},
    CommandRow{C::SaveNow, 1, 8970, "Save Research Information Immediately"_L1, false, "document-save"_L1,
               kNone, saveNow},
    CommandRow{C::NewNote, 2, 0, "Catalog a New Note"_L1, false, "document-new"_L1, kNote, NewNote},
    CommandRow{C::Search, 0, 480, "Text Search"_L1, false, "edit-find"_L1, kNone, SearchCommand},
    CommandRow{C::SpellCheck, 1, 4170, "Spellcheck"_L1, false, "tools-check-spelling"_L1, kNone,
               mEditorSpellCheck_Click},
    CommandRow{C::SelectAll, 1, 2730, "Select All"_L1, true, "edit-select-all"_L1, kNone, SelectAllText},
    CommandRow{C::CancelChanges, 1, 3420, "ReRead Record (Eliminate All Changes Since Last Save)"_L1, false,
               "document-revert"_L1, kNone, cancelChanges, SaveStep::None},
    CommandRow{C::ChooseColor, 1, 7110, "Choose Font Color"_L1, false, "format-text-color"_L1, kNone,
               ChooseColor},
};

// The projection used as the sort key by both the static_assert and lower_bound, so the check and
// the search order rows the same way.
constexpr int indexOf(const CommandRow& row) {
    return imageIndex(row.command);
}

// A row put out of order stops the build here, instead of making commandRow return the wrong row
// at run time.
static_assert(std::ranges::is_sorted(kCommands, {}, indexOf));
// Because the table is sorted, checking the last row bounds every row's index below
// kCommandIndexEnd.
static_assert(indexOf(kCommands.back()) < kCommandIndexEnd);

} // namespace

// The span views the constexpr array itself, so it stays valid for the whole run.
std::span<const CommandRow> commandTable() {
    return kCommands;
}

// A binary search: lower_bound returns the first row whose index is not below the command's index.
// For a command that has a row, that is its own row.
const CommandRow& commandRow(Command command) {
    // Every enumerator has a row (the table and the enumeration are checked against each other in the tests).
    return *std::ranges::lower_bound(kCommands, imageIndex(command), {}, indexOf);
}
