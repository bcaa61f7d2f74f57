// Compacting the research database and reporting its size.
//
// The database path always names a complete database: the compacted copy is
// written and checked beside it, then renamed over it in one step, and the
// byte copy taken first is removed only once the new file is open. A revert
// renames the byte copy back the same way.

#include "store/Maintenance.h"
#include "app/Application.h"
#include "backup/Backup.h"
#include "catalog/Catalog.h"
#include "common/Prompts.h"
#include "editing/Editing.h"
#include "search/Search.h"
#include "store/Database.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QDir>
#include <QFileInfo>
#include <QRadioButton>

#include <optional>

namespace {

const QString kBackupName = QStringLiteral("WebSitescompactnow.bak");
const QString kCopyName = QStringLiteral("WebSitescompactcopy.mdb");

struct CompactionFiles {
    QString opened;   // the path the database was opened by
    QString database; // the file itself, where `opened` is a symbolic link
    QString backup;
    QString copy;
};

// The files of a compaction of the database opened by `path`: beside the file
// itself, so that a symbolic link to it stays a link and the compacted copy is
// renamed within one folder.
CompactionFiles compactionFiles(const QString& path) {
    const QFileInfo opened(path);
    const QString canonical = opened.isSymLink() ? opened.canonicalFilePath() : QString();
    const QFileInfo file(canonical.isEmpty() ? opened.absoluteFilePath() : canonical);
    const QString folder = file.absolutePath() + QLatin1Char('/');
    return {opened.absoluteFilePath(), file.absoluteFilePath(), folder + kBackupName, folder + kCopyName};
}

void probe(const CompactionProbe& hook, CompactStep step) {
    if (hook)
        hook(step);
}

void removeQuietly(const QString& path) {
    try {
        maintenance::removeDatabaseFile(path);
    } catch (const DbError&) {
        // A temporary file that stays behind holds nothing the database lacks.
    }
}

// After the database was closed and opened again no result set is open. The
// commands on the selected source and note work on the current rows, so they
// are looked up again; an empty list is filled again from the category.
void reopenCurrentRows(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    if (!app.db.hasDatabase())
        return;
    if (w.URLList->ListCount() == 0) {
        if (!ws.CurrentCategory.isEmpty())
            LoadSourceList(app, ws.CurrentCategory);
        return;
    }
    if (!ws.CurrentSiteKey.isEmpty())
        app.db.FindSiteByKey(ws.CurrentSiteKey);
    if (w.lstNotes->ListIndex() >= 0 && !ws.CurrentNoteKey.isEmpty())
        app.db.FindNoteByKey(ws.CurrentNoteKey);
}

void selectFirstSource(App& app) {
    frmMain& w = *app.main;
    if (w.URLList->ListCount() == 0) {
        reopenCurrentRows(app);
        return;
    }
    if (w.URLList->ListIndex() == 0)
        URLList_Click(app);
    else
        w.URLList->setListIndex(0);
}

void revert(App& app, const CompactionFiles& files, const DbError& error) {
    app.prompts.show(error.description(), QString(), PromptIcon::None, PromptButtons::Ok);
    app.prompts.Information(
        QStringLiteral("An unexpected error occured during database compact! ... Reverting to Backup Copy."),
        app.ws.AppTitle);
    app.db.CloseDatabase();
    bool restored = true;
    try {
        // Once the byte copy is gone the compacted database was open and
        // checked: it stays, complete, where it is.
        if (QFileInfo::exists(files.backup))
            maintenance::replaceFile(files.backup, files.database);
    } catch (const DbError& failure) {
        // The database path still holds a complete database, the compacted one;
        // the byte copy stays where it is for the user.
        restored = false;
        app.prompts.Information(failure.description() +
                                    QStringLiteral("\r\rThe copy of your database made before compacting "
                                                   "is kept as ") +
                                    files.backup + QStringLiteral("."),
                                app.ws.AppTitle);
    }
    app.db.OpenResearchDatabase(files.opened);
    if (restored)
        removeQuietly(files.backup);
    removeQuietly(files.copy);
    ShowStatus(app, QString());
    reopenCurrentRows(app);
}

} // namespace

void CompactResearchDatabase(App& app, const CompactionProbe& hook) {
    WorkingState& ws = app.ws;
    // Compaction reloads the editor from the file: a text that could not be
    // written stays on screen until it can be.
    if (!SavePendingEdits(app))
        return;
    // Compaction replaces the file: never under a program that holds it, nor in a file that may not
    // be written.
    if (app.db.hasDatabase() && app.db.isReadOnly()) {
        app.prompts.Information(
            QStringLiteral("The research database is open read-only: it cannot be compacted now."),
            ws.AppTitle);
        return;
    }
    if (!app.prompts.YesNo(
            QStringLiteral("This will take a few moments.  We will have to Close the database, "
                           "compact it and then Open it again ... CONTINUE?"),
            ws.AppTitle))
        return;
    if (!app.db.hasDatabase()) {
        app.prompts.Information(dbtext::kNoDatabaseOpen, ws.AppTitle);
        return;
    }
    if (!BackupBefore(app, QStringLiteral("compacting"), backup::Reason::BeforeCompaction))
        return;
    std::optional<BusyCursor> busy(std::in_place);

    // Everything happens in the folder of the file that is open, where the
    // user may write, whatever the current folder is.
    const CompactionFiles files = compactionFiles(app.db.DatabasePath());

    qint64 sizeBefore = 0;
    try {
        sizeBefore = maintenance::fileLength(files.database);
        app.db.CloseDatabase();
        ShowStatus(app, QStringLiteral("** Backing up Database"));
        maintenance::backupDatabase(files.database, files.backup);
        // A journal left beside an old copy would be rolled into the new one.
        maintenance::removeDatabaseFile(files.copy);
    } catch (const DbError& error) {
        // Nothing has changed yet: the database is opened again as it was.
        busy.reset();
        app.prompts.Information(
            error.description() + QStringLiteral("\r\rThe database has not been compacted; it is as it was."),
            ws.AppTitle);
        removeQuietly(files.backup);
        app.db.OpenResearchDatabase(files.opened);
        ShowStatus(app, QString());
        reopenCurrentRows(app);
        return;
    }

    try {
        probe(hook, CompactStep::Compact);
        ShowStatus(app, QStringLiteral("** Compacting the Database"));
        maintenance::compactInto(files.database, files.copy);
        probe(hook, CompactStep::Restore);
        ShowStatus(app, QStringLiteral("** Restoring the Database"));
        maintenance::replaceFile(files.copy, files.database);
        probe(hook, CompactStep::Reopen);
        if (app.db.OpenResearchDatabase(files.opened) != ResearchDatabase::OpenOutcome::Opened)
            throw DbError(QStringLiteral("The compacted database %1 could not be opened.").arg(files.opened));
        probe(hook, CompactStep::RemoveTemporaries);
        maintenance::removeFile(files.backup);
        maintenance::removeDatabaseFile(files.copy);
        probe(hook, CompactStep::MeasureSize);
        const qint64 sizeAfter = maintenance::fileLength(files.database);
        probe(hook, CompactStep::ClearStatus);
        ShowStatus(app, QString());
        probe(hook, CompactStep::SelectFirstSource);
        selectFirstSource(app);
        probe(hook, CompactStep::Report);
        busy.reset();
        app.prompts.Information(
            QStringLiteral("Research Database has been compacted!\r\rThe original size was ") +
                maintenance::formatByteCount(sizeBefore) +
                QStringLiteral(" bytes.\r\rThe resulting size is ") +
                maintenance::formatByteCount(sizeAfter) + QStringLiteral(" bytes."),
            ws.AppTitle);
    } catch (const DbError& error) {
        busy.reset();
        revert(app, files, error);
    }
}

void RemoveCompactionLeftovers(App& app) {
    Database* database = app.db.database();
    if (!database || !database->IsOpen())
        return;
    const CompactionFiles files = compactionFiles(app.db.DatabasePath());
    bool leftovers = false;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        leftovers = leftovers || QFileInfo(files.copy + QLatin1String(suffix)).isFile();
    if (!leftovers && !QFileInfo(files.backup).isFile())
        return;
    // A compaction that was cut short left its files behind. The byte copy is
    // the way back while the database itself may be damaged; once the
    // database passes its check it is of no more use, nor is the copy.
    try {
        if (database->Rows(QStringLiteral("PRAGMA quick_check")) !=
            QList<QStringList>{{QStringLiteral("ok")}})
            return;
    } catch (const DbError&) {
        return;
    }
    removeQuietly(files.copy);
    removeQuietly(files.backup);
}

void mFileCompact_Click(App& app) {
    CompactResearchDatabase(app, {});
}

void mFileDBSize_Click(App& app) {
    SavePendingEdits(app);
    // The file the program opened at start-up, by its name in the current folder.
    const qint64 size = maintenance::fileLength(app.ws.DatabaseFileName);
    if (size < 0) {
        app.prompts.Information(QStringLiteral("The Database file %1 was not found in the current folder %2.")
                                    .arg(app.ws.DatabaseFileName, QDir::currentPath()),
                                app.ws.AppTitle);
        return;
    }
    app.prompts.Information(QStringLiteral("The Database file size is ") +
                                maintenance::formatByteCount(size) + QStringLiteral(" bytes"),
                            app.ws.AppTitle);
}

void mToolsRestore_Click(App& app) {
    if (!SavePendingEdits(app) || !RestoreFromBackup(app))
        return;
    frmMain& w = *app.main;
    if (w.searchResultsMode()) {
        ReturnFromSearchResults(app);
        return;
    }
    app.ws.CurrentSiteKey = QStringLiteral("Categories");
    CategoryNames names;
    if (!app.db.LoadCategoryNames(names))
        return;
    int current = 0;
    for (int i = 0; i < 9; ++i) {
        w.optCategory[i]->setText(names[i]);
        if (w.optCategory[i]->isChecked())
            current = i;
    }
    optCategory_Click(app, current);
}
