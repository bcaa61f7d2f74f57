// Backups seen from the window: the offer to restore a damaged database at
// start-up, Tools, Restore From Backup, and the backup at the exit.

#include "support/DamagedPages.h"
#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "backup/Backup.h"
#include "import/Import.h"
#include "search/Search.h"
#include "store/Backup.h"
#include "store/Database.h"
#include "store/SearchIndex.h"
#include "window/ListBox.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened; the tests compare these hashes to show
// that a file was or was not changed.
QByteArray hashOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every source goes into category "0" with a body made from 3000 characters.
void addSources(MainFixture& f, const QStringList& titles) {
    for (const QString& title : titles)
        f.addSource(QStringLiteral("0"), title, {}, rtfOf(QString(3000, u'w')));
}

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT

private slots:
    // A damaged index at start-up (every source still readable, the newest backup a source
    // short): the salvaged copy and the backup are shown side by side, and the user's choice is
    // put in place with the damaged file kept beside it; Quit leaves every file as it was.
    void startUpSalvagesBeforeAnyRestore_data() {
        // Each row names the button of the salvage dialog that the test clicks.
        QTest::addColumn<QString>("choice");
        QTest::newRow("the salvaged copy") << "cmdUseSalvaged";
        QTest::newRow("the backup") << "cmdRestoreBackup";
        QTest::newRow("neither") << "cmdQuit";
    }
    void startUpSalvagesBeforeAnyRestore() {
        QFETCH(QString, choice);
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha"), QStringLiteral("beta")});
        const QString path = f.database->path();
        // The backup, dated a day back, holds alpha and beta; gamma is added after it, so the
        // database has three sources and the backup two.
        QVERIFY(backup::make(path, QDateTime::currentDateTime().addDays(-1)).path);
        addSources(f, {QStringLiteral("gamma")});
        // The value must be positive, and the dialog's detail text is later expected to name it as
        // "Page N".
        const int root = zeroIndexRoot(path);
        QVERIFY(root > 0);
        // What a restore stopped midway left behind goes at the start.
        const QString leftover =
            QDir(f.database->folder()).filePath(QStringLiteral("WebSites-restoring.partial"));
        // An empty file under this name must be gone once start-up has run.
        QFile(leftover).open(QIODevice::WriteOnly);
        // The hash is taken after the damage, so the kept damaged copy can be matched against it.
        const QByteArray damaged = hashOf(path);

        QString salvagedText;
        QString backupText;
        QString problemText;
        QString detailText;
        // Registered before start: when the salvage dialog appears, its four labels are read and
        // the row's button is clicked.
        whenDialog("frmSalvage", [&](QWidget* dialog) {
            salvagedText = child<QLabel>(dialog, "lblSalvaged")->text();
            backupText = child<QLabel>(dialog, "lblBackup")->text();
            problemText = child<QLabel>(dialog, "lblProblem")->text();
            detailText = child<QLabel>(dialog, "lblDetail")->text();
            click(dialog, choice.toLatin1().constData());
        });
        // One Ok is queued for the single message box expected after the choice.
        f.prompts.nextAnswer(PromptAnswer::Ok);
        f.start();
        QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY2(salvagedText.contains(QStringLiteral("3 sources, 0 notes")) &&
                     salvagedText.contains(QStringLiteral("nothing is lost")),
                 qPrintable(salvagedText));
        QVERIFY2(backupText.contains(QStringLiteral("2 sources, 0 notes")), qPrintable(backupText));
        // The user's words first; the engine's only as the detail below.
        QVERIFY2(problemText.contains(QStringLiteral("is damaged")) &&
                     !problemText.contains(QStringLiteral("btree")),
                 qPrintable(problemText));
        QVERIFY2(detailText.contains(QStringLiteral("Page %1").arg(root)), qPrintable(detailText));
        QCOMPARE(f.prompts.boxes().size(), 1);
        const QString told = f.prompts.boxes().first().text;
        const QDir folder(f.database->folder());
        const QStringList kept = folder.entryList({QStringLiteral("WebSites-damaged-*.mdb")});
        const QStringList salvaged = folder.entryList({QStringLiteral("WebSites-salvaged-*.mdb")});
        // Quit ends the program and leaves the damaged database untouched with no damaged copy;
        // the salvaged file is left in the folder, and the message names it.
        if (choice == QLatin1String("cmdQuit")) {
            QVERIFY(f.app->endProgram);
            QCOMPARE(hashOf(path), damaged);
            QVERIFY(kept.isEmpty());
            QCOMPARE(salvaged.size(), 1);
            QVERIFY2(told.contains(salvaged.first()), qPrintable(told));
            return;
        }
        // Either restore keeps the damaged file beside the database, byte for byte as it was, and
        // the message names that copy.
        QVERIFY(!f.app->endProgram);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(hashOf(folder.filePath(kept.first())), damaged);
        QVERIFY2(told.contains(kept.first()), qPrintable(told));
        // Using the salvaged copy leaves no salvaged file behind and brings back all three
        // sources; the backup leaves the salvaged file in place and has only alpha and beta.
        if (choice == QLatin1String("cmdUseSalvaged")) {
            QVERIFY(salvaged.isEmpty());
            QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha", "beta", "gamma"}));
        } else {
            QCOMPARE(salvaged.size(), 1);
            QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha", "beta"}));
        }
        // In both cases the database checks as sound afterwards.
        QCOMPARE(backup::check(path).health, backup::Health::Sound);
    }

    // The safety copy before an import is made when the import really starts: not when the menu
    // entry's file dialog or the import dialog is cancelled, and before the first source is written.
    void importKeepsASafetyCopyWhenItStarts() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha")});
        f.start();
        // The first modal window, the file dialog of the import entry, is rejected: no copy may be
        // made.
        whenModal([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
        RunMenuEntry(*f.app, QStringLiteral("mToolsImport"));
        QVERIFY(backup::list(f.database->path()).isEmpty());

        DroppedLinks links;
        links.links = {{QStringLiteral("https://one.example/"), QStringLiteral("One")},
                       {QStringLiteral("https://two.example/"), QStringLiteral("Two")}};
        // Cancelling the import dialog must make no copy either.
        whenModal([](QWidget* dialog) { click(dialog, "cmdCancel"); });
        DropLinks(*f.app, links, 0, BeforeImportCopy(*f.app));
        QVERIFY(backup::list(f.database->path()).isEmpty());

        whenModal([](QWidget* dialog) { click(dialog, "cmdImport"); });
        DropLinks(*f.app, links, 0, BeforeImportCopy(*f.app));
        QCOMPARE(f.database->count(QStringLiteral("WebSites")), 4);
        const QList<backup::Entry> entries = backup::list(f.database->path());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().reason, backup::Reason::BeforeImport);
        backup::Entry copy = entries.first();
        // The copy holds the single source from before the import, which shows it was made before
        // anything was written.
        backup::readCounts(copy);
        QCOMPARE(copy.sources, 1);
    }

    void toolsMenuRestoresAChosenBackup() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha")});
        // Two backups: three days back with alpha, one day back with alpha and beta; gamma is
        // added afterwards.
        const QString older =
            *backup::make(f.database->path(), QDateTime::currentDateTime().addDays(-3)).path;
        addSources(f, {QStringLiteral("beta")});
        QVERIFY(backup::make(f.database->path(), QDateTime::currentDateTime().addDays(-1)).path);
        addSources(f, {QStringLiteral("gamma")});
        f.start();
        QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha", "beta", "gamma"}));

        QStringList shown;
        // The list is expected newest first, so row 1 is the older backup, the one with alpha
        // alone.
        whenModal([&shown](QWidget* dialog) {
            auto* list = child<QListWidget>(dialog, "lstBackups");
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            list->setCurrentRow(1);
            click(dialog, "cmdRestore");
        });
        // Yes confirms the restore; Ok closes the message that follows.
        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::Ok);
        RunMenuEntry(*f.app, QStringLiteral("mToolsRestore"));

        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0].contains(QStringLiteral("2 sources, 0 notes")), qPrintable(shown[0]));
        QVERIFY2(shown[1].contains(QStringLiteral("1 sources, 0 notes")), qPrintable(shown[1]));
        QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha"}));
        // The database as it was is the newest backup now.
        const QList<backup::Entry> entries = backup::list(f.database->path());
        // Three backups: the two made here plus the copy of the database as it stood with three
        // sources; restoring leaves the chosen backup file in place.
        QCOMPARE(entries.size(), 3);
        backup::Entry newest = entries.first();
        backup::readCounts(newest);
        QCOMPARE(newest.sources, 3);
        QVERIFY(QFileInfo::exists(older));
    }

    void compactionBacksUpFirst() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha"), QStringLiteral("beta")});
        f.start();
        // Yes agrees to the compaction; Ok closes the message that reports it done.
        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::Ok);
        CompactResearchDatabase(*f.app, {});
        QVERIFY2(f.prompts.boxes().last().text.contains(QStringLiteral("has been compacted")),
                 qPrintable(f.prompts.boxes().last().text));
        const QList<backup::Entry> entries = backup::list(f.database->path());
        QCOMPARE(entries.size(), 1);
        backup::Entry made = entries.first();
        backup::readCounts(made);
        QCOMPARE(made.sources, 2);

        // No backup can be made: the user is asked, and a No leaves the file as it is.
        QCOMPARE(made.reason, backup::Reason::BeforeCompaction);
        // A plain file put where the backup folder belongs makes the folder impossible to create.
        // The answers Yes then No lead to exactly two boxes, and the database file and the list
        // stay as they were.
        QVERIFY(QDir(backup::folderFor(f.database->path())).removeRecursively());
        QFile(backup::folderFor(f.database->path())).open(QIODevice::WriteOnly);
        const QByteArray before = hashOf(f.database->path());
        f.prompts.clear();
        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::No);
        CompactResearchDatabase(*f.app, {});
        QCOMPARE(f.prompts.boxes().size(), 2);
        QVERIFY2(f.prompts.boxes().last().text.contains(QStringLiteral("Could not make the backup folder")),
                 qPrintable(f.prompts.boxes().last().text));
        QCOMPARE(hashOf(f.database->path()), before);
        QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha", "beta"}));
    }

    // A folder chosen for backups takes them, in a folder of this catalog's own (the backups of two
    // catalogs never mix), and Show Backups Folder opens it.
    void aChosenBackupFolderTakesTheBackups() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha")});
        QTemporaryDir elsewhere;
        // The backup folder is chosen in the settings before start, so the application reads it
        // when it starts.
        f.settings->SaveSetting(QStringLiteral("Backup"), QStringLiteral("Folder"), elsewhere.path());
        f.start();
        const QString folder = BackupFolder(*f.app);
        QVERIFY2(folder.startsWith(elsewhere.path() + QLatin1Char('/')), qPrintable(folder));
        // The folder lies inside the chosen one, and its name ends with the name of the database's
        // folder.
        QVERIFY(QFileInfo(folder).fileName().endsWith(QDir(f.database->folder()).dirName()));

        f.prompts.nextAnswer(PromptAnswer::Ok);
        // Calling ShowBackupsFolder directly only tells the path in a message and opens nothing;
        // the menu entry below is what opens the folder.
        ShowBackupsFolder(*f.app);
        QVERIFY2(f.prompts.texts().last().contains(folder), qPrintable(f.prompts.texts().last()));
        QVERIFY(f.opener->urls.isEmpty());

        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::Ok);
        CompactResearchDatabase(*f.app, {});
        // With a folder chosen, the default backup folder next to the database is never created.
        QVERIFY(!QFileInfo::exists(backup::folderFor(f.database->path())));
        const QList<backup::Entry> entries = backup::list(f.database->path(), folder);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().reason, backup::Reason::BeforeCompaction);

        RunMenuEntry(*f.app, QStringLiteral("mToolsShowBackups"));
        QCOMPARE(f.opener->urls, QStringList{QUrl::fromLocalFile(folder).toString()});
    }

    // While the program stays open, a backup is made once the user has been away for a while, and
    // none while typing goes on.
    void aBackupIsMadeWhileOpenWhenTheUserIsAway() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha")});
        f.start();
        const QString database = f.database->path();
        {
            // With the second duration at one hour, no backup appears within 200 ms; the object is
            // destroyed at the end of the block, which ends its schedule.
            const std::unique_ptr<QObject> busy =
                StartDailyBackups(*f.app, {std::chrono::milliseconds(10), std::chrono::hours(1)});
            QTest::qWait(200);
            QVERIFY(backup::list(database).isEmpty());
        }
        {
            // With the second duration at zero, a backup appears; the extra 100 ms wait checks
            // that no second one follows while the object lives.
            const std::unique_ptr<QObject> away =
                StartDailyBackups(*f.app, {std::chrono::milliseconds(10), std::chrono::milliseconds(0)});
            QTRY_COMPARE(backup::list(database).size(), 1);
            QTest::qWait(100);
        }
        // Exactly one backup survives both blocks, marked Routine and holding the one source.
        QCOMPARE(backup::list(database).size(), 1);
        backup::Entry made = backup::list(database).first();
        QCOMPARE(made.reason, backup::Reason::Routine);
        backup::readCounts(made);
        QCOMPARE(made.sources, 1);
    }

    void exitBackupAndItsFailureToldAtTheNextStart() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha")});
        // What search keeps is derived already: the program has nothing to derive in the background.
        {
            // The search index is installed and refreshed in a committed transaction before the
            // program starts.
            Database file(f.database->path(), Database::OpenMode::ReadWrite);
            Transaction transaction(file);
            SearchIndex::Install(file);
            SearchIndex::Refresh(file, DeriveSearchText);
            transaction.Commit();
        }
        QVERIFY(backup::make(f.database->path(), QDateTime::currentDateTime().addDays(-2)).path);
        // A session that changed nothing writes nothing, not even the category names it stores at the exit.
        f.start();
        // A session with no changes makes no backup at the exit: the count stays at the one made
        // two days back.
        f.stop();
        BackupAtExit(*f.app);
        QCOMPARE(backup::list(f.database->path()).size(), 1);
        addSources(f, {QStringLiteral("beta")});
        // After a change, the exit makes a second backup.
        BackupAtExit(*f.app);
        QCOMPARE(backup::list(f.database->path()).size(), 2);
        // The new one is younger than a day.
        addSources(f, {QStringLiteral("gamma")});
        BackupAtExit(*f.app);
        QCOMPARE(backup::list(f.database->path()).size(), 2);

        // The backup folder is again replaced by a plain file. The exit's backup then fails
        // without touching the database and without any message; the failure is told by the next
        // start-up check, and only once.
        QVERIFY(QDir(backup::folderFor(f.database->path())).removeRecursively());
        QFile(backup::folderFor(f.database->path())).open(QIODevice::WriteOnly);
        const QByteArray before = hashOf(f.database->path());
        BackupAtExit(*f.app);
        QCOMPARE(hashOf(f.database->path()), before);
        QCOMPARE(f.prompts.boxes().size(), 0);

        f.prompts.nextAnswer(PromptAnswer::Ok);
        CheckDatabaseAtStartup(*f.app, f.database->path());
        QCOMPARE(f.prompts.boxes().size(), 1);
        QVERIFY2(f.prompts.boxes().first().text.contains(QStringLiteral("Could not make the backup folder")),
                 qPrintable(f.prompts.boxes().first().text));
        // Told once.
        CheckDatabaseAtStartup(*f.app, f.database->path());
        QCOMPARE(f.prompts.boxes().size(), 1);
    }
};

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
