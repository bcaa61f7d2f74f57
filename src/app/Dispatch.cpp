// The command dispatcher behind the toolbar images and the menu entries.

#include "app/Application.h"
#include "app/CommandTable.h"
#include "backup/Backup.h"
#include "common/Prompts.h"
#include "editing/Editing.h"
#include "handoff/Handoff.h"
#include "import/Import.h"
#include "linkcheck/LinkCheck.h"
#include "search/Search.h"
#include "window/App.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <array>

void DispatchCommand(App& app, Command command) {
    const CommandRow& row = commandRow(command);
    WorkingState& ws = app.ws;
    const bool saveSite = row.saveStep == SaveStep::Both || row.saveStep == SaveStep::SourceOnly;
    const bool saveNote = row.saveStep == SaveStep::Both || row.saveStep == SaveStep::NoteOnly;
    // The save command leaves the user in the text: a long one's row is written in the
    // background. Every other command waits for such a write first.
    const StoreWait wait = command == Command::SaveNow ? StoreWait::InBackground : StoreWait::UntilStored;
    bool saved = wait == StoreWait::InBackground || EndStoringText(app);
    if (saved && ws.SiteChanged && saveSite)
        saved = SaveRecord(app, wait);
    if (saved && ws.NoteChanged && saveNote)
        saved = SaveNoteRecord(app, wait);
    // A command could replace the unsaved text or the row it belongs to; the
    // user has been told, and the text waits in the editor for the next save.
    if (!saved && row.afterFailedSave == AfterFailedSave::Stop)
        return;
    // A long text is saved in steps, and the window may have been closed in between (the
    // session ending): its unload has run, and no command runs after it.
    if (!app.main->isVisible())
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

} // namespace

std::function<bool()> BeforeImportCopy(App& app) {
    return [&app] { return BackupBefore(app, QStringLiteral("importing"), backup::Reason::BeforeImport); };
}

namespace {

void mToolsImport_Click(App& app) {
    LeaveResultsForImport(app);
    ImportBookmarksCommand(app, BeforeImportCopy(app));
}

constexpr std::array kMenuEntries{
    MenuEntryRow{"mFilePrint"_L1, mFilePrint_Click},
    MenuEntryRow{"mFilePrintNoHeader"_L1, mFilePrintNoHeader_Click},
    MenuEntryRow{"mFilePrinterSetup"_L1, mFilePrinterSetup_Click},
    MenuEntryRow{"mFilePageSetup"_L1, mFilePageSetup_Click},
    MenuEntryRow{"mFileExit"_L1, closeMainWindow},
    MenuEntryRow{"mEditorSpellCheck"_L1, mEditorSpellCheck_Click},
    MenuEntryRow{"mWebSitesProperties"_L1, ShowInformationProperties},
    MenuEntryRow{"mNotesProperties"_L1, ShowInformationProperties},
    MenuEntryRow{"mEditorFontDown"_L1, DecreaseFontSize},
    MenuEntryRow{"mEditorFontUp"_L1, IncreaseFontSize},
    MenuEntryRow{"mEditorSetDefaultFont"_L1, mEditorSetDefaultFont_Click},
    MenuEntryRow{"mEditorProperties"_L1, ShowInformationProperties},
    MenuEntryRow{"mFileSize"_L1, mFileDBSize_Click},
    MenuEntryRow{"mFileCompact"_L1, mFileCompact_Click},
    MenuEntryRow{"mEditorMaximize"_L1, cmdFullEditor_Click},
    MenuEntryRow{"mHelpFAQ"_L1, mHelpFAQ_Click},
    MenuEntryRow{"mHelpAbout"_L1, mHelpAbout_Click},
    MenuEntryRow{"mHelpContents"_L1, mHelpContents_Click},
    MenuEntryRow{"mFileRestoreNotes"_L1, ReturnFromSearchResults},
    MenuEntryRow{"mToolsImport"_L1, mToolsImport_Click},
    MenuEntryRow{"mToolsCheckLinks"_L1, linkcheck::ShowLinkCheck},
    MenuEntryRow{"mToolsRestore"_L1, mToolsRestore_Click},
    MenuEntryRow{"mToolsShowBackups"_L1, ShowBackupsFolder},
};
} // namespace

void LeaveResultsForImport(App& app) {
    if (app.main->searchResultsMode())
        ReturnFromSearchResults(app);
}

void RunMenuEntry(App& app, const QString& entry) {
    for (const MenuEntryRow& row : kMenuEntries) {
        if (row.entry == entry) {
            row.action(app);
            return;
        }
    }
}
