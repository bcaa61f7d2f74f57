#pragma once

// The application: start-up, activation and shutdown of the main window, the
// main window's events, the command dispatcher and the menu entries, the
// database maintenance, help and the data folder. The only folder that knows
// every feature. Each procedure takes the App it works on.

#include "window/Commands.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>

class App;
class Prompts;
class QSocketNotifier;
class frmMain;

void frmMain_Load(App& app);
void frmMain_Activate(App& app);
// False: the user chose to keep the window open because an edit could not be saved.
bool frmMain_Unload(App& app);

// Connects each event of the main window to the procedure of its subsystem.
void connectEvents(App& app, frmMain& window);

// Compaction and size report of the database file (app/Maintenance.cpp).
void mFileCompact_Click(App& app);
void mFileDBSize_Click(App& app);
// Tools, Restore From Backup: the chosen backup in place of the database, shown afresh.
void mToolsRestore_Click(App& app);
// The steps of the compaction after the byte copy is made; any failure from
// here on puts the copy back.
enum class CompactStep {
    Compact,
    Restore,
    Reopen,
    RemoveTemporaries,
    MeasureSize,
    ClearStatus,
    SelectFirstSource,
    Report
};
// Runs before each of those steps; a DbError it throws stands for that step failing.
using CompactionProbe = std::function<void(CompactStep)>;
void CompactResearchDatabase(App& app, const CompactionProbe& probe);
// At start-up, once the database is open: removes what a compaction that was
// cut short left beside it, when the database passes its check.
void RemoveCompactionLeftovers(App& app);

// Help and about (app/Help.cpp). The documents are looked up in the
// program's data folder (App::programFolder), never in the current folder.
void mHelpContents_Click(App& app);
void mHelpFAQ_Click(App& app);
void mHelpAbout_Click(App& app);

// The user's data folder (~/.local/share/Quellmark). EnterDataFolder makes it
// the current folder, creating it and the research database when missing;
// false after telling the user why it could not.
QString UserDataFolder();
bool EnterDataFolder(Prompts& prompts);

// The command dispatcher behind every toolbar image and most menu entries:
// the save step, then the command's action.
void DispatchCommand(App& app, Command command);
// A menu entry that runs its handler directly, by the entry's object name.
void RunMenuEntry(App& app, const QString& entry);
// Before sources are imported: out of search-results mode, so that the list shows them.
void LeaveResultsForImport(App& app);
// The step an import runs when it really starts: a safety copy of the catalog.
std::function<bool()> BeforeImportCopy(App& app);

// Builds the main window, runs its load handling and shows it, unless start-up
// ended the program (app.endProgram). `beforeLoad` sees the window first.
std::unique_ptr<frmMain> startMainWindow(App& app, const std::function<void(frmMain&)>& beforeLoad = {});

// SIGTERM, SIGHUP and SIGINT end the program as closing its window does, pending edits saved first.
// BlockEndSignals runs in main() before any thread starts, so that every thread leaves those signals
// to SessionEnd, which takes them from the event loop while it lives; it also saves when the session
// manager asks the program to commit its data.
void BlockEndSignals();
class SessionEnd {
public:
    explicit SessionEnd(App& app);
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    App& m_app;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_commit;
};

// The program's entry: splash, main window, event loop. Returns the exit status.
int Main(App& app);
