// The command dispatcher behind the toolbar images and the menu entries.

#include "common/Prompts.h"
#include "editing/Editing.h"
#include "search/Search.h"
#include "shell/App.h"
#include "shell/CommandTable.h"
#include "shell/Shell.h"
#include "shell/frmMain.h"

#include <array>

void DispatchCommand(App& app, Command command) {
    const CommandRow& row = commandRow(command);
    WorkingState& ws = app.ws;
    const bool saveSite = row.saveStep == SaveStep::Both || row.saveStep == SaveStep::SourceOnly;
    const bool saveNote = row.saveStep == SaveStep::Both || row.saveStep == SaveStep::NoteOnly;
    bool saved = true;
    if (ws.SiteChanged && saveSite)
        saved = SaveRecord(app);
    if (saved && ws.NoteChanged && saveNote)
        saved = SaveNoteRecord(app);
    // A command could replace the unsaved text or the row it belongs to; the
    // user has been told, and the text waits in the editor for the next save.
    if (!saved && row.afterFailedSave == AfterFailedSave::Stop)
        return;
    if (row.action)
        row.action(app);
}

namespace {
using namespace Qt::Literals::StringLiterals;

// The menu entries that run their handler directly, without the dispatcher's
// save step; each handler saves pending edits itself where it needs to.
struct MenuEntryRow {
    QLatin1StringView entry;
    CommandAction action;
};

void closeMainWindow(App& app) {
    app.main->close();
}

constexpr std::array kMenuEntries{
    MenuEntryRow{"mFileExit"_L1, closeMainWindow},
    MenuEntryRow{"mFileRestoreNotes"_L1, ReturnFromSearchResults},
};
} // namespace

void RunMenuEntry(App& app, const QString& entry) {
    for (const MenuEntryRow& row : kMenuEntries) {
        if (row.entry == entry) {
            row.action(app);
            return;
        }
    }
}

void runGuarded(App& app, const std::function<void()>& work) {
    try {
        work();
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), app.ws.AppTitle);
    }
}
