// The research database: opening, the nine queries, keys, AddRecordWithNewKey
// and the categories record.

#include "common/AppInfo.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <functional>
#include <set>

using Table = ResearchDatabase::Table;
using Query = std::function<bool(ResearchDatabase&, const QString&)>;

// QTest::addColumn needs Table registered as a metatype for the table column used in
// addRecordWithNewKeyGivesUpAfter101Stores_data.
Q_DECLARE_METATYPE(ResearchDatabase::Table)

namespace {

// Ends the failure message of every query in the map below.
const QString kPlease = QStringLiteral("  Please notify Corvane!");

// One query under test: the table whose current set it replaces, a call that runs it with an
// optional value, and the text its failure message ends with.
struct NamedQuery {
    Table table;
    Query run;
    QString suffix;
};

// Built once, on first call, and shared by the two data-driven tests. The names serve as row names
// and lookup keys. Calls whose query takes no value ignore the value. Each HasAny entry reports
// with the suffix of the open-all query for its table.
const std::map<QString, NamedQuery>& queries() {
    static const std::map<QString, NamedQuery> all = {
        {"OpenAllSites",
         {Table::WebSites, [](ResearchDatabase& db, const QString&) { return db.OpenAllSites(); },
          " ... Critical Failure while searching for web site titles." + kPlease}},
        {"OpenAllSearchNotes",
         {Table::SearchNotes, [](ResearchDatabase& db, const QString&) { return db.OpenAllSearchNotes(); },
          " ... Critical Failure while clearing search notes." + kPlease}},
        {"OpenAllNotes",
         {Table::Notes, [](ResearchDatabase& db, const QString&) { return db.OpenAllNotes(); },
          " ... Critical Failure while searching for web site notes." + kPlease}},
        {"HasAny sites",
         {Table::WebSites, [](ResearchDatabase& db, const QString&) { return db.HasAny(Table::WebSites); },
          " ... Critical Failure while searching for web site titles." + kPlease}},
        {"HasAny hits",
         {Table::SearchNotes,
          [](ResearchDatabase& db, const QString&) { return db.HasAny(Table::SearchNotes); },
          " ... Critical Failure while clearing search notes." + kPlease}},
        {"HasAny notes",
         {Table::Notes, [](ResearchDatabase& db, const QString&) { return db.HasAny(Table::Notes); },
          " ... Critical Failure while searching for web site notes." + kPlease}},
        {"FindNoteByKey",
         {Table::Notes, [](ResearchDatabase& db, const QString& v) { return db.FindNoteByKey(v); },
          " ... Critical Failure while looking for note record." + kPlease}},
        {"FindSearchNotesBySite",
         {Table::SearchNotes,
          [](ResearchDatabase& db, const QString& v) { return db.FindSearchNotesBySite(v); },
          " ... Critical Failure while checking search notes." + kPlease}},
        {"FindSearchNotesByNote",
         {Table::SearchNotes,
          [](ResearchDatabase& db, const QString& v) { return db.FindSearchNotesByNote(v); },
          " ... Critical Failure while checking search notes." + kPlease}},
        {"FindSitesByCategory",
         {Table::WebSites, [](ResearchDatabase& db, const QString& v) { return db.FindSitesByCategory(v); },
          " ... Critical Failure while searching for web site titles for selected category." + kPlease}},
        {"FindSiteByKey",
         {Table::WebSites, [](ResearchDatabase& db, const QString& v) { return db.FindSiteByKey(v); },
          " ... Critical Failure while looking for selected web site record." + kPlease}},
        {"FindNotesBySite",
         {Table::Notes, [](ResearchDatabase& db, const QString& v) { return db.FindNotesBySite(v); },
          " ... Critical Failure while searching for web site notes." + kPlease}},
    };
    return all;
}

// The field that tells the rows of a table apart in these tests.
QString keyField(Table table) {
    // SearchNotes rows are also told apart by NoteKeyValue, which holds either a note key or
    // WebSite.
    return table == Table::WebSites ? QStringLiteral("NodeKeyValue") : QStringLiteral("NoteKeyValue");
}

// Rewinds, reads one field per row, and ends past the last row.
QStringList walk(Recordset& set, const QString& field) {
    QStringList out;
    for (set.MoveFirst(); !set.Eof(); set.MoveNext())
        out << set.Fields(field);
    return out;
}

// WriteOnly truncates any earlier content; the file is closed when it leaves scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestResearchDatabase : public QObject {
    Q_OBJECT

private slots:
    // Every test starts with no recorded prompts and a new file. The file holds four sources (one
    // with a double quote in its key), three notes, and three hit rows: two for K111111 and one
    // for K222222.
    void init() {
        m_prompts.clear();
        m_temp = std::make_unique<TempDatabase>();
        m_temp->addSite("K111111", "1", "Alpha");
        m_temp->addSite("K222222", "1", "Beta");
        m_temp->addSite("K333333", "2", "Gamma");
        m_temp->addSite("K\"4", "3", "Quoted key");
        m_temp->addNote("K500001", "K111111", "1", "Note A1");
        m_temp->addNote("K500002", "K111111", "1", "Note A2");
        m_temp->addNote("K500003", "K222222", "1", "Note B1");
        // This hit row names WebSite in the note key field. It is listed with K111111's hits and
        // answers NoteHasSearchHits.
        m_temp->addHit("WebSite", "K111111", "1");
        m_temp->addHit("K500001", "K111111", "1");
        m_temp->addHit("K500003", "K222222", "1");
    }
    void cleanup() {
        // Fails the test if the prompts recorded anything under unexpected(), and shows the first
        // such text.
        QVERIFY2(
            m_prompts.unexpected().isEmpty(),
            qPrintable(m_prompts.unexpected().isEmpty() ? QString() : m_prompts.unexpected().first().text));
        m_temp.reset();
    }

    void queriesSelectTheirRowsOnly_data() {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("keys");

        // The categories record is a row of WebSites too, and it is listed first.
        QTest::newRow("all sites") << "OpenAllSites"
                                   << ""
                                   << QStringList{"Categories", "K111111", "K222222", "K333333", "K\"4"};
        QTest::newRow("all notes") << "OpenAllNotes"
                                   << "" << QStringList{"K500001", "K500002", "K500003"};
        QTest::newRow("all hits") << "OpenAllSearchNotes"
                                  << "" << QStringList{"WebSite", "K500001", "K500003"};
        QTest::newRow("note by key") << "FindNoteByKey"
                                     << "K500002" << QStringList{"K500002"};
        QTest::newRow("hits by site") << "FindSearchNotesBySite"
                                      << "K111111" << QStringList{"WebSite", "K500001"};
        QTest::newRow("hits by note") << "FindSearchNotesByNote"
                                      << "K500003" << QStringList{"K500003"};
        QTest::newRow("sites by category") << "FindSitesByCategory"
                                           << "1" << QStringList{"K111111", "K222222"};
        // A category with no sources makes the query answer false and walk nothing.
        QTest::newRow("category without sources") << "FindSitesByCategory"
                                                  << "4" << QStringList{};
        QTest::newRow("site by key") << "FindSiteByKey"
                                     << "K222222" << QStringList{"K222222"};
        QTest::newRow("categories record") << "FindSiteByKey"
                                           << "Categories" << QStringList{"Categories"};
        QTest::newRow("key holding a quote") << "FindSiteByKey"
                                             << "K\"4" << QStringList{"K\"4"};
        QTest::newRow("notes by site") << "FindNotesBySite"
                                       << "K111111" << QStringList{"K500001", "K500002"};

        // Values that would rewrite a spliced query select nothing.
        QTest::newRow("decoy: or-true on key") << "FindSiteByKey"
                                               << "\" Or \"1\"=\"1" << QStringList{};
        QTest::newRow("decoy: or-true on category") << "FindSitesByCategory"
                                                    << "1\" Or \"1\"=\"1" << QStringList{};
        QTest::newRow("decoy: lone quote") << "FindNotesBySite"
                                           << "\"" << QStringList{};
        QTest::newRow("decoy: trailing quote") << "FindNoteByKey"
                                               << "K500001\"" << QStringList{};
        QTest::newRow("decoy: or-true on hits") << "FindSearchNotesBySite"
                                                << "\" Or \"1\"=\"1" << QStringList{};
        QTest::newRow("decoy: or-true on note hits") << "FindSearchNotesByNote"
                                                     << "x\" Or NoteKeyValue<>\"" << QStringList{};
    }

    void queriesSelectTheirRowsOnly() {
        QFETCH(QString, procedure);
        QFETCH(QString, value);
        QFETCH(QStringList, keys);
        ResearchDatabase db(m_prompts);
        QCOMPARE(db.OpenResearchDatabase(m_temp->path()), ResearchDatabase::OpenOutcome::Opened);
        const NamedQuery& query = queries().at(procedure);
        // The query returns true exactly when it found rows, and an empty result shows no message.
        QCOMPARE(query.run(db, value), !keys.isEmpty());
        QVERIFY(m_prompts.boxes().isEmpty());
        // The query must have replaced the table's current set with its own rows, read here in
        // table order.
        QCOMPARE(walk(db.recordset(query.table), keyField(query.table)), keys);
    }

    // A walk made by the query reads the rows of the set, in table order, and
    // leaves the cursor past the last one; the set stays usable by rowid.
    void walkReadsTheRowsOfTheSet() {
        // Zulu is added last in category 1, with a URL and a long text, so it ends the walk.
        m_temp->addSite("K666666", "1", "Zulu", "http://z.example/", "long text");
        ResearchDatabase db(m_prompts);
        QCOMPARE(db.OpenResearchDatabase(m_temp->path()), ResearchDatabase::OpenOutcome::Opened);
        QStringList read;
        // The fields are read in the order listed and handed to the callback once per row.
        // nodekeyvalue in lower case shows that field names match in any case.
        const FieldWalk titles{{"WebSiteTitle", "nodekeyvalue"},
                               [&read](const QStringList& fields) { read << fields.join(u'|'); }};
        QVERIFY(db.FindSitesByCategory("1", titles));
        QCOMPARE(read, (QStringList{"Alpha|K111111", "Beta|K222222", "Zulu|K666666"}));
        Recordset& sites = db.SitesRecordset();
        // The walk leaves the set at Eof, yet the set can still be walked again and positioned
        // freely.
        QVERIFY(sites.Eof());
        QCOMPARE(walk(sites, "NodeKeyValue"), (QStringList{"K111111", "K222222", "K666666"}));
        // Two steps from the first row reach Zulu, the third row. ReadFields then returns both
        // fields in the order asked.
        sites.MoveFirst();
        sites.MoveNext();
        sites.MoveNext();
        QCOMPARE(sites.ReadFields({"WebSiteURL", "WebSiteInfo"}),
                 (QStringList{"http://z.example/", "long text"}));

        read.clear();
        QVERIFY(db.FindNotesBySite("K111111",
                                   {{"NoteTitle", "NoteKeyValue"},
                                    [&read](const QStringList& fields) { read << fields.join(u'|'); }}));
        QCOMPARE(read, (QStringList{"Note A1|K500001", "Note A2|K500002"}));

        // A field the table lacks fails the query like any engine error.
        read.clear();
        // The unknown field makes the query fail before any row is handed on, and it shows exactly
        // one message box.
        QVERIFY(
            !db.FindSitesByCategory("1", {{"NoSuchField"}, [&read](const QStringList&) { read << "row"; }}));
        QVERIFY(read.isEmpty());
        QCOMPARE(m_prompts.boxes().size(), 1);
        m_prompts.clear();
    }

    // The sources with hits, of every category or of one: a hit row counts for its source
    // whatever category the row names, and a hit row of a source that is gone counts for none.
    void sourcesWithHitsByCategory() {
        m_temp->addSite("K666666", "2", "Hit through a note of another category");
        // K666666 is in category 2, while its hit row names 7. The source's own category decides,
        // so it appears under 2 below.
        m_temp->addHit("K500009", "K666666", "7");
        // No source has the key K999999.
        m_temp->addHit("K500010", "K999999", "1");
        ResearchDatabase db(m_prompts);
        QCOMPARE(db.OpenResearchDatabase(m_temp->path()), ResearchDatabase::OpenOutcome::Opened);
        // Without a category, the keys come from the hit rows alone, so K999999 is included.
        QCOMPARE(db.SitesWithSearchHits(), (QSet<QString>{"K111111", "K222222", "K666666", "K999999"}));
        QCOMPARE(db.SitesWithSearchHits("1"), (QSet<QString>{"K111111", "K222222"}));
        QCOMPARE(db.SitesWithSearchHits("2"), (QSet<QString>{"K666666"}));
        // Category 3 holds only the quoted key, which has no hits.
        QCOMPARE(db.SitesWithSearchHits("3"), QSet<QString>());
        QVERIFY(db.NoteHasSearchHits("K500003"));
        QVERIFY(db.NoteHasSearchHits("WebSite"));
        QVERIFY(!db.NoteHasSearchHits("K500002"));
        // A value containing quotes is matched as text and finds nothing.
        QVERIFY(!db.NoteHasSearchHits("x' OR '1'='1"));
        // With the database closed, both calls fail, set lastQueryFailed, and show the same
        // message once each.
        db.CloseDatabase();
        QVERIFY(!db.SitesWithSearchHits("1"));
        QVERIFY(!db.NoteHasSearchHits("K500003"));
        QVERIFY(db.lastQueryFailed());
        QCOMPARE(m_prompts.texts(),
                 QStringList(2, "No database is open. ... Critical Failure while checking search "
                                "notes." +
                                    kPlease));
        m_prompts.clear();
    }

    // A file made before the listing indexes gets them when it is opened, and
    // the list queries then read titles and keys from the index alone.
    void openingAddsTheListingIndexes() {
        {
            // Makes the file look like one made before the listing indexes: drops them and puts
            // plain single-column indexes in their place.
            Database old(m_temp->path());
            old.Execute("DROP INDEX WebSitesListing");
            old.Execute("DROP INDEX NotesListing");
            old.Execute("CREATE INDEX WebSitesByCategory ON WebSites (Category)");
            old.Execute("CREATE INDEX NotesBySite ON Notes (NodeKeyValue)");
            old.Close();
        }
        ResearchDatabase db(m_prompts);
        QCOMPARE(db.OpenResearchDatabase(m_temp->path()), ResearchDatabase::OpenOutcome::Opened);
        QStringList indexes;
        // sql IS NOT NULL leaves out the indexes SQLite makes itself for constraints. The
        // SearchRows tables are left out by name.
        for (const QStringList& row : db.database()->Rows(
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN "
                 "('WebSites', 'Notes', 'SearchNotes') AND name NOT LIKE 'SearchRows%' ORDER BY name"))
            indexes << row.value(0);
        // Opening has made both listing indexes and removed the two single-column ones, which no
        // longer appear.
        QCOMPARE(indexes,
                 (QStringList{"NotesListing", "SearchNotesByNote", "SearchNotesBySite", "WebSitesListing"}));
        // Joins the detail column, the last one of each EXPLAIN QUERY PLAN row, binding 1 for the
        // placeholder.
        const auto plan = [&db](const QString& sql) {
            QString text;
            for (const QStringList& row : db.database()->Rows("EXPLAIN QUERY PLAN " + sql, {"1"}))
                text += row.last() + u' ';
            return text;
        };
        // COVERING INDEX in the plan means the query reads rowid, title and key from the index
        // without touching the table.
        QVERIFY(
            plan("SELECT rowid, WebSiteTitle, NodeKeyValue FROM WebSites WHERE Category = ? ORDER BY rowid")
                .contains("COVERING INDEX WebSitesListing"));
        QVERIFY(plan("SELECT rowid, NoteTitle, NoteKeyValue FROM Notes WHERE NodeKeyValue = ? ORDER BY rowid")
                    .contains("COVERING INDEX NotesListing"));
    }

    void queryWithoutDatabaseShowsDescriptionAndSuffix_data() {
        QTest::addColumn<QString>("procedure");
        for (const auto& [name, query] : queries())
            QTest::newRow(qPrintable(name)) << name;
    }

    void queryWithoutDatabaseShowsDescriptionAndSuffix() {
        QFETCH(QString, procedure);
        ResearchDatabase db(m_prompts);
        const NamedQuery& query = queries().at(procedure);
        // Scripts the answer to the one message box that the failing query shows.
        m_prompts.nextAnswer(PromptAnswer::Ok);
        QVERIFY(!query.run(db, QStringLiteral("K111111")));
        QCOMPARE(m_prompts.boxes().size(), 1);
        const ScriptedPrompts::Box& box = m_prompts.boxes().first();
        // Without a database, each query shows "No database is open." followed by its own suffix.
        QCOMPARE(box.text, QStringLiteral("No database is open.") + query.suffix);
        QCOMPARE(box.title, kAppTitle);
        QCOMPARE(box.icon, PromptIcon::Information);
        QCOMPARE(box.buttons, PromptButtons::Ok);
        // The failed query leaves no current set for its table.
        QVERIFY(!db.hasRecordset(query.table));
    }

    // Asking whether a table has a row answers as opening all its rows does, and leaves the
    // table's current set as it was.
    void hasAnyAnswersAsOpeningAllRows() {
        ResearchDatabase db(m_prompts);
        QCOMPARE(db.OpenResearchDatabase(m_temp->path()), ResearchDatabase::OpenOutcome::Opened);
        // The notes set now holds K111111's two notes.
        QVERIFY(db.FindNotesBySite(QStringLiteral("K111111")));
        Recordset* notes = &db.NotesRecordset();
        for (const auto& [table, all] :
             {std::pair{Table::WebSites, &ResearchDatabase::OpenAllSites},
              std::pair{Table::Notes, &ResearchDatabase::OpenAllNotes},
              std::pair{Table::SearchNotes, &ResearchDatabase::OpenAllSearchNotes}}) {
            QVERIFY(db.HasAny(table));
            // OpenAllNotes is skipped so that the notes set from FindNotesBySite stays current,
            // which the next two checks need.
            if (table != Table::Notes)
                QVERIFY((db.*all)());
        }
        QCOMPARE(&db.NotesRecordset(), notes);
        QCOMPARE(notes->RecordCount(), 2);
        // The tables are emptied directly through SQL, so both now answer false, without any
        // message.
        db.database()->Execute(QStringLiteral("DELETE FROM Notes"));
        db.database()->Execute(QStringLiteral("DELETE FROM SearchNotes"));
        QVERIFY(!db.HasAny(Table::Notes));
        QVERIFY(!db.HasAny(Table::SearchNotes));
        QVERIFY(!db.OpenAllSearchNotes());
        QVERIFY(m_prompts.boxes().isEmpty());
    }

    void failedQueryKeepsTheCurrentSet() {
        ResearchDatabase db(m_prompts);
        db.OpenResearchDatabase(m_temp->path());
        QVERIFY(db.OpenAllSearchNotes());
        Recordset* before = &db.SearchNotesRecordset();
        // The table is dropped without going through the ResearchDatabase, so the next query fails
        // inside the engine.
        db.database()->Execute(QStringLiteral("DROP TABLE SearchNotes"));
        m_prompts.nextAnswer(PromptAnswer::Ok);
        QVERIFY(!db.FindSearchNotesBySite(QStringLiteral("K111111")));
        // The engine's message comes first, then the suffix of the failing query.
        QCOMPARE(m_prompts.texts(),
                 QStringList{"no such table: SearchNotes ... Critical Failure while checking "
                             "search notes.  Please notify Corvane!"});
        // The failed query keeps the set it would have replaced. RecordCount still reports the
        // three hits even though the table is gone.
        QCOMPARE(&db.SearchNotesRecordset(), before);
        QCOMPARE(before->RecordCount(), 3);
    }

    void missingFileNamesTheBareFileName() {
        // The working directory becomes an empty folder so the bare file name cannot be found. It
        // is restored before any check, so a failing check cannot leave it changed.
        const QString previous = QDir::currentPath();
        QTemporaryDir empty;
        QVERIFY(QDir::setCurrent(empty.path()));
        ResearchDatabase db(m_prompts);
        m_prompts.nextAnswer(PromptAnswer::Ok);
        const auto outcome = db.OpenResearchDatabase(kDatabaseFileName);
        QDir::setCurrent(previous);
        QCOMPARE(outcome, ResearchDatabase::OpenOutcome::Missing);
        // The message names the bare file name as given.
        QCOMPARE(m_prompts.texts(),
                 QStringList{"Critical DB Failure ... WebSites.mdb ... not found ... terminating!"});
        QCOMPARE(m_prompts.boxes().first().title, kAppTitle);
        QCOMPARE(m_prompts.boxes().first().icon, PromptIcon::Information);
        QVERIFY(!db.hasDatabase());
        // A missing file leaves no Database object behind.
        QVERIFY(db.database() == nullptr);
    }

    void fileThatIsNotOursFailsToOpen_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason"); // the engine's, on the message's second line
        QTest::newRow("garbage bytes") << "garbage"
                                       << "file is not a database";
        QTest::newRow("empty file") << "empty"
                                    << "Not a research database: the table WebSites is missing.";
        QTest::newRow("SQLite file without our tables")
            << "foreign"
            << "Not a research database: the table WebSites is missing.";
        // For this row, the checks below only require a non-empty reason.
        QTest::newRow("table without a field") << "partial"
                                               << "";
    }

    void fileThatIsNotOursFailsToOpen() {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        const QString path = m_temp->filePath(QStringLiteral("other.mdb"));
        if (setup == "garbage") {
            // A 30-byte pattern repeated to 3000 bytes, which the engine does not accept as a
            // database.
            writeFile(path, QByteArray("MSISAM Database\0\x01\x02 not sqlite", 30).repeated(100));
        } else if (setup == "empty") {
            // A zero-length file opens as an empty SQLite database, so it fails on the missing
            // WebSites table instead.
            writeFile(path, QByteArray());
        } else {
            // Both remaining setups make real SQLite files: one with an unrelated table, one with
            // a WebSites table lacking fields.
            Database made(path, Database::OpenMode::CreateNew);
            made.Execute(setup == "foreign"
                             ? QStringLiteral("CREATE TABLE Other (x)")
                             : QStringLiteral("CREATE TABLE WebSites (NodeKeyValue, Category)"));
        }
        ResearchDatabase db(m_prompts);
        // A good database is opened first, so the test can show that a failed open leaves it in
        // place.
        QCOMPARE(db.OpenResearchDatabase(m_temp->path()), ResearchDatabase::OpenOutcome::Opened);

        m_prompts.nextAnswer(PromptAnswer::Ok);
        QCOMPARE(db.OpenResearchDatabase(path), ResearchDatabase::OpenOutcome::Failed);
        QCOMPARE(m_prompts.boxes().size(), 1);
        const ScriptedPrompts::Box& box = m_prompts.boxes().first();
        // The message is two lines split by a carriage return: a fixed first line, and the reason
        // on the second.
        const QStringList lines = box.text.split(QLatin1Char('\r'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("DB Open Failure ... Set Object Failed."));
        if (!reason.isEmpty())
            QCOMPARE(lines[1], reason);
        QVERIFY(!lines[1].isEmpty());
        // Unlike the query failures, this box has no title and no icon.
        QCOMPARE(box.title, QString());
        QCOMPARE(box.icon, PromptIcon::None);
        QCOMPARE(box.buttons, PromptButtons::Ok);
        // The database opened before stays open and current.
        QVERIFY(db.hasDatabase());
        QCOMPARE(db.DatabasePath(), m_temp->path());
        QVERIFY(db.FindSiteByKey(QStringLiteral("K111111")));
    }

    void withoutADatabaseWritesFailCleanly() {
        const QString garbage = m_temp->filePath(QStringLiteral("garbage.mdb"));
        writeFile(garbage, QByteArray(2048, '\x7f'));
        ResearchDatabase db(m_prompts);
        m_prompts.nextAnswer(PromptAnswer::Ok);
        QCOMPARE(db.OpenResearchDatabase(garbage), ResearchDatabase::OpenOutcome::Failed);
        QVERIFY(!db.hasDatabase());
        m_prompts.clear();

        try {
            // SitesRecordset still hands out a set without a database, and using it raises a
            // DbError.
            db.SitesRecordset().AddNew();
            QFAIL("no set to add through");
        } catch (const DbError& error) {
            QCOMPARE(error.description(), QStringLiteral("No database is open."));
        }
        m_prompts.nextAnswer(PromptAnswer::Ok);
        // AddRecordWithNewKey reports the missing database with the plain description and no
        // suffix, and nothing is stored.
        QVERIFY(!db.AddRecordWithNewKey(Table::Notes, QStringLiteral("New Note Key generation failure!!"))
                     .stored);
        QCOMPARE(m_prompts.texts(), QStringList{"No database is open."});

        m_prompts.clear();
        CategoryNames captions;
        // Filled beforehand, so the test can see that a failed load leaves the names as they were.
        captions.fill(QStringLiteral("built in"));
        m_prompts.nextAnswer(PromptAnswer::Ok);
        m_prompts.nextAnswer(PromptAnswer::Ok);
        QVERIFY(!db.LoadCategoryNames(captions));
        QVERIFY(!db.SaveCategoryNames(captions));
        QCOMPARE(captions[0], QStringLiteral("built in"));
        const QString lookup =
            "No database is open. ... Critical Failure while looking for selected web site record." + kPlease;
        // Load and save both report with the suffix of the site-record lookup.
        QCOMPARE(m_prompts.texts(), (QStringList{lookup, lookup}));
    }

    void newkeyGivesSixOrSevenDigitsInRange() {
        ResearchDatabase db(m_prompts);
        // A first digit from 1 to 9, then five or six more: six or seven digits with no leading
        // zero.
        static const QRegularExpression form(QStringLiteral("^[1-9][0-9]{5,6}$"));
        std::set<QString> seen;
        qint64 low = 2000000;
        qint64 high = 0;
        for (int i = 0; i < 200000; ++i) {
            const QString key = db.newkey();
            QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
            low = std::min(low, key.toLongLong());
            high = std::max(high, key.toLongLong());
            seen.insert(key);
        }
        // Over 200000 draws, every key stays within 111111 to 1111110.
        QVERIFY(low >= 111111);
        QVERIFY(high <= 1111110);
        // Spread over the range: both ends are approached and draws rarely repeat.
        QVERIFY(low < 121111);
        QVERIFY(high > 1101110);
        QVERIFY(seen.size() > 175000);
    }

    void newkeyDigitsRoundsHalfToEven_data() {
        QTest::addColumn<float>("r");
        QTest::addColumn<QString>("digits");
        // These rows fit r × 999999 + 111111, rounded to the nearest integer with ties to even. 0
        // gives 111111. 0.5 gives 611110.5, which goes to the even 611110. 0.25 gives 361110.75,
        // which rounds up to 361111. The largest float below 1 gives 1111110.
        QTest::newRow("zero") << 0.0f << "111111";
        QTest::newRow("largest draw below one") << std::nextafter(1.0f, 0.0f) << "1111110";
        QTest::newRow("one is clamped") << 1.0f << "1111110";
        QTest::newRow("half: tie goes to even") << 0.5f << "611110";
        QTest::newRow("quarter rounds up") << 0.25f << "361111";
    }

    void newkeyDigitsRoundsHalfToEven() {
        QFETCH(float, r);
        QFETCH(QString, digits);
        QCOMPARE(newkeyDigits(r), digits);
    }

    void addRecordWithNewKeyGivesUpAfter101Stores_data() {
        QTest::addColumn<Table>("table");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("message");
        // 111111 becomes the key K111111, already held by a source. In the next row, 500001
        // becomes K500001, already a note.
        QTest::newRow("source") << Table::WebSites << "111111"
                                << "New Key generation failure!!";
        QTest::newRow("note") << Table::Notes << "500001"
                              << "New Note Key generation failure!!";
    }

    void addRecordWithNewKeyGivesUpAfter101Stores() {
        QFETCH(Table, table);
        QFETCH(QString, taken);
        QFETCH(QString, message);
        int draws = 0;
        // The generator stub always returns the same taken key and counts each draw.
        ResearchDatabase db(m_prompts, [&] {
            ++draws;
            return taken;
        });
        db.OpenResearchDatabase(m_temp->path());
        const QString tableName = table == Table::WebSites ? schema::kWebSites : schema::kNotes;
        const int rowsBefore = m_temp->count(tableName);
        // The current set has two rows either way: the two category 1 sources, or K111111's two
        // notes.
        QVERIFY(table == Table::WebSites ? db.FindSitesByCategory("1") : db.FindNotesBySite("K111111"));
        Recordset& set = db.recordset(table);
        set.AddNew();
        set.SetField(QStringLiteral("Category"), QStringLiteral("1"));

        m_prompts.nextAnswer(PromptAnswer::Ok);
        const ResearchDatabase::NewKeyResult result = db.AddRecordWithNewKey(table, message);
        QVERIFY(!result.stored);
        // 101 draws, each a clash, before it gives up.
        QCOMPARE(draws, 101);
        QCOMPARE(m_prompts.boxes().size(), 1);
        QCOMPARE(m_prompts.boxes().first().text, message);
        QCOMPARE(m_prompts.boxes().first().title, kAppTitle);
        QCOMPARE(m_prompts.boxes().first().icon, PromptIcon::Information);
        QCOMPARE(m_temp->count(tableName), rowsBefore);
        // The unstored row is gone: nothing is pending any more.
        QCOMPARE(set.editMode(), Recordset::EditMode::None);
        QCOMPARE(set.RecordCount(), 2);
    }

    void addRecordWithNewKeyRetriesPastAClash() {
        // The first two draws give keys already in WebSites. The third, 654321, is free, so the
        // row is stored as K654321 and the list is used up.
        QStringList keys{"111111", "222222", "654321"};
        ResearchDatabase db(m_prompts, [&] { return keys.takeFirst(); });
        db.OpenResearchDatabase(m_temp->path());
        db.FindSitesByCategory(QStringLiteral("2"));
        Recordset& set = db.SitesRecordset();
        set.AddNew();
        // Category 5 differs from the set's category 2, and the row is still stored with it.
        set.SetField(QStringLiteral("Category"), QStringLiteral("5"));
        set.SetField(QStringLiteral("WebSiteTitle"), QStringLiteral("New one"));
        const ResearchDatabase::NewKeyResult result =
            db.AddRecordWithNewKey(Table::WebSites, QStringLiteral("New Key generation failure!!"));
        QVERIFY(result.stored);
        QCOMPARE(result.key, QStringLiteral("K654321"));
        QVERIFY(keys.isEmpty());
        QVERIFY(m_prompts.boxes().isEmpty());
        QCOMPARE(m_temp->count("WebSites",
                               "NodeKeyValue = 'K654321' AND Category = '5' AND WebSiteTitle = 'New one'"),
                 1);

        // With the real generator.
        ResearchDatabase real(m_prompts);
        real.OpenResearchDatabase(m_temp->path());
        real.OpenAllNotes();
        real.NotesRecordset().AddNew();
        const auto note =
            real.AddRecordWithNewKey(Table::Notes, QStringLiteral("New Note Key generation failure!!"));
        QVERIFY(note.stored);
        // The real generator's key is K followed by six or seven digits.
        QVERIFY(QRegularExpression(QStringLiteral("^K[0-9]{6,7}$")).match(note.key).hasMatch());
        QCOMPARE(m_temp->count("Notes", "NoteKeyValue = ?", {note.key}), 1);
    }

    void categoryNamesSurviveSaveAndLoad() {
        // Nine names, including an empty one, a 30-character accented one, and names that start
        // with digits.
        CategoryNames names = {
            "",       "A",  "Nine char", "Ten chars!", QString(30, QChar(0x00e9)), "1998 Elections",
            "04News", "00", "Health"};
        {
            ResearchDatabase db(m_prompts);
            db.OpenResearchDatabase(m_temp->path());
            QVERIFY(db.SaveCategoryNames(names));
        }
        // Each name is stored as its length in two digits followed by its characters. "" becomes
        // 00, "A" becomes 01A, "Nine char" becomes 09Nine char, and the 30 accented characters
        // become 30 plus the text. Names that start with digits, such as 04News stored as
        // 0604News, show that the length is read as exactly two digits.
        QCOMPARE(m_temp->count("WebSites", "NodeKeyValue = 'Categories' AND WebSiteInfo = ?",
                               {"0001A09Nine char10Ten chars!30" + QString(30, QChar(0x00e9)) +
                                "141998 Elections0604News020006Health"}),
                 1);
        ResearchDatabase db(m_prompts);
        db.OpenResearchDatabase(m_temp->path());
        CategoryNames loaded;
        QVERIFY(db.LoadCategoryNames(loaded));
        QCOMPARE(loaded, names);
        QVERIFY(m_prompts.boxes().isEmpty());
    }

    void withoutCategoriesRecordNothingChanges() {
        // Removes the categories record.
        m_temp->execute(QStringLiteral("DELETE FROM WebSites WHERE NodeKeyValue = 'Categories'"));
        ResearchDatabase db(m_prompts);
        db.OpenResearchDatabase(m_temp->path());
        CategoryNames captions;
        captions.fill(QStringLiteral("built in"));
        // Without the record, load answers false and leaves the names unchanged.
        QVERIFY(!db.LoadCategoryNames(captions));
        QCOMPARE(captions[8], QStringLiteral("built in"));
        // Save also fails and does not create the record, and neither call shows a message.
        QVERIFY(!db.SaveCategoryNames(captions));
        QCOMPARE(m_temp->count("WebSites", "WebSiteInfo LIKE '08built in%'"), 0);
        QVERIFY(m_prompts.boxes().isEmpty());
    }

private:
    // Shared by all tests and cleared in init.
    ScriptedPrompts m_prompts;
    // Made in init and released in cleanup.
    std::unique_ptr<TempDatabase> m_temp;
};

QTEST_GUILESS_MAIN(TestResearchDatabase)
#include "tst_researchdatabase.moc"
