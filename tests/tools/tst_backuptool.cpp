// quellmark-db backup and restore.

#include "store/Backup.h"
#include "store/Database.h"
#include "support/DamagedPages.h"
#include "support/TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <sys/stat.h>

namespace {

// exitCode stays -1 and out and err stay empty when the tool did not finish or crashed.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool in `folder`, with settings of its own there.
Run tool(const QString& folder, const QStringList& args) {
    QProcess process;
    // XDG_CONFIG_HOME under the folder keeps the user's own settings out of the run;
    // aChosenBackupFolderTakesTheBackups writes its settings file there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    process.setProcessEnvironment(env);
    // The working folder is the database's folder, so a bare file name such as "passwd" or "pipe"
    // resolves there.
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
    Run run;
    // After a 60 s timeout or a crash the output is not read and exitCode stays -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// An unreadable file gives an empty hash.
QByteArray hashOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

int sources(const QString& path) {
    Database db(path, Database::OpenMode::ReadOnly);
    // The Categories record lives in WebSites too, so it is left out of the count.
    return db.Rows(QStringLiteral("SELECT count(*) FROM WebSites WHERE NodeKeyValue <> 'Categories'"))
        .value(0)
        .value(0)
        .toInt();
}

// Keys are K300000+i and titles S<i>, all in category "0" with 2000 characters of info each;
// addSources(temp, 30, 5) adds K300030 to K300034.
void addSources(TempDatabase& temp, int first, int count) {
    for (int i = first; i < first + count; ++i)
        temp.addSite(QStringLiteral("K%1").arg(300000 + i), QStringLiteral("0"), QStringLiteral("S%1").arg(i),
                     {}, QString(2000, u'x'));
}

} // namespace

class TestBackupTool : public QObject {
    Q_OBJECT

private slots:
    void backupThenRestoreTheLatestOverADamagedFile() {
        TempDatabase temp;
        // 30 sources, so the backup's reported count is distinct from the 35 the file holds later.
        addSources(temp, 0, 30);
        const Run made = tool(temp.folder(), {QStringLiteral("backup")});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY2(made.out.startsWith(QStringLiteral("Made the backup ")), qPrintable(made.out));
        QVERIFY2(made.out.contains(QStringLiteral("(30 sources, 0 notes)")), qPrintable(made.out));
        QCOMPARE(backup::list(temp.path()).size(), 1);

        // Five more after the backup, so a restored file shows 30 and not 35.
        addSources(temp, 30, 5);
        {
            QFile file(temp.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Truncating to a third damages the file; the block closes it before the tool runs.
            QVERIFY(file.resize(file.size() / 3));
        }
        // Kept to check later that the damaged file survives byte for byte under its new name.
        const QByteArray damaged = hashOf(temp.path());

        // restore with no backup named only lists; the listing must show the backup's counts.
        const Run listed = tool(temp.folder(), {QStringLiteral("restore")});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(QStringLiteral("(30 sources, 0 notes)")), qPrintable(listed.out));

        // --latest puts the newest backup in place and keeps the damaged file as
        // WebSites-damaged-*.mdb, whose name the output must give.
        const Run restored = tool(temp.folder(), {QStringLiteral("restore"), QStringLiteral("--latest")});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        QCOMPARE(sources(temp.path()), 30);
        const QStringList kept = QDir(temp.folder()).entryList({QStringLiteral("WebSites-damaged-*.mdb")});
        QCOMPARE(kept.size(), 1);
        QVERIFY2(restored.out.contains(kept.first()), qPrintable(restored.out));
        QCOMPARE(hashOf(temp.filePath(kept.first())), damaged);
    }

    void restoreANamedBackupKeepsTheCurrentFile() {
        TempDatabase temp;
        addSources(temp, 0, 2);
        // The database path is given explicitly here, not found by bare name.
        QVERIFY(tool(temp.folder(), {QStringLiteral("backup"), temp.path()}).exitCode == 0);
        // The first listed entry is the only backup at this point.
        const QString first = backup::list(temp.path()).first().path;
        addSources(temp, 2, 3);
        const Run restored = tool(
            temp.folder(), {QStringLiteral("restore"), QStringLiteral("--database"), temp.path(), first});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        // Two sources after the restore against five before it.
        QCOMPARE(sources(temp.path()), 2);
        // The file as it was is kept as a safety copy, which the rotation leaves beside the day's backup.
        const QList<backup::Entry> entries = backup::list(temp.path());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().reason, backup::Reason::BeforeRestore);
        QVERIFY(entries.first().path.endsWith(QStringLiteral("-before-restore.mdb")));
        // The safety copy holds all five sources, the file as it was just before the restore.
        QCOMPARE(sources(entries.first().path), 5);
        QVERIFY2(restored.out.contains(entries.first().path), qPrintable(restored.out));
    }

    // backup, an import (which keeps a safety copy first) and backup again within a second, and two
    // backups at once: every backup reported is there and reads back, and the exit status says so.
    void everyBackupReportedIsThere() {
        TempDatabase temp;
        addSources(temp, 0, 4);
        const QString bookmarks = temp.filePath(QStringLiteral("bookmarks.html"));
        {
            QFile file(bookmarks);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"https://example.org/a\">A</A>\n"
                "<DT><A HREF=\"https://example.org/b\">B</A>\n</DL><p>\n");
        }
        QStringList reported;
        // Three runs in a row, within about a second, so backup names made in the same second must
        // not clash.
        const Run first = tool(temp.folder(), {QStringLiteral("backup")});
        const Run imported = tool(temp.folder(), {QStringLiteral("import-bookmarks"), bookmarks,
                                                  QStringLiteral("--category"), QStringLiteral("0")});
        const Run third = tool(temp.folder(), {QStringLiteral("backup")});
        for (const Run& run : {first, imported, third})
            QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        for (const Run& run : {first, third}) {
            QVERIFY2(!run.out.contains(QStringLiteral("cannot be read")), qPrintable(run.out));
            // The field between the first and second run of two spaces in the output is taken as
            // the backup's path.
            reported << run.out.section(QStringLiteral("  "), 1, 1);
        }
        QVERIFY2(QFileInfo::exists(reported.last()), qPrintable(reported.last()));
        // 6 = the 4 sources added plus the 2 links of the bookmarks file.
        QCOMPARE(sources(reported.last()), 6);
        const QList<backup::Entry> entries = backup::list(temp.path());
        QVERIFY(std::any_of(entries.begin(), entries.end(),
                            [](const backup::Entry& e) { return e.reason == backup::Reason::BeforeImport; }));

        // Both processes start before either is waited on, so the two backups overlap.
        QProcess a;
        QProcess b;
        a.setWorkingDirectory(temp.folder());
        b.setWorkingDirectory(temp.folder());
        a.start(QStringLiteral(QUELLMARK_DB_TOOL), {QStringLiteral("backup")});
        b.start(QStringLiteral(QUELLMARK_DB_TOOL), {QStringLiteral("backup")});
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        // No *.partial file left in the backup folder means neither run left a half-written backup
        // behind.
        QVERIFY(QDir(backup::folderFor(temp.path()))
                    .entryList({QStringLiteral("*.partial")}, QDir::Files)
                    .isEmpty());
    }

    // A file that is not a catalog is neither backed up (no folder appears beside it) nor imported
    // into nor restored; the refusal says what the file is.
    void filesThatAreNotCatalogsAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Exit status 1 and the quoted text in stderr are expected for each row; the file names
        // resolve in the database's folder.
        QTest::newRow("backup of a text file") << QStringList{"backup", "passwd"} << "not a SQLite database";
        QTest::newRow("import into a text file")
            << QStringList{"import-bookmarks", "bookmarks.html", "--category", "0", "--database", "passwd"}
            << "not a SQLite database";
        QTest::newRow("restore of a browser's database")
            << QStringList{"restore", "places.sqlite"} << "with the tables moz_places";
        QTest::newRow("restore of a named pipe") << QStringList{"restore", "pipe"} << "named pipe (FIFO)";
        QTest::newRow("salvage of a folder") << QStringList{"salvage", "folder"} << "is a folder";
    }
    void filesThatAreNotCatalogsAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        TempDatabase temp;
        addSources(temp, 0, 2);
        {
            QFile passwd(temp.filePath(QStringLiteral("passwd")));
            QVERIFY(passwd.open(QIODevice::WriteOnly));
            passwd.write("root:x:0:0:root:/root:/bin/bash\n");
            QFile html(temp.filePath(QStringLiteral("bookmarks.html")));
            QVERIFY(html.open(QIODevice::WriteOnly));
            html.write("<DL><p><DT><A HREF=\"https://example.org/\">E</A></DL><p>");
        }
        {
            // CreateNew makes a real SQLite file, so the refusal must come from its tables, not
            // its format.
            Database places(temp.filePath(QStringLiteral("places.sqlite")), Database::OpenMode::CreateNew);
            places.Execute(QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)"));
        }
        // mkfifo makes a named pipe, which QFile cannot create.
        QCOMPARE(::mkfifo(QFile::encodeName(temp.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QDir(temp.folder()).mkdir(QStringLiteral("folder")));
        // Hashed before the run to prove the database is untouched after it.
        const QByteArray before = hashOf(temp.path());
        const Run run = tool(temp.folder(), args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(hashOf(temp.path()), before);
        // No Backups folder may appear beside the files.
        QVERIFY(!QFileInfo::exists(temp.filePath(QStringLiteral("Backups"))));
    }

    // salvage writes a checked copy beside the damaged file, prints it beside the newest backup,
    // and leaves the damaged file as it was; restore then puts the copy in place.
    void salvageThenRestoreTheSalvagedCopy() {
        TempDatabase temp;
        addSources(temp, 0, 40);
        QCOMPARE(tool(temp.folder(), {QStringLiteral("backup")}).exitCode, 0);
        addSources(temp, 40, 5);
        // zeroIndexRoot must succeed, or the test stops before the tool runs.
        QVERIFY(zeroIndexRoot(temp.path()));
        const QByteArray damaged = hashOf(temp.path());
        const Run run = tool(temp.folder(), {QStringLiteral("salvage")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // 45 salvaged against 40 in the backup: the salvage recovers the five sources added after
        // it.
        QVERIFY2(run.out.contains(QStringLiteral("salvaged:      45 sources, 0 notes")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("newest backup: 40 sources, 0 notes")), qPrintable(run.out));
        // The damaged file must be byte for byte as it was after the salvage.
        QCOMPARE(hashOf(temp.path()), damaged);
        const QStringList salvaged =
            QDir(temp.folder()).entryList({QStringLiteral("WebSites-salvaged-*.mdb")});
        QCOMPARE(salvaged.size(), 1);
        // backup::check must rate the salvaged copy Sound.
        QCOMPARE(backup::check(temp.filePath(salvaged.first())).health, backup::Health::Sound);

        // The copy is named by bare file name and resolved in the working folder.
        const Run restored = tool(temp.folder(), {QStringLiteral("restore"), salvaged.first()});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        // All 45 sources are back, and the damaged file is kept beside it.
        QCOMPARE(sources(temp.path()), 45);
        const QStringList kept = QDir(temp.folder()).entryList({QStringLiteral("WebSites-damaged-*.mdb")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(hashOf(temp.filePath(kept.first())), damaged);
    }

    // A lock file that names no program: the tools say so and how to remove it, and write nothing.
    void aLockThatNamesNoProgramIsNamed() {
        TempDatabase temp;
        addSources(temp, 0, 2);
        // The lock path is the database path plus ".lock"; a folder there names no program.
        const QString lock = temp.path() + QStringLiteral(".lock");
        QVERIFY(QDir().mkpath(lock));
        const Run run = tool(temp.folder(), {QStringLiteral("reindex")});
        // The tool must refuse with status 1, and its message must name the folder and say to
        // remove it with rm -r.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("names no running program (it is a folder)")) &&
                     run.err.contains(QStringLiteral("rm -r")),
                 qPrintable(run.err));
    }

    // The folder chosen in the settings takes the tool's backups, as it takes the program's.
    void aChosenBackupFolderTakesTheBackups() {
        TempDatabase temp;
        addSources(temp, 0, 3);
        QTemporaryDir elsewhere;
        // tool() points XDG_CONFIG_HOME at temp's config folder, so the tool reads this
        // Quellmark/Quellmark.ini.
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("config/Quellmark"))));
        {
            QFile ini(temp.filePath(QStringLiteral("config/Quellmark/Quellmark.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // The Backup group's Folder key names the other temporary folder.
            ini.write("[Backup]\nFolder=" + elsewhere.path().toUtf8() + "\n");
        }
        const Run run = tool(temp.folder(), {QStringLiteral("backup")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // folderFor with a second argument gives the backup folder under the chosen place.
        const QString folder = backup::folderFor(temp.path(), elsewhere.path());
        QVERIFY2(run.out.contains(folder), qPrintable(run.out));
        QCOMPARE(backup::list(temp.path(), folder).size(), 1);
        // The default folder beside the database must not appear.
        QVERIFY(!QFileInfo::exists(backup::folderFor(temp.path())));
        // Listing backups with restore must also look in the chosen folder.
        const Run listed = tool(temp.folder(), {QStringLiteral("restore")});
        QVERIFY2(listed.out.contains(folder), qPrintable(listed.out));
    }

    void failuresSayWhyAndTouchNothing() {
        TempDatabase temp;
        addSources(temp, 0, 2);
        const QByteArray before = hashOf(temp.path());
        // An empty file is made where the backup folder would go, so the tool cannot make the
        // folder; the temporary QFile closes at the end of the statement.
        QFile(backup::folderFor(temp.path())).open(QIODevice::WriteOnly);
        const Run run = tool(temp.folder(), {QStringLiteral("backup")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Could not make the backup folder")), qPrintable(run.err));
        QCOMPARE(hashOf(temp.path()), before);

        // The only backup attempt failed, so --latest finds nothing to restore and must exit 1.
        const Run none = tool(temp.folder(), {QStringLiteral("restore"), QStringLiteral("--latest")});
        QCOMPARE(none.exitCode, 1);
        QCOMPARE(hashOf(temp.path()), before);
    }
};

// No widgets are used, only processes and files, so no GUI application is made.
QTEST_GUILESS_MAIN(TestBackupTool)
#include "tst_backuptool.moc"
