// Start-up, activation and shutdown of the main window, and the status line.

#include "app/Application.h"
#include "app/CommandTable.h"
#include "app/Intro.h"
#include "backup/Backup.h"
#include "catalog/Catalog.h"
#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "search/Search.h"
#include "store/Schema.h"
#include "window/App.h"
#include "window/Settings.h"
#include "window/Twips.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
const QString kMain = QStringLiteral("Main");
// How long the look at the database file before it opens may take.
constexpr int kStartupCheckMs = 700;

// Two programs writing one catalog would each overwrite the other's saves without a word: the
// catalog is locked for this program, or, while another one holds it, opened read-only if the user
// agrees. False when the user would rather quit.
bool lockCatalog(App& app) {
    const QFileInfo file(app.ws.DatabaseFileName);
    // A missing file is reported by the open; a folder where no lock can be made leaves the open to
    // find out whether the file can be written at all.
    if (!file.isFile())
        return true;
    if (!app.catalogLock || !app.catalogLock->isLocked())
        app.catalogLock = std::make_unique<CatalogLock>(file.absoluteFilePath());
    if (app.catalogLock->tryLock() || !app.catalogLock->heldElsewhere()) {
        app.db.SetReadOnly(false);
        return true;
    }
    // A lock file that names no program (empty, garbage, a dangling link, a folder) is held by no
    // one: the user may have it removed rather than be locked out for good.
    if (app.catalogLock->holderIsGone()) {
        const QString lockFile = app.catalogLock->path();
        if (app.prompts.YesNo(
                QStringLiteral("The research database %1 is marked as in use, but the mark (the lock "
                               "file %2) names no running program: %3.\r\rIf no other Quellmark uses "
                               "this database, the mark is left over and can go.\r\rRemove it and "
                               "open the database?")
                    .arg(file.absoluteFilePath(), lockFile, app.catalogLock->whyNoHolder()),
                app.ws.AppTitle, PromptIcon::Question)) {
            if (app.catalogLock->removeStaleAndLock()) {
                app.db.SetReadOnly(false);
                return true;
            }
            app.prompts.Information(
                QStringLiteral("The lock file %1 could not be removed (%2). Remove it by hand "
                               "when no Quellmark uses the database.")
                    .arg(lockFile, app.catalogLock->whyNoHolder()),
                app.ws.AppTitle);
        }
        if (app.endProgram)
            return false;
    }
    const QString holder = app.catalogLock->holder();
    if (!app.prompts.YesNo(
            QStringLiteral("The research database %1 is in use by %2.\r\rOpen it read-only? Nothing can be "
                           "saved then. No ends Quellmark.")
                .arg(file.absoluteFilePath(), holder.isEmpty() ? QStringLiteral("another program") : holder),
            app.ws.AppTitle, PromptIcon::Exclamation))
        return false;
    app.catalogLock.reset();
    app.db.SetReadOnly(true);
    return true;
}
// A file without its categories record shows no category at all: the user is told so and may have
// the record made with the first names every new catalog has. True once the record exists and the
// names are read.
bool offerCategoriesRecord(App& app, CategoryNames& names) {
    const QString missing = QStringLiteral("The research database has no record of its category names, so no "
                                           "category can be shown.");
    if (app.db.isReadOnly()) {
        app.prompts.Information(missing +
                                    QStringLiteral("\r\rThe database is open read-only: the record cannot be "
                                                   "added now."),
                                app.ws.AppTitle);
        return false;
    }
    if (!app.prompts.YesNo(missing + QStringLiteral("\r\rAdd it with the first names of a new catalog? Every "
                                                    "source stays as it is; the names can be changed later."),
                           app.ws.AppTitle, PromptIcon::Question))
        return false;
    try {
        AddCategoriesRecord(*app.db.database(), kInitialCategoryNames);
    } catch (const DbError& error) {
        app.prompts.Information(error.description() +
                                    QStringLiteral(" ... The category names could not be added."),
                                app.ws.AppTitle);
        return false;
    }
    return app.db.LoadCategoryNames(names);
}
} // namespace

void frmMain_Load(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;

    ws.StartingUp = true;
    ws.AppTitle = kAppTitle;
    w.setWindowTitle(ws.AppTitle);
    ws.Quote = QStringLiteral("\"");
    ws.NewLine = QStringLiteral("\r\n");
    ws.BlankLine = ws.NewLine + ws.NewLine;

    CaptureLayoutBase(app);
    for (Command command : kNoteCommands)
        w.setImageEnabled(command, false);

    applyStoredGeometry(app);
    SetEditorRightMargin(app);

    ws.DatabaseFileName = kDatabaseFileName;
    if (!lockCatalog(app) || app.endProgram) {
        app.endProgram = true;
        return;
    }
    // The whole check reads every page (about a second per 100 MB): a large
    // file gets it in full only when it does not open. A restore replaces the
    // file, so only a program that holds the catalog offers one.
    const bool holdsCatalog = app.catalogLock && app.catalogLock->isLocked();
    if (holdsCatalog)
        backup::removeRestoreLeftovers(ws.DatabaseFileName);
    const StartupCheck checked =
        holdsCatalog
            ? CheckDatabaseAtStartup(app, ws.DatabaseFileName, std::chrono::milliseconds(kStartupCheckMs))
            : StartupCheck::Unfinished;
    if (checked == StartupCheck::Quit || app.endProgram) {
        app.endProgram = true;
        return;
    }
    ResearchDatabase::OpenOutcome opened = app.db.OpenResearchDatabase(ws.DatabaseFileName);
    if (holdsCatalog && opened == ResearchDatabase::OpenOutcome::Failed &&
        checked == StartupCheck::Unfinished) {
        app.db.CloseDatabase();
        switch (CheckDatabaseAtStartup(app, ws.DatabaseFileName)) {
        case StartupCheck::Restored:
            opened = app.db.OpenResearchDatabase(ws.DatabaseFileName);
            break;
        case StartupCheck::Quit:
            app.endProgram = true;
            return;
        case StartupCheck::NotDamaged:
        case StartupCheck::Unfinished:
            break;
        }
    }
    if (opened == ResearchDatabase::OpenOutcome::Missing) {
        app.endProgram = true;
        return;
    }
    if (opened != ResearchDatabase::OpenOutcome::Failed) {
        RemoveCompactionLeftovers(app);
        app.searchTables = std::make_unique<SearchTablesBuilder>(app);
        app.dailyBackups = StartDailyBackups(app);
    }
    // Said after the first source is shown, whose URL would replace it.
    const auto sayReadOnly = qScopeGuard([&app, opened] {
        if (opened == ResearchDatabase::OpenOutcome::OpenedReadOnly)
            ShowStatus(app, QStringLiteral("The research database is read-only: changes cannot be saved."));
    });

    ws.CurrentSiteKey = QStringLiteral("Categories");
    CategoryNames names;
    if (!app.db.LoadCategoryNames(names) && !(!app.db.lastQueryFailed() && offerCategoriesRecord(app, names)))
        return;
    for (int i = 0; i < 9; ++i)
        w.optCategory[i]->setText(names[i]);

    const double stored =
        leadingNumber(app.settings.GetSetting(kMain, QStringLiteral("DefaultCategory"), QStringLiteral("0")));
    // Only a hand-edited store holds another value; it falls back to the first category.
    const int category = stored >= 0 && stored < 9 ? int(stored) : 0;
    w.optCategory[category]->setChecked(true);
    // The category selection ends by running the source selection for its
    // first row, so the first source is read once, not once more here.
    optCategory_Click(app, category);
}

void frmMain_Activate(App& app) {
    // The splash only leaves the screen here: Qt is still handing activations
    // round the top-level windows, and may be again for events already queued,
    // so it is destroyed after the event loop has ended.
    if (app.intro)
        app.intro->hide();
    // The window system knows the frame only once the window is shown; the
    // stored values are outer edges and sizes, so place the window once more.
    if (app.ws.StartingUp)
        applyStoredGeometry(app);
    app.ws.StartingUp = false;
    if (!app.ws.DialogJustClosed)
        LayoutMain(app);
    if (app.main->URLList->isVisible())
        app.main->URLList->setFocus();
}

bool frmMain_Unload(App& app) {
    if (!SavePendingEdits(app) &&
        !app.prompts.YesNo(QStringLiteral("Your changes to the text in the editor could not be saved.\r"
                                          "Quit anyway and lose them?"),
                           app.ws.AppTitle, PromptIcon::Exclamation))
        return false;

    // The last search's hit rows, should the window have closed before it wrote them.
    app.db.WritePendingSearchHits();
    app.ws.CurrentSiteKey = QStringLiteral("Categories");
    CategoryNames names;
    for (int i = 0; i < 9; ++i)
        names[i] = app.main->optCategory[i]->text();
    if (!app.db.SaveCategoryNames(names))
        return true;

    if (!app.main->isMinimized())
        StoreWindowGeometry(app);
    return true;
}

std::unique_ptr<frmMain> startMainWindow(App& app, const std::function<void(frmMain&)>& beforeLoad) {
    auto window = std::make_unique<frmMain>(app, commandTable());
    connectEvents(app, *window);
    app.main = window.get();
    if (beforeLoad)
        beforeLoad(*window);
    frmMain_Load(app);
    if (!app.endProgram)
        window->show();
    return window;
}

int Main(App& app) {
    app.intro = showIntro();
    // Watching for the end signals from the start: a question at start-up does not hold them up.
    const SessionEnd sessionEnd(app);
    const std::unique_ptr<frmMain> window = startMainWindow(app);
    const int status = app.endProgram ? 0 : QApplication::exec();
    // A backup under way in the background stops, leaving nothing, before the one at the exit.
    app.dailyBackups.reset();
    if (!app.endProgram)
        BackupAtExit(app);
    app.intro.reset();
    app.main = nullptr;
    return status;
}
