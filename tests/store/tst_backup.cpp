// Backups of the database file: the copy, the rotation over a calendar, the
// restore of a damaged file, and the failures that must leave the database as it is.

#include "store/Backup.h"
#include "store/Database.h"
#include "support/DamagedPages.h"
#include "support/TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <array>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// These three tables are all that allRows compares, so a table outside this list, such as
// LinkChecks in the salvage test, is checked with count instead.
const QStringList kTables{QStringLiteral("WebSites"), QStringLiteral("Notes"), QStringLiteral("SearchNotes")};

// Every row of every table, in storage order.
QList<QStringList> allRows(const QString& path) {
    // The database is opened read-only, so comparing rows never writes to the file being compared,
    // which matters where a hash of the same file is checked afterwards.
    Database db(path, Database::OpenMode::ReadOnly);
    QList<QStringList> rows;
    for (const QString& table : kTables) {
        // A one-element row holding the table name goes before each table's rows, so two files
        // whose rows merely shift from one table to the next still compare unequal.
        rows << QStringList{table};
        rows << db.Rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
    }
    return rows;
}

// The SHA-256 of the whole file, used to prove that a file was not written; an empty array comes
// back when the file cannot be opened.
QByteArray hashOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// A catalog with texts long enough to span many pages.
void fill(TempDatabase& temp, int sources) {
    // For source i the text is 3000 + 37·i copies of one letter, so i = 59 gives 5183 copies of
    // 'h', and categories cycle through 0 to 8; keys start at K200000, so all keys keep six
    // digits.
    for (int i = 0; i < sources; ++i) {
        const QString key = QStringLiteral("K%1").arg(200000 + i);
        temp.addSite(key, QString::number(i % 9), QStringLiteral("Source %1").arg(i),
                     QStringLiteral("https://example.org/%1").arg(i),
                     QString(3000 + i * 37, QChar(u'a' + i % 26)));
        temp.addNote(QStringLiteral("N%1").arg(i), key, QString::number(i % 9),
                     QStringLiteral("Note %1").arg(i), QString(500, u'n'));
        temp.addHit(QStringLiteral("N%1").arg(i), key, QString::number(i % 9));
    }
}

QDateTime at(const QString& text) {
    // Only minutes are given, so seconds and milliseconds are zero: at("2026-12-13 08:15") is the
    // time that the backup names show as T081500.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QStringList backupNames(const QString& database) {
    // Names are kept in the order backup::list gives; the expected lists in these tests put the
    // newest backup first.
    QStringList names;
    for (const backup::Entry& entry : backup::list(database))
        names << QFileInfo(entry.path).fileName();
    return names;
}

// Damage as a disk or a sync tool leaves it, made on the file itself.
void truncateToHalf(const QString& path) {
    // A failed QVERIFY in this helper records the failure but returns only from the helper, so the
    // calling test goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(file.size() / 2));
}

void overwritePage(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 page = 4096;
    // This is the start of the page nearest the middle: a 40960-byte file has 10 pages, and the
    // result is page 5 at offset 20480.
    const qint64 middle = (file.size() / page / 2) * page;
    // The offset must lie past the second page, so neither of the first two pages is overwritten.
    QVERIFY(middle > page);
    QVERIFY(file.seek(middle));
    QVERIFY(file.write(QByteArray(int(page), char(0xAA))) == page);
}

int count(const QString& path, const QString& sql) {
    Database db(path, Database::OpenMode::ReadOnly);
    // The first column of the first row, read as an int; a result with no rows gives 0.
    return db.Rows(sql).value(0).value(0).toInt();
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void backupEqualsTheDatabase() {
        TempDatabase temp;
        fill(temp, 60);
        // The hash taken before the backup shows afterwards that making a backup only reads the
        // database.
        const QByteArray before = hashOf(temp.path());
        // A copy a stopped backup left behind goes at the next one.
        QDir().mkpath(backup::folderFor(temp.path()));
        const QString leftover =
            backup::folderFor(temp.path()) + QStringLiteral("/WebSites-2026-01-01T0000.mdb.partial");
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement.
        QFile(leftover).open(QIODevice::WriteOnly);

        const backup::Made made = backup::make(temp.path(), at("2026-12-13 08:15"));
        QVERIFY(made.path);
        // The name carries the seconds, taken from the given time, and the folder is Backups
        // beside the database.
        QCOMPARE(QFileInfo(*made.path).fileName(), QStringLiteral("WebSites-2026-12-13T081500.mdb"));
        QCOMPARE(QFileInfo(*made.path).absolutePath(),
                 QDir(temp.folder()).filePath(QStringLiteral("Backups")));
        QCOMPARE(allRows(*made.path), allRows(temp.path()));
        QCOMPARE(hashOf(temp.path()), before);
        QVERIFY(!QFileInfo::exists(leftover));
        // The folder must hold exactly the lock file and the new backup: the leftover .partial and
        // any other temporary file must be gone.
        QCOMPARE(
            QDir(backup::folderFor(temp.path())).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral(".backup.lock"), QStringLiteral("WebSites-2026-12-13T081500.mdb")}));

        // A second backup within the second takes a name of its own; the rotation then keeps the
        // newest of the day, the second.
        const backup::Made again = backup::make(temp.path(), at("2026-12-13 08:15"));
        // Without the -2 the second backup would take the first one's name.
        QCOMPARE(QFileInfo(*again.path).fileName(), QStringLiteral("WebSites-2026-12-13T081500-2.mdb"));
        // With the default rotation only the newest backup of the day is kept, so the first one is
        // deleted as soon as the second is made.
        QCOMPARE(backupNames(temp.path()), QStringList({"WebSites-2026-12-13T081500-2.mdb"}));

        backup::Entry entry{*again.path, {}};
        // readCounts fills the entry's sources and notes from the backup file; fill(temp, 60) put
        // 60 of each into the database.
        backup::readCounts(entry);
        QCOMPARE(entry.sources, 60);
        QCOMPARE(entry.notes, 60);
    }

    // An accepted name carries the base name of the database (WebSites from /x/WebSites.mdb), a
    // real date and time, an optional counter and an optional known reason; an impossible second
    // or month, an unknown reason, or an extra word after the base name is refused.
    void namesOfOtherFilesAreNotBackups_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isBackup");
        QTest::newRow("plain") << "WebSites-2026-12-13T081502.mdb" << true;
        QTest::newRow("second in the second") << "WebSites-2026-12-13T081502-3.mdb" << true;
        QTest::newRow("before an import") << "WebSites-2026-12-13T081502-before-import.mdb" << true;
        QTest::newRow("second, before a restore")
            << "WebSites-2026-12-13T081502-2-before-restore.mdb" << true;
        QTest::newRow("an earlier version's, by the minute") << "WebSites-2026-12-13T0815-3.mdb" << true;
        QTest::newRow("no such reason") << "WebSites-2026-12-13T081502-before-lunch.mdb" << false;
        QTest::newRow("no such second") << "WebSites-2026-12-13T081561.mdb" << false;
        QTest::newRow("salvaged copy") << "WebSites-salvaged-2026-12-13T081502.mdb" << false;
        QTest::newRow("temporary") << "WebSites-2026-12-13T0815.mdb.partial" << false;
        QTest::newRow("other database") << "Other-2026-12-13T0815.mdb" << false;
        QTest::newRow("damaged file") << "WebSites-damaged-2026-12-13T0815.mdb" << false;
        QTest::newRow("no such month") << "WebSites-2026-13-13T0815.mdb" << false;
    }
    void namesOfOtherFilesAreNotBackups() {
        QFETCH(QString, name);
        QFETCH(bool, isBackup);
        // timeOf gives a value that tests true only for a backup's name; its contents are not
        // checked here.
        QCOMPARE(bool(backup::timeOf(QStringLiteral("/x/WebSites.mdb"), name)), isBackup);
    }

    // One backup a day (two on the first of each month) through most of a
    // year, the rotation applied after each as the program does it.
    void rotationOverACalendar() {
        QList<QDateTime> kept;
        // Each pass adds the day's backups and then replaces kept with the entries toKeep picks,
        // using the last one added as now.
        for (QDate day(2026, 1, 1); day <= QDate(2026, 12, 13); day = day.addDays(1)) {
            kept << QDateTime(day, QTime(18, 0));
            if (day.day() == 1)
                kept << QDateTime(day, QTime(9, 0));
            QList<QDateTime> next;
            // toKeep returns indexes into the list it is given, not times, so the kept times are
            // read back through kept[i].
            for (int i : backup::toKeep(kept, kept.last(), backup::Rotation{}))
                next << kept[i];
            kept = next;
        }
        // kept is not in time order (on the first of a month 18:00 comes before 09:00), so it is
        // sorted before the comparison.
        std::sort(kept.begin(), kept.end());
        QStringList days;
        for (const QDateTime& time : kept)
            days << time.toString(QStringLiteral("MM-dd HH"));
        // Months: Jul-Dec (the newest of each); weeks: the Sundays ending
        // weeks 47-49 and the current week; days: the last seven.
        QCOMPARE(days, QStringList({"07-31 18", "08-31 18", "09-30 18", "10-31 18", "11-22 18", "11-29 18",
                                    "11-30 18", "12-06 18", "12-07 18", "12-08 18", "12-09 18", "12-10 18",
                                    "12-11 18", "12-12 18", "12-13 18"}));
    }

    void rotationKeepsTheNewestAndWhatTheClockCannotPlace() {
        // Index 1 lies after now, index 3 is the newest in the past, and indexes 2 and 3 fall on
        // the same day.
        const QList<QDateTime> times{at("2026-12-10 10:00"), at("2026-12-30 10:00"), at("2026-12-12 10:00"),
                                     at("2026-12-12 11:00")};
        // Nothing asked for: still the newest one, and the one dated after now.
        QCOMPARE(backup::toKeep(times, at("2026-12-13 00:00"), backup::Rotation{0, 0, 0}),
                 QList<int>({1, 3}));
        // A first field of 2 keeps the newest backup of each of the two latest days, index 3 for
        // the 12th and index 0 for the 10th, plus the future index 1; the indexes come back in
        // ascending order.
        QCOMPARE(backup::toKeep(times, at("2026-12-13 00:00"), backup::Rotation{2, 0, 0}),
                 QList<int>({0, 1, 3}));
        // The second backup of a second is named as two milliseconds past it: made one millisecond
        // past it, it is still the newest of the past, not one from a clock set back.
        const QList<QDateTime> sameSecond{at("2026-12-13 08:15"), at("2026-12-13 08:15").addMSecs(2)};
        // With one day kept, only index 1 comes back, so index 0 is dropped even though it falls
        // on the same day.
        QCOMPARE(backup::toKeep(sameSecond, at("2026-12-13 08:15").addMSecs(1), backup::Rotation{1, 0, 0}),
                 QList<int>({1}));
    }

    void makeFollowsTheRotationOnDisk() {
        TempDatabase temp;
        // The rotation passed to make is applied on disk each time a backup is made.
        const backup::Rotation rotation{2, 1, 0};
        for (const char* time :
             {"2026-12-01 10:00", "2026-12-02 10:00", "2026-12-03 10:00", "2026-12-03 11:00"})
            backup::make(temp.path(), at(QString::fromLatin1(time)), rotation);
        // Of the four backups, the 12-01 one and the earlier 12-03 one are deleted, and the newest
        // of 12-03 and the one of 12-02 remain.
        QCOMPARE(backupNames(temp.path()),
                 QStringList({"WebSites-2026-12-03T110000.mdb", "WebSites-2026-12-02T100000.mdb"}));
    }

    void restoreBringsBackTheNewestGoodBackup_data() {
        // Damage 0 cuts the database file in half and 1 overwrites one page of it;
        // newestAlsoDamaged also overwrites a page of the newest backup, so newestGood must fall
        // back to the older one.
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("newestAlsoDamaged");
        QTest::newRow("truncated") << 0 << false;
        QTest::newRow("page overwritten") << 1 << false;
        QTest::newRow("truncated, newest backup damaged too") << 0 << true;
    }
    void restoreBringsBackTheNewestGoodBackup() {
        QFETCH(int, damage);
        QFETCH(bool, newestAlsoDamaged);
        TempDatabase temp;
        fill(temp, 40);
        const QString older = *backup::make(temp.path(), at("2026-12-11 08:00")).path;
        const QList<QStringList> olderRows = allRows(temp.path());
        // fill with 0 adds nothing, so the newest backup differs from the older one only by the
        // added site: 41 sources against 40.
        fill(temp, 0);
        temp.addSite(QStringLiteral("K999999"), QStringLiteral("1"), QStringLiteral("Later"));
        const QString newest = *backup::make(temp.path(), at("2026-12-12 08:00")).path;
        const QList<QStringList> newestRows = allRows(temp.path());
        // This site is added after both backups, so no restore can bring it back.
        temp.addSite(QStringLiteral("K999998"), QStringLiteral("1"), QStringLiteral("After the backups"));

        // The database is first shown to be sound, so the Damaged result below comes only from the
        // damage done here.
        QCOMPARE(backup::check(temp.path()).health, backup::Health::Sound);
        if (damage == 0)
            truncateToHalf(temp.path());
        else
            overwritePage(temp.path());
        if (newestAlsoDamaged)
            overwritePage(newest);
        // The bytes are hashed after the damage, so the file kept by the restore can be shown to
        // be the damaged file unchanged.
        const QByteArray damagedBytes = hashOf(temp.path());
        const backup::Checked checked = backup::check(temp.path());
        QCOMPARE(checked.health, backup::Health::Damaged);
        QVERIFY(!checked.detail.isEmpty());

        const std::optional<backup::Entry> good = backup::newestGood(temp.path());
        QVERIFY(good);
        QCOMPARE(good->path, newestAlsoDamaged ? older : newest);
        QCOMPARE(good->sources, newestAlsoDamaged ? 40 : 41);

        const backup::Restored restored =
            backup::restore(temp.path(), good->path, true, at("2026-12-13 08:15"));
        QCOMPARE(QFileInfo(restored.keptAs).fileName(),
                 QStringLiteral("WebSites-damaged-2026-12-13T081500.mdb"));
        QCOMPARE(QFileInfo(restored.keptAs).absolutePath(), QFileInfo(temp.path()).absolutePath());
        QCOMPARE(hashOf(restored.keptAs), damagedBytes);
        QCOMPARE(allRows(temp.path()), newestAlsoDamaged ? olderRows : newestRows);
        QCOMPARE(backup::check(temp.path()).health, backup::Health::Sound);
    }

    // A sound database that is replaced becomes a backup first; its unfinished
    // write's journal never meets the restored file.
    void restoreOverASoundDatabaseKeepsItAsABackup() {
        TempDatabase temp;
        // The first backup holds three sources; the site added after it exists only in the current
        // database.
        fill(temp, 3);
        const QString first = *backup::make(temp.path(), at("2026-12-11 08:00")).path;
        temp.addSite(QStringLiteral("K999999"), QStringLiteral("1"), QStringLiteral("Later"));
        const QList<QStringList> current = allRows(temp.path());

        // The replaced file takes the restore time with a before-restore reason, and it must still
        // hold the rows written after the backup.
        const backup::Restored restored = backup::restore(temp.path(), first, false, at("2026-12-13 08:15"));
        QCOMPARE(QFileInfo(restored.keptAs).fileName(),
                 QStringLiteral("WebSites-2026-12-13T081500-before-restore.mdb"));
        QCOMPARE(allRows(restored.keptAs), current);
        QCOMPARE(allRows(temp.path()), allRows(first));
    }

    void failuresLeaveTheDatabaseAlone_data() {
        // "file" puts a plain file where the Backups folder goes, so the folder cannot be made;
        // "read-only" leaves the folder readable and searchable but not writable.
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file where the folder goes") << "file"
                                                      << "Could not make the backup folder";
        QTest::newRow("read-only folder") << "read-only"
                                          << "Permission denied";
    }
    void failuresLeaveTheDatabaseAlone() {
        QFETCH(QString, obstacle);
        QFETCH(QString, message);
        TempDatabase temp;
        fill(temp, 5);
        const QString folder = backup::folderFor(temp.path());
        if (obstacle == QLatin1String("file")) {
            QFile(folder).open(QIODevice::WriteOnly);
        } else {
            // The owner's permissions are not enforced for root, so the read-only case would not
            // fail there.
            if (::geteuid() == 0)
                QSKIP("permissions do not hold for root");
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const QByteArray before = hashOf(temp.path());
        try {
            backup::make(temp.path(), at("2026-12-13 08:15"));
            QFAIL("no error");
        } catch (const DbError& error) {
            // The error must name both the cause and the folder, so a user can see where the
            // backup failed.
            QVERIFY2(error.description().contains(message), qPrintable(error.description()));
            QVERIFY2(error.description().contains(folder), qPrintable(error.description()));
        }
        // Write permission is given back before the checks, since deleting files inside a folder
        // needs write permission on it; for the file case this only changes a plain file's mode.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(hashOf(temp.path()), before);
        // Even with a file where the folder should be, list must return an empty list.
        QVERIFY(backup::list(temp.path()).isEmpty());
    }

    // A restore that cannot write beside the database says so, naming that folder.
    void restoreIntoAReadOnlyFolderNamesIt() {
        if (::geteuid() == 0)
            QSKIP("permissions do not hold for root");
        TempDatabase temp;
        fill(temp, 3);
        const QString made = *backup::make(temp.path(), at("2026-12-12 08:00")).path;
        const QByteArray before = hashOf(temp.path());
        // The database folder becomes readable but not writable, so the restore cannot create its
        // files beside the database.
        QFile::setPermissions(temp.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        try {
            backup::restore(temp.path(), made, false, at("2026-12-13 08:15"));
            QFAIL("restored");
        } catch (const DbError& error) {
            QVERIFY2(error.description().contains(QStringLiteral("database folder ") + temp.folder()),
                     qPrintable(error.description()));
        }
        QFile::setPermissions(temp.folder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The failed restore must leave the database byte for byte as it was.
        QCOMPARE(hashOf(temp.path()), before);
    }

    // The engine checks every page in one step of its program; a deadline ends it all the same
    // (the check of a large file at start-up held the window for half a minute).
    void aDeadlineEndsTheCheck() {
        TempDatabase temp;
        // Few rows on many pages: the engine's program around the page walk is short.
        for (int i = 0; i < 4; ++i)
            temp.addSite(QStringLiteral("K%1").arg(300000 + i), QStringLiteral("1"), QStringLiteral("Long"),
                         {}, QString(4000000, QChar(u'a' + i % 26)));
        // A deadline of now has passed by the time the check starts, so the check gives up,
        // reports Unchecked and sets late rather than reporting Sound or Damaged.
        const backup::Checked late = backup::check(temp.path(), std::chrono::steady_clock::now());
        QCOMPARE(late.health, backup::Health::Unchecked);
        QVERIFY(late.late);
        // Without a deadline the same file checks Sound, so the Unchecked above comes from the
        // deadline alone.
        QCOMPARE(backup::check(temp.path()).health, backup::Health::Sound);
    }

    void aDeadlineThatPassesLeavesNoBackup() {
        TempDatabase temp;
        fill(temp, 20);
        backup::Options options;
        options.deadline = std::chrono::steady_clock::now();
        // With one page per step the deadline is tested after every page, so a deadline that has
        // already passed stops the copy at once.
        options.pagesPerStep = 1;
        // A late backup gives an empty path rather than throwing, and leaves only the lock file:
        // no .partial and no backup.
        QVERIFY(!backup::make(temp.path(), at("2026-12-13 08:15"), {}, options).path);
        QCOMPARE(QDir(backup::folderFor(temp.path())).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral(".backup.lock")});
    }

    // Backups made one after another within a second, one of them before an import (the fault a
    // user met: the third was reported made and was gone), and backups made at the same moment by
    // two threads: each has a name of its own, and each one reported exists and reads back.
    void backupsWithinOneSecondAllCount() {
        TempDatabase temp;
        fill(temp, 10);
        // Seven seconds are added to show the seconds in the name; at() alone would give 232500.
        const QDateTime now = at("2026-12-13 23:25").addSecs(7);
        backup::Options beforeImport;
        beforeImport.reason = backup::Reason::BeforeImport;
        const QString first = *backup::make(temp.path(), now).path;
        // The reason suffix keeps this name apart from the first one without a counter.
        const QString safety = *backup::make(temp.path(), now, {}, beforeImport).path;
        const QString third = *backup::make(temp.path(), now).path;
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("WebSites-2026-12-13T232507.mdb"));
        QCOMPARE(QFileInfo(safety).fileName(),
                 QStringLiteral("WebSites-2026-12-13T232507-before-import.mdb"));
        QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("WebSites-2026-12-13T232507-2.mdb"));
        // The first backup is deleted by the day's rotation, while the newest one and the
        // before-import copy both stay.
        QCOMPARE(backupNames(temp.path()),
                 QStringList({QFileInfo(third).fileName(), QFileInfo(safety).fileName()}));
        for (const QString& path : {safety, third}) {
            backup::Entry entry{path, {}};
            backup::readCounts(entry);
            QCOMPARE(entry.sources, 10);
        }

        std::array<QString, 2> made;
        std::array<int, 2> readBack{-1, -1};
        {
            std::array<std::thread, 2> threads;
            for (std::size_t i = 0; i < threads.size(); ++i) {
                // Each thread writes only its own slot; a DbError is swallowed, which leaves
                // made[i] empty and readBack[i] at -1, so the checks below catch a thread that
                // failed.
                threads[i] = std::thread([&, i] {
                    try {
                        made[i] = *backup::make(temp.path(), now, {}, beforeImport).path;
                        backup::Entry entry{made[i], {}};
                        backup::readCounts(entry);
                        readBack[i] = entry.sources;
                    } catch (const DbError&) {
                    }
                });
            }
            // Both threads are joined before the inner scope ends, since destroying a std::thread
            // that can still be joined ends the program.
            for (std::thread& thread : threads)
                thread.join();
        }
        // Two backups made at the same moment for the same reason must still get different names.
        QVERIFY(made[0] != made[1]);
        QCOMPARE(readBack, (std::array<int, 2>{10, 10}));
        QVERIFY(QFileInfo::exists(made[0]) && QFileInfo::exists(made[1]));
        QVERIFY(!QDir(backup::folderFor(temp.path()))
                     .entryList({QStringLiteral("*.partial")}, QDir::Files)
                     .size());
    }

    // A copy made before an import, a compaction or a restore outlives the day's thinning for
    // thirty days, then is thinned like any other.
    void safetyCopiesOutliveTheThinningForAMonth() {
        TempDatabase temp;
        // Only the newest backup of one day is kept.
        const backup::Rotation oneDay{1, 0, 0};
        backup::Options beforeCompaction;
        beforeCompaction.reason = backup::Reason::BeforeCompaction;
        backup::make(temp.path(), at("2026-11-01 08:00"), oneDay, beforeCompaction);
        backup::make(temp.path(), at("2026-11-01 09:00"), oneDay);
        backup::make(temp.path(), at("2026-11-01 10:00"), oneDay);
        backup::make(temp.path(), at("2026-11-20 10:00"), oneDay);
        // After the 11-20 backup, the 09:00 and 10:00 backups of 11-01 are gone, while the
        // compaction copy, nineteen days old, remains.
        QCOMPARE(backupNames(temp.path()), QStringList({"WebSites-2026-11-20T100000.mdb",
                                                        "WebSites-2026-11-01T080000-before-compaction.mdb"}));
        backup::make(temp.path(), at("2026-12-02 10:00"), oneDay);
        // From 11-01 08:00 to 12-02 10:00 is just over thirty days, so the compaction copy is now
        // thinned like any other backup.
        QCOMPARE(backupNames(temp.path()), QStringList({"WebSites-2026-12-02T100000.mdb"}));
    }

    // What is not a research database is refused, says what it is, and touches nothing.
    void onlyResearchDatabasesAreTakenIn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // The error lists the foreign database's tables, so the user sees what the file holds.
        QTest::newRow("a browser's database") << "places"
                                              << "SQLite database with the tables moz_bookmarks, moz_places";
        QTest::newRow("a text file") << "text"
                                     << "not a SQLite database at all";
        QTest::newRow("an empty file") << "empty"
                                       << "is empty";
        QTest::newRow("a folder") << "folder"
                                  << "is a folder";
        QTest::newRow("a named pipe") << "fifo"
                                      << "is a named pipe (FIFO)";
        QTest::newRow("nothing") << "missing"
                                 << "not found";
    }
    void onlyResearchDatabasesAreTakenIn() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TempDatabase temp;
        fill(temp, 3);
        const QString other = temp.filePath(QStringLiteral("other.sqlite"));
        if (kind == QLatin1String("places")) {
            Database db(other, Database::OpenMode::CreateNew);
            db.Execute(QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)"));
            db.Execute(QStringLiteral("CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, fk INTEGER)"));
        } else if (kind == QLatin1String("text")) {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("root:x:0:0:root:/root:/bin/bash\n");
        } else if (kind == QLatin1String("empty")) {
            QFile(other).open(QIODevice::WriteOnly);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(other));
        } else if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading blocks until a writer appears, so a restore that opened
            // it would hang this test.
            QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
        }
        const QByteArray before = hashOf(temp.path());
        try {
            // The restore must refuse the file before it touches the database or makes a backup of
            // it, as the checks below show.
            backup::restore(temp.path(), other, false, at("2026-12-13 08:15"));
            QFAIL("restored");
        } catch (const DbError& error) {
            QVERIFY2(error.description().contains(message), qPrintable(error.description()));
        }
        QCOMPARE(hashOf(temp.path()), before);
        QVERIFY(backup::list(temp.path()).isEmpty());
        // Nor is a backup made of it: no backup folder appears beside it.
        if (kind == QLatin1String("missing") || kind == QLatin1String("folder"))
            return;
        try {
            backup::make(other, at("2026-12-13 08:15"));
            QFAIL("backed up");
        } catch (const DbError& error) {
            QVERIFY2(error.description().contains(message), qPrintable(error.description()));
        }
        QVERIFY(!QFileInfo::exists(backup::folderFor(other)));
    }

    // Salvage: a damaged index loses nothing; a damaged page of a table loses only its rows; the
    // damaged file is only read; a file whose list of tables is gone gives no salvaged file.
    void salvageKeepsEveryRowThatCanBeRead_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("an index page") << "index";
        QTest::newRow("an index page and a table page") << "index+table";
        QTest::newRow("the list of tables") << "schema";
    }
    void salvageKeepsEveryRowThatCanBeRead() {
        QFETCH(QString, damage);
        TempDatabase temp;
        fill(temp, 120);
        // LinkChecks lies outside kTables, so count checks below that salvage keeps this table
        // too.
        temp.execute(QStringLiteral("CREATE TABLE LinkChecks (NodeKeyValue TEXT PRIMARY KEY, Outcome TEXT)"));
        temp.execute(QStringLiteral("INSERT INTO LinkChecks VALUES ('K200000', 'alive')"));
        const QList<QStringList> original = allRows(temp.path());
        const int notesRoot = rootPageOf(temp.path(), QStringLiteral("Notes"));
        const QList<int> leaves = childPagesOf(temp.path(), notesRoot);
        // More than three leaf pages are needed so that leaves[1] is a page between others, and
        // losing it loses only part of Notes.
        QVERIFY(leaves.size() > 3);
        if (damage == QLatin1String("schema")) {
            // Page 1 of a SQLite file holds the list of tables, so zeroing it leaves nothing from
            // which the tables can be found.
            QVERIFY(zeroPage(temp.path(), 1));
        } else {
            QVERIFY(zeroIndexRoot(temp.path()));
            if (damage.contains(QLatin1String("table")))
                QVERIFY(zeroPage(temp.path(), leaves[1]));
        }
        // Each kind of damage must be reported as Damaged before salvage is tried.
        QCOMPARE(backup::check(temp.path()).health, backup::Health::Damaged);
        const QByteArray damaged = hashOf(temp.path());

        if (damage == QLatin1String("schema")) {
            // Without a list of tables salvage throws, writes no salvaged file and leaves the
            // damaged file unchanged.
            QVERIFY_THROWS_EXCEPTION(DbError, backup::salvage(temp.path(), at("2026-12-13 08:15")));
            QCOMPARE(QDir(temp.folder()).entryList({QStringLiteral("*salvaged*")}, QDir::Files),
                     QStringList());
            QCOMPARE(hashOf(temp.path()), damaged);
            return;
        }
        const backup::Salvaged salvaged = backup::salvage(temp.path(), at("2026-12-13 08:15"));
        QCOMPARE(QFileInfo(salvaged.path).fileName(),
                 QStringLiteral("WebSites-salvaged-2026-12-13T081500.mdb"));
        // Salvage must only read the damaged file.
        QCOMPARE(hashOf(temp.path()), damaged);
        QCOMPARE(backup::check(salvaged.path).health, backup::Health::Sound);
        QCOMPARE(count(salvaged.path, QStringLiteral("SELECT count(*) FROM LinkChecks")), 1);
        // Only a Notes page is damaged, so all 120 sources survive.
        QCOMPARE(salvaged.sources, 120);
        const QList<QStringList> rows = allRows(salvaged.path);
        if (damage == QLatin1String("index")) {
            QVERIFY(salvaged.complete());
            QCOMPARE(rows, original);
            QCOMPARE(salvaged.notes, 120);
        } else {
            QVERIFY(!salvaged.complete());
            // One leaf out of more than three holds fewer than 40 of the 120 notes, so between 81
            // and 119 notes survive.
            QVERIFY2(salvaged.notes > 120 - 40 && salvaged.notes < 120,
                     qPrintable(QString::number(salvaged.notes)));
            // Every row it holds is a row of the original, unchanged.
            for (const QStringList& row : rows)
                QVERIFY2(original.contains(row), qPrintable(row.join(u'|').left(80)));
        }
        // The lists read from the rebuilt indexes.
        QCOMPARE(
            count(salvaged.path, QStringLiteral("SELECT count(*) FROM WebSites INDEXED BY WebSitesListing "
                                                "WHERE Category = '1'")),
            120 / 9 + 1);
        // Put in place, the damaged file stays beside it.
        const QString keptAs = backup::useSalvaged(temp.path(), salvaged.path, at("2026-12-13 08:16"));
        // useSalvaged returns where the damaged file was kept, and that file must be the damaged
        // bytes unchanged.
        QCOMPARE(hashOf(keptAs), damaged);
        QCOMPARE(allRows(temp.path()), rows);
        // The salvaged file is moved into place, not copied, so nothing is left at its old path.
        QVERIFY(!QFileInfo::exists(salvaged.path));
    }

    void dueWhenChangedSinceAnOldEnoughBackup() {
        TempDatabase temp;
        const QDateTime now = QDateTime::currentDateTime();
        // A database with no backup is due at once.
        QVERIFY(backup::isDue(temp.path(), now));
        const QString made = *backup::make(temp.path(), now.addDays(-2)).path;
        // Made after the last write: nothing changed since.
        QVERIFY(!backup::isDue(temp.path(), now));
        // The wait makes the write below land at a later file time than the backup just made.
        QTest::qWait(20);
        temp.addSite(QStringLiteral("K999999"), QStringLiteral("1"), QStringLiteral("Later"));
        QVERIFY(backup::isDue(temp.path(), now));
        // Changed, but the last backup is younger than a day.
        QVERIFY(!backup::isDue(temp.path(), now.addDays(-2).addSecs(3600)));
        QVERIFY(QFile::remove(made));
    }
};

// This builds a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
