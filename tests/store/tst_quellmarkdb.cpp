// The companion command line: init and check.

#include "store/ResearchDatabase.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Result of one run of the tool. exitCode is -1 when the process did not end by a normal exit, so
// a crash can never pass a check for 0 or for a positive status.
struct Run {
    int exitCode;
    QString out;
    QString err;
};

// Starts the program named by QUELLMARK_DB_TOOL with folder as its working directory, waits up to
// 60 seconds, then reads both output streams as UTF-8. The working directory matters because
// commands given no FILE look for WebSites.mdb there.
Run tool(const QStringList& args, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Returns the SHA-256 of the whole file, or an empty array when the file cannot be opened. Equal
// digests before and after a run show that the run left the file's bytes alone.
QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Each test runs the built command line tool as a separate process inside a temporary folder, then
// inspects the files it left and the text it printed.
class TestQuellmarkDb : public QObject {
    Q_OBJECT

private slots:
    void initMakesAnEmptyDatabaseWithNamedCategories() {
        QTemporaryDir dir;
        // init gets no FILE here, so the database must appear as WebSites.mdb in the working
        // directory.
        const Run run = tool({QStringLiteral("init")}, dir.path());
        QCOMPARE(run.exitCode, 0);
        const QString path = dir.filePath(QStringLiteral("WebSites.mdb"));
        QVERIFY(QFileInfo(path).isFile());

        ScriptedPrompts prompts;
        ResearchDatabase db(prompts);
        QCOMPARE(db.OpenResearchDatabase(path), ResearchDatabase::OpenOutcome::Opened);
        CategoryNames names;
        // A fresh database must already carry a name for every category, not blanks.
        QVERIFY(db.LoadCategoryNames(names));
        for (const QString& name : names)
            QVERIFY(!name.isEmpty());
        // The categories record is the only row and is listed under no category.
        QCOMPARE(db.SitesRecordset().Fields(QStringLiteral("Category")).size(), 1);
        // The Category field is one character long, as the line above checks. contains then tests
        // that this character is not one of 0 to 8, the nine positions that CategoryNames holds.
        QVERIFY(
            !QStringLiteral("012345678").contains(db.SitesRecordset().Fields(QStringLiteral("Category"))));
        QVERIFY(db.OpenAllSites());
        QCOMPARE(db.SitesRecordset().RecordCount(), 1);
        // With no notes and no hits, both queries answer false. The empty box list below shows
        // that false here means no rows, not a reported failure.
        QVERIFY(!db.OpenAllNotes());
        QVERIFY(!db.OpenAllSearchNotes());
        QVERIFY(prompts.boxes().isEmpty());
    }

    void initRefusesToOverwrite() {
        TempDatabase temp;
        temp.addSite(QStringLiteral("K123456"), QStringLiteral("1"), QStringLiteral("Kept"));
        const QByteArray before = digest(temp.path());
        // Both forms are tried: the bare command, which targets WebSites.mdb in the folder, and
        // the explicit path. Since temp.path() is that same file, each must stop with "already
        // exists" and leave the digest unchanged.
        for (const QStringList& args : {QStringList{"init"}, QStringList{"init", temp.path()}}) {
            const Run run = tool(args, temp.folder());
            QVERIFY(run.exitCode != 0);
            QVERIFY2(run.err.contains(QStringLiteral("already exists")), qPrintable(run.err));
            QCOMPARE(digest(temp.path()), before);
        }
    }

    void checkCountsSourcesNotesAndHits() {
        TempDatabase temp;
        temp.addSite(QStringLiteral("K111111"), QStringLiteral("0"), QStringLiteral("One"));
        temp.addSite(QStringLiteral("K222222"), QStringLiteral("8"), QStringLiteral("Two"));
        for (const char* key : {"K1", "K2", "K3"})
            temp.addNote(QString::fromLatin1(key), QStringLiteral("K111111"), QStringLiteral("0"),
                         QStringLiteral("n"));
        // This hit row names WebSite where other hit rows name a note key. It is counted as one
        // hit like any other.
        temp.addHit(QStringLiteral("WebSite"), QStringLiteral("K111111"), QStringLiteral("0"));

        const Run run = tool({QStringLiteral("check"), temp.path()}, temp.folder());
        QCOMPARE(run.exitCode, 0);
        // SkipEmptyParts drops the empty piece after the final newline, so the list holds exactly
        // the printed lines.
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        // 2 sources, the categories record and 3 notes, none derived for search yet.
        QCOMPARE(lines, (QStringList{"integrity: ok", "sources: 2", "notes: 3", "hits: 1",
                                     "search tables: ok, 6 texts still to derive"}));
        // Without FILE it checks WebSites.mdb in the current folder.
        QCOMPARE(tool({QStringLiteral("check")}, temp.folder()).out, run.out);
    }

    // The search's tables damaged by another tool: check names what differs and fails; reindex
    // makes them again from the texts, after which check agrees.
    void checkComparesAndReindexRebuildsTheSearchTables() {
        TempDatabase temp;
        // The source and the note each carry an RTF text, so reindex has something to derive into
        // the search tables.
        temp.addSite(QStringLiteral("K111111"), QStringLiteral("0"), QStringLiteral("One"), {},
                     QStringLiteral("{\\rtf1 a fox\\par}"));
        temp.addNote(QStringLiteral("K1"), QStringLiteral("K111111"), QStringLiteral("0"),
                     QStringLiteral("n"), QStringLiteral("{\\rtf1 an okapi\\par}"));
        Run run = tool({QStringLiteral("reindex"), temp.path()}, temp.folder());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        run = tool({QStringLiteral("check"), temp.path()}, temp.folder());
        QVERIFY2(run.out.contains(QStringLiteral("search tables: ok, 0 texts still to derive")),
                 qPrintable(run.out));

        // Both changes go straight into the file, bypassing the tool. Every note's plain text
        // becomes a one-byte blob that cannot match what its RTF yields, and the site search row
        // with the largest Id is removed, so one site text has no row.
        temp.execute(QStringLiteral("UPDATE SearchRowsNotes SET Plain = X'00'"));
        temp.execute(QStringLiteral(
            "DELETE FROM SearchRowsWebSites WHERE Id = (SELECT max(Id) FROM SearchRowsWebSites)"));
        run = tool({QStringLiteral("check"), temp.path()}, temp.folder());
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(QStringLiteral("SearchRowsNotes: 1 plain texts differ")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("SearchRowsWebSites: 1 texts have no row")),
                 qPrintable(run.err));

        run = tool({QStringLiteral("reindex"), temp.path()}, temp.folder());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        run = tool({QStringLiteral("check"), temp.path()}, temp.folder());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("search tables: ok, 0 texts still to derive")),
                 qPrintable(run.out));
    }

    void failuresGoToStandardErrorWithNonZeroStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("check a missing file") << QStringList{"check", "absent.mdb"};
        QTest::newRow("check garbage") << QStringList{"check", "garbage.mdb"};
        QTest::newRow("check a foreign SQLite file") << QStringList{"check", "foreign.mdb"};
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        // The check at the end shows a.mdb is never created, so the extra argument is refused
        // before init writes anything.
        QTest::newRow("too many arguments") << QStringList{"init", "a.mdb", "b.mdb"};
    }

    void failuresGoToStandardErrorWithNonZeroStatus() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        // 1000 copies of one byte make a file the tool cannot open as SQLite.
        QFile garbage(dir.filePath(QStringLiteral("garbage.mdb")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(1000, '\x13'));
        garbage.close();
        {
            // A valid SQLite file without the research tables. The block ends before the tool
            // runs, so this Database is closed and its file complete.
            Database foreign(dir.filePath(QStringLiteral("foreign.mdb")), Database::OpenMode::CreateNew);
            foreign.Execute(QStringLiteral("CREATE TABLE Other (x)"));
        }
        const Run run = tool(args, dir.path());
        // Greater than zero rules out the -1 that tool reports for a crash. The next two checks
        // require a message on standard error and nothing on standard output.
        QVERIFY(run.exitCode > 0);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a.mdb"))));
    }
};

QTEST_GUILESS_MAIN(TestQuellmarkDb)
#include "tst_quellmarkdb.moc"
