// Matching every stored text: the hit rows equal those of loading each stored RTF into the
// search's scratch text and running Find on it, whatever wrote the rows and whenever.

#include "editor/ScratchText.h"
#include "search/Search.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/SearchIndex.h"
#include "support/ExclusiveLock.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDatabase.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <map>
#include <optional>

namespace {

QString rtf(const QString& body) {
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                          "{\\f1\\fnil\\fcharset204 Zanzibar Sans;}}\\viewkind4\\uc1\\pard\\f0\\fs20 ") +
           body + QStringLiteral("\\par\n}");
}

using Row = std::tuple<QString, QString, QString>; // NoteKeyValue, NodeKeyValue, Category

std::vector<Row> sorted(std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<Row> storedHits(const QString& path) {
    Database database(path, Database::OpenMode::ReadOnly);
    std::vector<Row> rows;
    for (const QStringList& r :
         database.Rows(QStringLiteral("SELECT NoteKeyValue, NodeKeyValue, Category FROM SearchNotes")))
        rows.emplace_back(r.value(0), r.value(1), r.value(2));
    return sorted(rows);
}

// The plain scan: every source (but the categories record) and every note loaded into the
// scratch text, one after another, and searched with Find.
std::vector<Row> scanned(const QString& path, const QString& text, int options) {
    Database database(path, Database::OpenMode::ReadOnly);
    ScratchText scratch;
    std::vector<Row> rows;
    for (const QStringList& r : database.Rows(
             QStringLiteral(
                 "SELECT NodeKeyValue, Category, WebSiteInfo FROM WebSites WHERE NodeKeyValue <> ?"),
             {QStringLiteral("Categories")})) {
        scratch.setTextRTF(r.value(2));
        if (scratch.Find(text, 0, options) != -1)
            rows.emplace_back(QStringLiteral("WebSite"), r.value(0), r.value(1));
    }
    for (const QStringList& r :
         database.Rows(QStringLiteral("SELECT NoteKeyValue, NodeKeyValue, Category, NoteInfo FROM Notes"))) {
        scratch.setTextRTF(r.value(3));
        if (scratch.Find(text, 0, options) != -1)
            rows.emplace_back(r.value(0), r.value(1), r.value(2));
    }
    return sorted(rows);
}

// What the window asks of the hit rows: the sources with hits, in all and by category, and
// which of some notes have hits.
struct Answers {
    std::optional<QSet<QString>> sites;
    std::vector<std::optional<QSet<QString>>> byCategory;
    QStringList notesWithHits;
    bool operator==(const Answers&) const = default;
};

Answers answersOf(ResearchDatabase& research, const QStringList& noteKeys) {
    Answers a{research.SitesWithSearchHits(), {}, {}};
    for (const char* category : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "x"})
        a.byCategory.push_back(research.SitesWithSearchHits(QString::fromLatin1(category)));
    for (const QString& key : noteKeys) {
        if (research.NoteHasSearchHits(key))
            a.notesWithHits << key;
    }
    return a;
}

} // namespace

class TestTextSearch : public QObject {
    Q_OBJECT

private:
    // Searches and answers the number of hit rows, or -1 when they differ from the plain scan's
    // (-2 when those left pending could not be written).
    static int hitsMatchingTheScan(ResearchDatabase& research, Prompts& prompts, TempDatabase& db,
                                   const QString& text) {
        SearchAllTexts(research, prompts, text, 0);
        if (!research.WritePendingSearchHits())
            return -2;
        const std::vector<Row> rows = storedHits(db.path());
        return rows == scanned(db.path(), text, 0) ? int(rows.size()) : -1;
    }

    // Sources and notes with decoys: words only in the font table, words across a paragraph
    // end, case variants, words inside longer words, Cyrillic case pairs, a source whose only
    // hit is in a note, a mark that folds to a letter, and category names in the categories record.
    void fillCatalog(TempDatabase& db) {
        db.addSite("K200001", "0", "Paragraphs", {}, rtf("Alpha beta\\par gamma delta"));
        db.addSite("K200002", "1", "Quick", {}, rtf("The Quick {\\b Fox} jumps"));
        db.addSite("K200003", "2", "Foxes", {}, rtf("foxes and firefox run"));
        db.addSite("K200004", "3", "Cyrillic", {}, rtf("{\\f1 \\u1046?\\u1059?\\u1050? \\'e6\\'f3\\'ea}"));
        db.addSite("K200005", "4", "Note only", {}, rtf("nothing to see"));
        db.addNote("K300001", "K200005", "4", "Fox note", rtf("a fox, in a note"));
        db.addNote("K300002", "K200002", "1", "Quick note", rtf("QUICK and quick"));
        db.addSite("K200006", "5", "Plain", {}, QStringLiteral("fox stored as plain text"));
        db.addSite("K200007", "6", "Accents", {}, rtf("Caf\\'e9 CAF\\'c9 na\\u239?ve"));
        db.addSite("K200008", "8", "Blanks", {}, rtf("two  blanks"));
        // A combining mark, no letter, whose case folding is a letter: "yak" stands as a word here.
        db.addSite("K200009", "7", "Mark", {}, rtf("lone yak\\u837?"));
        // A letter outside the basic plane whose case folding changes the low half of its pair.
        db.addSite("K200010", "8", "Deseret", {}, rtf("\\u-10239?\\u-9216?"));
    }

    // The catalog above and 2,100 notes "K400000" to "K402099" of "a fox": a search for "fox"
    // leaves its hit rows pending.
    void fillCatalogWithFoxNotes(TempDatabase& db) {
        fillCatalog(db);
        db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2099)"
                   " INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo)"
                   " SELECT printf('K4%05d', i), 'K200001', '0', 'Note', ? FROM n",
                   {rtf("a fox")});
    }

    // The number of segments of the notes' index.
    static int segments(const QString& path) {
        Database file(path, Database::OpenMode::ReadOnly);
        return file.Rows(QStringLiteral("SELECT count(DISTINCT segid) FROM SearchGramsNotes_idx"))
            .value(0)
            .value(0)
            .toInt();
    }

    // Installs what search keeps and derives every stale row, a write per batch of at most rows
    // rows, as in the background.
    static void deriveInBatches(Database& file, int rows) {
        {
            Transaction transaction(file);
            SearchIndex::Install(file);
            transaction.Commit();
        }
        for (;;) {
            const std::vector<SearchIndex::Pending> batch = SearchIndex::Take(file, rows, 64 << 20);
            if (batch.empty())
                return;
            std::vector<SearchIndex::Prepared> prepared;
            for (const SearchIndex::Pending& pending : batch)
                prepared.push_back(SearchIndex::Prepare(DeriveSearchText, pending));
            Transaction transaction(file);
            SearchIndex::Put(file, prepared);
            transaction.Commit();
        }
    }

    // Merge steps of two pages until none is wanted; answers their number.
    static int mergeSteps(Database& file, int most) {
        int steps = 0;
        while (steps < most) {
            Transaction transaction(file);
            const bool more = SearchIndex::Merge(file, 2);
            transaction.Commit();
            ++steps;
            if (!more)
                break;
        }
        return steps;
    }

private slots:
    void matchesTheScan_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("rows");
        QTest::newRow("any case") << "fox" << 0 << 4;
        QTest::newRow("whole word") << "fox" << 2 << 3;
        QTest::newRow("whole word before a mark") << "yak" << 2 << 1;
        QTest::newRow("match case") << "Fox" << 4 << 1;
        QTest::newRow("match case, whole word") << "quick" << 6 << 1;
        QTest::newRow("across a paragraph end") << "beta gamma" << 0 << 0;
        QTest::newRow("phrase") << "the quick" << 0 << 1;
        QTest::newRow("phrase, whole words") << "the quick" << 2 << 1;
        QTest::newRow("phrase ending inside a word") << "the quic" << 2 << 0;
        QTest::newRow("phrase starting inside a word") << "he quick" << 2 << 0;
        QTest::newRow("words and a comma, whole words") << "fox, in" << 2 << 1;
        QTest::newRow("words and a comma, inside a word") << "ox, in" << 2 << 0;
        QTest::newRow("cyrillic, any case") << QStringLiteral("Жук") << 0 << 1;
        QTest::newRow("cyrillic, match case") << QStringLiteral("Жук") << 4 << 0;
        QTest::newRow("accented, any case") << QStringLiteral("café") << 0 << 1;
        QTest::newRow("accented, match case") << QStringLiteral("CAFÉ") << 4 << 1;
        QTest::newRow("accented, other case") << QStringLiteral("cafÉ") << 4 << 0;
        QTest::newRow("font table only") << "Zanzibar" << 0 << 0;
        QTest::newRow("markup only") << "fonttbl" << 0 << 0;
        QTest::newRow("category names only") << "Search Engines" << 0 << 0;
        QTest::newRow("two characters") << "ox" << 0 << 4;
        QTest::newRow("blanks as blanks") << "  " << 0 << 1;
        QTest::newRow("one blank") << " " << 0 << 11;
        QTest::newRow("half of a pair, match case") << QString(QChar(0xDC00)) << 4 << 1;
    }

    void matchesTheScan() {
        QFETCH(QString, text);
        QFETCH(int, options);
        QFETCH(int, rows);
        TempDatabase db;
        fillCatalog(db);
        db.addHit("K999999", "K999998", "7"); // last search's row: must go
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);

        const SearchHits hits = SearchAllTexts(research, prompts, text, options);
        QVERIFY(!hits.stopped);
        const std::vector<Row> expected = scanned(db.path(), text, options);
        QCOMPARE(int(expected.size()), rows);
        QCOMPARE(storedHits(db.path()), expected);
        QCOMPARE(hits.rows, rows);
        for (int c = 0; c < 9; ++c) {
            const bool held = std::any_of(expected.begin(), expected.end(),
                                          [c](const Row& r) { return std::get<2>(r) == QString::number(c); });
            QCOMPARE(hits.categories[std::size_t(c)], held);
        }
        QVERIFY(prompts.boxes().isEmpty());
    }

    // A note hit carries the note's key and its source's key; the source's own row is separate.
    void hitRowsNameSourceAndNote() {
        TempDatabase db;
        fillCatalog(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        SearchAllTexts(research, prompts, QStringLiteral("quick"), 0);
        const std::vector<Row> expected{{"K300002", "K200002", "1"}, {"WebSite", "K200002", "1"}};
        QCOMPARE(storedHits(db.path()), expected);
    }

    // Texts changed by the program, by another tool through plain SQL, rows added and removed
    // behind the program's back, and a file made before the search kept anything: each search
    // sees the texts as they are now.
    void followsEveryWrite() {
        TempDatabase db;
        fillCatalog(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        auto rowsFor = [&](const QString& text) { return hitsMatchingTheScan(research, prompts, db, text); };
        QCOMPARE(rowsFor("fox"), 4);

        db.execute("UPDATE WebSites SET WebSiteInfo = ? WHERE NodeKeyValue = 'K200002'",
                   {rtf("zebra crossing")});
        db.execute("UPDATE Notes SET NoteInfo = ? WHERE NoteKeyValue = 'K300001'", {rtf("an okapi")});
        db.execute("DELETE FROM WebSites WHERE NodeKeyValue = 'K200003'");
        db.addNote("K300003", "K200001", "0", "New", rtf("a new fox"));
        db.execute("UPDATE Notes SET NoteKeyValue = 'K300009' WHERE NoteKeyValue = 'K300002'");
        QCOMPARE(rowsFor("fox"), 2);
        QCOMPARE(rowsFor("zebra"), 1);
        QCOMPARE(rowsFor("okapi"), 1);
        QCOMPARE(rowsFor("quick and"), 1);

        // The program's own save, through the current result set.
        QVERIFY(research.FindSiteByKey("K200006"));
        research.SitesRecordset().Edit();
        research.SitesRecordset().SetField("WebSiteInfo", rtf("a gnu"));
        research.SitesRecordset().Update();
        QCOMPARE(rowsFor("gnu"), 1);
        QCOMPARE(rowsFor("fox"), 1);

        // A file whose derived texts and triggers another tool removed.
        for (const char* table : {"WebSites", "Notes"}) {
            for (const char* trigger : {"Insert", "Update", "Delete"})
                db.execute(QStringLiteral("DROP TRIGGER SearchRows%1%2").arg(table, trigger));
            db.execute(QStringLiteral("DROP TABLE SearchRows%1").arg(table));
            db.execute(QStringLiteral("DROP TABLE SearchGrams%1").arg(table));
        }
        db.execute("UPDATE WebSites SET WebSiteInfo = ? WHERE NodeKeyValue = 'K200008'", {rtf("one fox")});
        QCOMPARE(rowsFor("fox"), 2);
        Database check(db.path(), Database::OpenMode::ReadOnly);
        QVERIFY(SearchIndex::IsInstalled(check));
        QCOMPARE(SearchIndex::StaleCount(check), 0);
        QVERIFY(prompts.boxes().isEmpty());
    }

    // An index that cannot be trusted, or what an earlier version kept instead, is built again
    // from the texts before a search uses it; the results never change.
    void untrustedIndexIsBuiltAgain_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::newRow("an earlier version's tables and triggers")
            << QStringList{"DROP TABLE SearchGramsWebSites", "DROP TRIGGER SearchRowsWebSitesUpdate",
                           "CREATE TABLE SearchTextWebSites (Key TEXT, Folded BLOB)",
                           "CREATE TRIGGER SearchTextWebSitesUpdate AFTER UPDATE ON WebSites BEGIN"
                           " UPDATE SearchTextWebSites SET Folded = NULL WHERE Key = new.NodeKeyValue; END"}
            << "SELECT count(*) FROM sqlite_master WHERE name LIKE 'SearchText%'"
            << "0";
        QTest::newRow("more documents let go than live")
            << QStringList{"UPDATE SearchState SET Value = 100000 WHERE Name = 'NotesDocs'"}
            << "SELECT Value FROM SearchState WHERE Name = 'NotesDocs'"
            << "2";
        QTest::newRow("rows laid out by another version")
            << QStringList{"DROP TRIGGER SearchRowsWebSitesUpdate", "DROP TABLE SearchRowsWebSites",
                           "CREATE TABLE SearchRowsWebSites (Key TEXT NOT NULL UNIQUE, Stale INTEGER NOT NULL"
                           " DEFAULT 1, Doc INTEGER, Exact INTEGER NOT NULL DEFAULT 0, Folded BLOB)",
                           "UPDATE SearchState SET Value = 1 WHERE Name = 'GramsVersion'"}
            << "SELECT count(*) FROM pragma_table_info('SearchRowsWebSites') WHERE name = 'Gen'"
            << "1";
        QTest::newRow("pieces cut by another version")
            << QStringList{"UPDATE SearchState SET Value = 0 WHERE Name = 'GramsVersion'"}
            << "SELECT Value FROM SearchState WHERE Name = 'GramsVersion'"
            << "6";
    }

    void untrustedIndexIsBuiltAgain() {
        QFETCH(QStringList, setup);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        TempDatabase db;
        fillCatalog(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 4);
        for (const QString& statement : setup)
            db.execute(statement);
        db.execute("UPDATE WebSites SET WebSiteInfo = ? WHERE NodeKeyValue = 'K200002'", {rtf("a gnu")});
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 3);
        QVERIFY2(prompts.boxes().isEmpty(), qPrintable(prompts.texts().join('\n')));
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "gnu"), 1);
        Database file(db.path(), Database::OpenMode::ReadOnly);
        QCOMPARE(file.Rows(check).value(0).value(0), expected);
        QVERIFY(prompts.boxes().isEmpty());
    }

    // What the program writes through its result sets, a save or a new row, is derived in the
    // same transaction: the next search has nothing left to derive and finds the new words, not
    // the old. Should deriving fail, the write stands and the row is derived at the search.
    void programWritesAreDerivedAsWritten() {
        TempDatabase db;
        fillCatalog(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.SetSearchDeriver(DeriveSearchText);
        research.OpenResearchDatabase(db.path());
        auto staleRows = [&db] {
            Database check(db.path(), Database::OpenMode::ReadOnly);
            return SearchIndex::StaleCount(check);
        };
        SearchAllTexts(research, prompts, "fox", 0);
        QCOMPARE(staleRows(), 0);

        QVERIFY(research.FindNoteByKey("K300001"));
        Recordset* notes = &research.NotesRecordset();
        notes->Edit();
        notes->SetField("NoteInfo", rtf("a yak"));
        notes->Update();
        notes->AddNew();
        notes->SetField("NoteKeyValue", "K300005");
        notes->SetField("NodeKeyValue", "K200001");
        notes->SetField("Category", "0");
        notes->SetField("NoteInfo", rtf("an emu"));
        notes->Update();
        QCOMPARE(staleRows(), 0);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "emu"), 1);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "yak"), 2);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 3);

        db.execute("CREATE TRIGGER Refuse BEFORE UPDATE ON SearchRowsNotes WHEN new.Stale = 0"
                   " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY(research.FindNoteByKey("K300005"));
        notes = &research.NotesRecordset(); // each query makes a new set
        notes->Edit();
        notes->SetField("NoteInfo", rtf("a gnu"));
        notes->Update();
        QCOMPARE(notes->editMode(), Recordset::EditMode::None);
        QCOMPARE(staleRows(), 1);
        db.execute("DROP TRIGGER Refuse");
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "gnu"), 1);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "emu"), 0);
        QVERIFY(prompts.boxes().isEmpty());
    }

    // Rows confirmed in batches report their progress, counting up to the number of candidates.
    void confirmingManyRowsReportsProgress() {
        TempDatabase db;
        db.addSite("K200001", "0", "Site", {}, rtf("a site"));
        // Every note holds each piece of the search text, and its two words' ends around a blank;
        // every other one holds the text itself.
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)"
            " INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo)"
            " SELECT printf('K3%05d', i), 'K200001', '0', 'Note', CASE WHEN i % 2 THEN ? ELSE ? END FROM n",
            {rtf("the quick fox"), rtf("a thick foxglove, quick")});
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        SearchAllTexts(research, prompts, "fox", 0); // every text derived: only confirming is left
        QList<QPair<int, int>> reports;
        const SearchHits hits =
            SearchAllTexts(research, prompts, "quick fox", 0, {{}, [&](int done, int total) {
                                                                   reports.append({done, total});
                                                               }});
        QCOMPARE(hits.rows, 2500);
        QVERIFY(reports.size() >= 3);
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i].first > reports[i - 1].first);
        QCOMPARE(reports.last(), qMakePair(5000, 5000));
    }

    // Thousands of hits, decided by the index alone and confirmed from the plain texts, among
    // rows whose plain text is not kept, notes of other categories than their source's and rows
    // without a key: left to be written, they answer every question as the written rows do, and
    // the written rows are the scan's.
    void manyHitsMatchTheScan() {
        TempDatabase db;
        fillCatalog(db);
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4399)"
            " INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo)"
            " SELECT CASE WHEN i = 6 THEN '' ELSE printf('K4%05d', i) END, printf('K2%05d', 1 + i % 9),"
            " '' || i % 9, 'Note', CASE i % 4 WHEN 0 THEN ?1 WHEN 1 THEN ?2 WHEN 2 THEN ?3 ELSE ?4 END FROM "
            "n",
            {rtf("the quick fox"), rtf("a Quick flame, a red fox"), rtf("firefox, Quick Fox \\u-10240?"),
             rtf("nothing")});
        db.execute("UPDATE WebSites SET WebSiteInfo = ? WHERE NodeKeyValue = 'Categories'", {rtf("fox")});
        // Rows numbered far apart (the sources) and closely (the notes).
        db.execute("INSERT INTO WebSites (rowid, NodeKeyValue, Category, WebSiteTitle, WebSiteInfo)"
                   " VALUES (9000000000000000000, 'K299999', '3', 'Far', ?)",
                   {rtf("The Quick fox")});
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        QStringList noteKeys{"WebSite", "", "K9"};
        for (int i = 0; i < 4400; i += 7)
            noteKeys << QStringLiteral("K4%1").arg(i, 5, 10, QChar(u'0'));
        const std::pair<const char*, int> queries[] = {
            {"fox", 0}, {"fox", 2}, {"quick fox", 0}, {"Quick", 4}};
        for (const auto& [text, options] : queries) {
            const SearchHits hits = SearchAllTexts(research, prompts, text, options);
            QVERIFY2(research.HasPendingSearchHits(), text);
            const Answers pending = answersOf(research, noteKeys);
            QVERIFY(research.WritePendingSearchHits());
            QVERIFY(!research.HasPendingSearchHits());
            QVERIFY2(answersOf(research, noteKeys) == pending, text);
            const std::vector<Row> rows = storedHits(db.path());
            std::array<bool, 9> hitCategories{};
            for (const Row& row : rows)
                hitCategories[std::size_t(std::get<2>(row).toInt())] = true;
            QVERIFY2(hits.categories == hitCategories, text);
            // Counted until every category had a hit.
            const bool everyCategory = std::ranges::all_of(hitCategories, [](bool hit) { return hit; });
            QVERIFY2(everyCategory ? hits.rows > 0 && std::size_t(hits.rows) < rows.size()
                                   : std::size_t(hits.rows) == rows.size(),
                     text);
            QVERIFY2(rows.size() > 1000, text);
            // A note without a key is no hit.
            std::vector<Row> expected = scanned(db.path(), text, options);
            std::erase_if(expected, [](const Row& row) { return std::get<0>(row).isEmpty(); });
            QVERIFY2(rows == expected, text);
        }
        QVERIFY(prompts.boxes().isEmpty());
    }

    // Hit rows left to be written: a locked file keeps them pending after its message, and they
    // are written before a row the search found is deleted or the hit table is read.
    void pendingHitsAreWrittenBeforeAnythingElse() {
        TempDatabase db;
        fillCatalogWithFoxNotes(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        SearchAllTexts(research, prompts, "fox", 0);
        QVERIFY(research.HasPendingSearchHits());
        {
            const ExclusiveLock locked(db.path());
            QVERIFY(!research.WritePendingSearchHits());
        }
        QCOMPARE(prompts.texts(), QStringList{"database is locked ... The search could not be completed."});
        QVERIFY(research.HasPendingSearchHits());
        QVERIFY(research.NoteHasSearchHits("K400010"));
        // The deleted note keeps the hit row the search found for it.
        research.RowForWrite(ResearchDatabase::Table::Notes, "K400010").Delete();
        QVERIFY(!research.HasPendingSearchHits());
        QCOMPARE(storedHits(db.path()).size(), scanned(db.path(), "fox", 0).size() + 1);
        QVERIFY(research.FindSearchNotesByNote("K400010"));
        // A new search replaces hits still pending; reading the table writes them.
        SearchAllTexts(research, prompts, "a fox", 0);
        QVERIFY(research.HasPendingSearchHits());
        QVERIFY(research.OpenAllSearchNotes());
        QVERIFY(!research.HasPendingSearchHits());
        QVERIFY(storedHits(db.path()) == scanned(db.path(), "a fox", 0));
        // Written on another thread: answered from the rows found meanwhile; a writing that
        // failed (the file was locked) is done again when it is ended, without a message; a
        // new search breaks off the writing of the rows it replaces.
        SearchAllTexts(research, prompts, "fox", 0);
        research.StartWritingPendingSearchHits();
        QVERIFY(research.NoteHasSearchHits("K400011"));
        QVERIFY(research.WritePendingSearchHits());
        QVERIFY(!research.HasPendingSearchHits());
        QVERIFY(storedHits(db.path()) == scanned(db.path(), "fox", 0));
        // Waited for by whatever uses the connection directly, and then written once only.
        SearchAllTexts(research, prompts, "a fox", 0);
        research.StartWritingPendingSearchHits();
        QVERIFY(research.database());
        QVERIFY(!research.WritingSearchHits());
        QVERIFY(!research.HasPendingSearchHits());
        QVERIFY(storedHits(db.path()) == scanned(db.path(), "a fox", 0));
        SearchAllTexts(research, prompts, "a fox", 0);
        {
            const ExclusiveLock locked(db.path());
            research.StartWritingPendingSearchHits();
            QTRY_VERIFY_WITH_TIMEOUT(!research.WritingSearchHits(), 10000);
            QVERIFY(research.HasPendingSearchHits());
        }
        QVERIFY(research.WritePendingSearchHits());
        QVERIFY(storedHits(db.path()) == scanned(db.path(), "a fox", 0));
        SearchAllTexts(research, prompts, "fox", 0);
        research.StartWritingPendingSearchHits();
        SearchAllTexts(research, prompts, "a fox", 0);
        QVERIFY(research.WritePendingSearchHits());
        QVERIFY(storedHits(db.path()) == scanned(db.path(), "a fox", 0));
        // A search of few hits after one of thousands leaves them pending too: taking the
        // thousands away takes longer than finding them. The next one writes at once.
        const QStringList noteKeys{"WebSite", "K300001", "K300002", "K400010", "K400011"};
        for (const bool pending : {true, false}) {
            SearchAllTexts(research, prompts, "quick", 0);
            QCOMPARE(research.HasPendingSearchHits(), pending);
            const Answers answers = answersOf(research, noteKeys);
            QVERIFY(research.WritePendingSearchHits());
            QVERIFY(answersOf(research, noteKeys) == answers);
            QVERIFY(storedHits(db.path()) == scanned(db.path(), "quick", 0));
        }
        QCOMPARE(prompts.texts().size(), 1);
    }

    // Hit rows written through another connection are the program's own commit: the next search
    // need not check what search keeps against the texts. Any other program's commit since the
    // last check, before that writing or after it, makes it check. A change the checks find
    // that no program of ours makes (a search row deleted by this connection) tells whether
    // they ran.
    void hitsWrittenElsewhereAreNoOtherProgramsWrite_data() {
        // 0 none, 1 before the writing starts, 2 after it, 3 one of the program's own after it
        QTest::addColumn<int>("otherCommit");
        QTest::addColumn<bool>("checked");
        QTest::newRow("only the program's own") << 0 << false;
        QTest::newRow("the program's own after") << 3 << false;
        QTest::newRow("another program's before") << 1 << true;
        QTest::newRow("another program's after") << 2 << true;
    }
    void hitsWrittenElsewhereAreNoOtherProgramsWrite() {
        QFETCH(int, otherCommit);
        QFETCH(bool, checked);
        TempDatabase db;
        fillCatalogWithFoxNotes(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        SearchAllTexts(research, prompts, "fox", 0);
        QVERIFY(research.HasPendingSearchHits());
        Database& own = *research.database();
        own.Execute("DELETE FROM SearchRowsNotes WHERE Id = (SELECT max(Id) FROM SearchRowsNotes)");
        const auto otherProgram = [&] { db.execute("CREATE TABLE Other (x)"); };
        if (otherCommit == 1)
            otherProgram();
        research.StartWritingPendingSearchHits();
        QVERIFY(research.WritePendingSearchHits());
        QVERIFY(storedHits(db.path()) == scanned(db.path(), "fox", 0));
        if (otherCommit == 2)
            otherProgram();
        if (otherCommit == 3)
            own.Execute("CREATE TABLE Mine (x)");
        Transaction transaction(own);
        QCOMPARE(!SearchIndex::Repair(own).isEmpty(), checked);
        transaction.Commit();
        QVERIFY(prompts.texts().isEmpty());
    }

    // A step of merging made on another connection is the program's own write: the checks are
    // not made again for it (a row deleted here behind the triggers' back shows whether they are),
    // also when a search comes before it is told of, but they are for another program's commit.
    void mergeStepsAreTheProgramsOwnWrites() {
        TempDatabase db;
        fillCatalogWithFoxNotes(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        SearchAllTexts(research, prompts, "fox", 0);
        QVERIFY(research.WritePendingSearchHits());
        Database& own = *research.database();
        QVERIFY(SearchIndex::MergeWanted(own));
        const auto rows = [&own] {
            return own.Rows("SELECT count(*) FROM SearchRowsNotes").value(0).value(0);
        };
        own.Execute("DELETE FROM SearchRowsNotes WHERE Id = (SELECT max(Id) FROM SearchRowsNotes)");
        const QString fewer = rows();
        research.StartMergingSearchIndex(2);
        QCOMPARE(research.EndMergingSearchIndex(), std::optional<bool>(true));
        research.StartMergingSearchIndex(2);
        // Committed, not yet told of: the search tells of it first.
        while (research.MergingSearchIndex())
            QThread::msleep(1);
        SearchAllTexts(research, prompts, "quick", 0);
        QCOMPARE(rows(), fewer);
        research.StartMergingSearchIndex(2);
        QVERIFY(research.EndMergingSearchIndex().has_value());
        db.execute("CREATE TABLE Other (x)");
        Transaction transaction(own);
        QVERIFY(!SearchIndex::Repair(own).isEmpty());
        transaction.Commit();
        QVERIFY(rows() != fewer);
        QVERIFY(prompts.texts().isEmpty());
    }

    // The hit rows of a search, pending, being written on another thread or written, against a
    // model, through a random mix of what the window does meanwhile: searches, the writing
    // started and ended, notes edited and deleted by key, the connection used directly, another
    // program's commits, the catalog closed and opened again. Whatever state they are in, every
    // note's answer is the one the last search found, and once written the table holds exactly
    // those rows.
    void pendingHitsFollowAModel() {
        const QStringList texts{"a fox", "the quick fox", "nothing", "quick and fox"};
        const QStringList queries{"fox", "a fox", "quick", "nothing", "zebra"};
        constexpr int kNotes = 3000;
        TempDatabase db;
        db.addSite("K200001", "0", "Site", {}, rtf("a site"));
        db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)"
                   " INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo)"
                   " SELECT printf('K4%05d', i), 'K200001', '0', 'Note',"
                   " CASE i % 4 WHEN 0 THEN ?1 WHEN 1 THEN ?2 WHEN 2 THEN ?3 ELSE ?4 END FROM n",
                   {rtf(texts[0]), rtf(texts[1]), rtf(texts[2]), rtf(texts[3])});
        db.execute("CREATE TABLE Other (x)");
        const auto key = [](int i) { return QStringLiteral("K4%1").arg(i, 5, 10, QChar(u'0')); };
        // The model: each note's text (gone when deleted), and the notes the last search found.
        std::map<QString, QString> notes;
        for (int i = 0; i < kNotes; ++i)
            notes[key(i)] = texts[i % 4];
        std::optional<QSet<QString>> found;
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const auto storedNotes = [&] {
            QSet<QString> keys;
            for (const Row& row : storedHits(db.path()))
                keys.insert(std::get<0>(row));
            return keys;
        };
        int searches = 0;
        for (int step = 0; step < 300; ++step) {
            const QString what = QStringLiteral("seed %1, step %2").arg(seed).arg(step);
            const QString some = key(int(random.bounded(kNotes)));
            switch (random.bounded(9)) {
            case 0:
            case 1: {
                const QString query = queries[int(random.bounded(queries.size()))];
                SearchAllTexts(research, prompts, query, 0);
                found.emplace();
                for (const auto& [noteKey, text] : notes) {
                    if (text.contains(query))
                        found->insert(noteKey);
                }
                ++searches;
                break;
            }
            case 2:
                research.StartWritingPendingSearchHits();
                break;
            case 3:
                QVERIFY2(research.WritePendingSearchHits(), qPrintable(what));
                QVERIFY2(!research.HasPendingSearchHits(), qPrintable(what));
                break;
            case 4:
                if (notes.count(some) != 0) {
                    research.RowForWrite(ResearchDatabase::Table::Notes, some).Delete();
                    notes.erase(some);
                }
                break;
            case 5:
                if (notes.count(some) != 0) {
                    const QString text = texts[int(random.bounded(texts.size()))];
                    research.WriteFields(ResearchDatabase::Table::Notes, some, {{"NoteInfo", rtf(text)}});
                    notes[some] = text;
                }
                break;
            case 6:
                QVERIFY2(research.database() != nullptr, qPrintable(what));
                break;
            case 7:
                db.execute("INSERT INTO Other VALUES (1)");
                break;
            default:
                research.CloseDatabase();
                QVERIFY2(!research.HasPendingSearchHits(), qPrintable(what));
                QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
                break;
            }
            if (!found)
                continue;
            for (int k = 0; k < 4; ++k) {
                const QString asked = key(int(random.bounded(kNotes)));
                QVERIFY2(research.NoteHasSearchHits(asked) == found->contains(asked),
                         qPrintable(what + QStringLiteral(", note ") + asked));
            }
            if (!research.HasPendingSearchHits() && !research.WritingSearchHits())
                QVERIFY2(storedNotes() == *found, qPrintable(what));
        }
        QVERIFY(research.WritePendingSearchHits());
        QVERIFY(storedNotes() == *found);
        QVERIFY(searches > 0);
        QVERIFY2(prompts.texts().isEmpty(), qPrintable(prompts.texts().join(u'\n')));
    }

    // Random texts of words made of a few letters in both cases, accented, Cyrillic and
    // Deseret letters, the two letters that fold into ASCII, digits, apostrophes and marks,
    // searched for pieces of themselves and near-misses with every option: the hit rows are
    // always the plain scan's.
    void randomTextsMatchTheScan() {
        const QStringList letters{"a",
                                  "b",
                                  "A",
                                  "B",
                                  "\\'e9",
                                  "\\'c9",
                                  "\\u1046?",
                                  "\\u1078?",
                                  "1",
                                  "'",
                                  " ",
                                  " ",
                                  "\\u837?",
                                  "\\u-10239?\\u-9216?",
                                  "\\u-10199?\\u-9176?",
                                  "\\u8490?",
                                  "\\u383?",
                                  "s"};
        const QStringList shown{"a",
                                "b",
                                "A",
                                "B",
                                QStringLiteral("é"),
                                QStringLiteral("É"),
                                QStringLiteral("Ж"),
                                QStringLiteral("ж"),
                                "1",
                                "'",
                                " ",
                                " ",
                                QString(QChar(0x345)),
                                QString::fromUcs4(U"\U00010401"),
                                QString::fromUcs4(U"\U00010429"),
                                QString(QChar(0x212A)),
                                QString(QChar(0x17F)),
                                "s"};
        QRandomGenerator random(20261213);
        TempDatabase db;
        QStringList queries;
        for (int row = 0; row < 48; ++row) {
            QString body;
            QString plain;
            const int length = 1 + random.bounded(24);
            for (int i = 0; i < length; ++i) {
                const int at = random.bounded(int(letters.size()));
                body += letters[at];
                plain += shown[at];
            }
            const QString key = QStringLiteral("K2%1").arg(row, 5, 10, QChar(u'0'));
            if (row % 3 == 0)
                db.addSite(key, QString::number(row % 9), "Site", {}, rtf(body));
            else
                db.addNote(QStringLiteral("K3%1").arg(row, 5, 10, QChar(u'0')), "K200000", "0", "Note",
                           rtf(body));
            const int from = random.bounded(int(plain.size()));
            queries << plain.mid(from, 1 + random.bounded(6));
        }
        queries << "ab"
                << "AB"
                << "a'b" << QStringLiteral("ÉA") << "k"
                << "K" << QString(QChar(0x212A)) << "as b"
                << "S'A"
                << "b1a b";
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        for (const QString& query : queries) {
            if (query.trimmed().isEmpty())
                continue;
            for (const int options : {0, 2, 4, 6}) {
                SearchAllTexts(research, prompts, query, options);
                QVERIFY2(storedHits(db.path()) == scanned(db.path(), query, options),
                         qPrintable(QStringLiteral("%1 with options %2").arg(query).arg(options)));
            }
        }
        QVERIFY(prompts.boxes().isEmpty());
    }

    // A text derived in steps is written only if the row still holds that text: one written
    // again meanwhile stays stale and is derived anew, with its new words.
    void derivedInStepsKeepsOnlyCurrentTexts() {
        TempDatabase db;
        fillCatalog(db);
        Database file(db.path(), Database::OpenMode::ReadWrite);
        {
            Transaction transaction(file);
            SearchIndex::Install(file);
            transaction.Commit();
        }
        const std::vector<SearchIndex::Pending> batch = SearchIndex::Take(file, 1000, 1 << 20);
        QCOMPARE(int(batch.size()), SearchIndex::StaleCount(file));
        std::vector<SearchIndex::Prepared> prepared;
        for (const SearchIndex::Pending& pending : batch)
            prepared.push_back(SearchIndex::Prepare(DeriveSearchText, pending));
        db.execute("UPDATE Notes SET NoteInfo = ? WHERE NoteKeyValue = 'K300001'", {rtf("an okapi")});
        db.execute("DELETE FROM WebSites WHERE NodeKeyValue = 'K200003'");
        {
            Transaction transaction(file);
            SearchIndex::Put(file, prepared);
            transaction.Commit();
        }
        QCOMPARE(SearchIndex::StaleCount(file), 1);
        QCOMPARE(SearchIndex::Take(file, 10, 1 << 20).at(0).stored, rtf("an okapi"));
        file.Close();
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "okapi"), 1);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 2);
    }

    // Derived a batch per write, the index is left in many segments. Merged in steps, with the
    // file closed and opened again halfway, it ends in one and answers as the scan does. A few
    // edits later no merge is wanted: only once as many texts were added again.
    void indexIsMergedInSteps() {
        TempDatabase db;
        fillCatalogWithFoxNotes(db);
        {
            Database file(db.path(), Database::OpenMode::ReadWrite);
            deriveInBatches(file, 100);
        }
        const int built = segments(db.path());
        QVERIFY2(built > 3, qPrintable(QString::number(built)));
        int steps = 0;
        {
            Database file(db.path(), Database::OpenMode::ReadWrite);
            QVERIFY(SearchIndex::MergeWanted(file));
            steps += mergeSteps(file, 2);
        }
        QVERIFY(segments(db.path()) > 1); // left halfway
        {
            Database file(db.path(), Database::OpenMode::ReadWrite);
            QVERIFY(SearchIndex::MergeWanted(file));
            steps += mergeSteps(file, 1000);
        }
        QCOMPARE(segments(db.path()), 1);
        QVERIFY2(steps > 2, qPrintable(QString::number(steps)));
        {
            Database file(db.path(), Database::OpenMode::ReadWrite);
            QVERIFY(!SearchIndex::MergeWanted(file));
            db.execute("UPDATE Notes SET NoteInfo = ? WHERE NoteKeyValue < 'K400010'", {rtf("a red fox")});
            deriveInBatches(file, 100);
            QVERIFY(!SearchIndex::MergeWanted(file));
            Transaction transaction(file);
            QVERIFY(!SearchIndex::Merge(file, 2));
            transaction.Commit();
        }
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        QVERIFY(hitsMatchingTheScan(research, prompts, db, "fox") > 2000);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "red fox"), 12);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "Quick"), 1);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "okapi"), 0);
    }

    // Texts written while a merge of few segments is under way make small segments of their own,
    // which a step may take first: the merge still goes on to its end.
    void mergeGoesOnPastNewWrites() {
        TempDatabase db;
        fillCatalogWithFoxNotes(db);
        Database file(db.path(), Database::OpenMode::ReadWrite);
        deriveInBatches(file, 1100);
        QVERIFY(segments(db.path()) <= 3);
        QVERIFY(mergeSteps(file, 1) == 1);
        for (const char* key : {"K400001", "K400002", "K400003"}) {
            db.execute("UPDATE Notes SET NoteInfo = ? WHERE NoteKeyValue = ?", {rtf("an okapi"), key});
            deriveInBatches(file, 1);
        }
        mergeSteps(file, 1000);
        QVERIFY(!SearchIndex::MergeWanted(file));
        QVERIFY2(segments(db.path()) <= 2, qPrintable(QString::number(segments(db.path()))));
    }

    // A file whose sources table has no unique key may hold two rows with one key: both are
    // searched, as the plain scan searches them.
    void rowsSharingAKey() {
        TempDatabase db;
        fillCatalog(db);
        db.execute("CREATE TABLE Loose AS SELECT * FROM WebSites");
        db.execute("DROP TABLE WebSites");
        db.execute("ALTER TABLE Loose RENAME TO WebSites");
        db.execute("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, WebSiteInfo)"
                   " SELECT NodeKeyValue, '5', 'Twin', ? FROM WebSites WHERE NodeKeyValue = 'K200003'",
                   {rtf("a twin fox")});
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 5);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "twin"), 1);
        QVERIFY2(prompts.boxes().isEmpty(), qPrintable(prompts.texts().join('\n')));
    }

    // What search keeps, damaged by another program: the next search finds it, makes it again
    // from the texts and answers as the plain scan does; the comparison names what was wrong.
    void damagedSearchTablesAreMadeAgain_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::newRow("a row deleted")
            << "DELETE FROM SearchRowsWebSites WHERE Id = (SELECT rowid FROM WebSites"
               " WHERE NodeKeyValue = 'K200003')"
            << "texts have no row";
        QTest::newRow("a plain text replaced")
            << "UPDATE SearchRowsNotes SET Plain = (SELECT Plain FROM SearchRowsNotes WHERE Id ="
               " (SELECT rowid FROM Notes WHERE NoteKeyValue = 'K300002'))"
               " WHERE Id = (SELECT rowid FROM Notes WHERE NoteKeyValue = 'K300001')"
            << "plain texts differ";
        QTest::newRow("a plain text damaged") << "UPDATE SearchRowsNotes SET Plain = X'0100000000'"
                                              << "plain texts differ";
        QTest::newRow("the index emptied") << "INSERT INTO SearchGramsWebSites (SearchGramsWebSites)"
                                              " VALUES ('delete-all')"
                                           << "the index holds 0 documents";
        QTest::newRow("a word deleted") << "DELETE FROM SearchGramsWebSitesWords WHERE Word = 'xfoxes'"
                                        << "words of the texts are missing";
        QTest::newRow("the words emptied") << "DELETE FROM SearchGramsNotesWords"
                                           << "the index holds 4 words of 0";
    }

    void damagedSearchTablesAreMadeAgain() {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        TempDatabase db;
        fillCatalog(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 4);
        {
            Database file(db.path(), Database::OpenMode::ReadOnly);
            QCOMPARE(SearchIndex::Compare(file, DeriveSearchText), QStringList());
        }
        db.execute(damage);
        {
            Database file(db.path(), Database::OpenMode::ReadOnly);
            const QStringList differences = SearchIndex::Compare(file, DeriveSearchText);
            QVERIFY2(differences.join('\n').contains(named), qPrintable(differences.join('\n')));
        }
        for (const char* text : {"fox", "foxes", "oxes", "quick", "a fox"})
            QVERIFY2(hitsMatchingTheScan(research, prompts, db, text) >= 0, text);
        QVERIFY(prompts.boxes().isEmpty());
    }

    // One damaged page of the index, the texts intact: the search drops what it keeps, makes it
    // again and answers. The damaged page is found by the index's own root page.
    void damagedIndexPageIsMadeAgain() {
        TempDatabase db;
        fillCatalog(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 4);
        qint64 pageSize = 0;
        qint64 root = 0;
        {
            Database file(db.path(), Database::OpenMode::ReadOnly);
            pageSize = file.Rows("PRAGMA page_size").value(0).value(0).toLongLong();
            root = file.Rows("SELECT rootpage FROM sqlite_master WHERE name = 'SearchGramsNotes_data'")
                       .value(0)
                       .value(0)
                       .toLongLong();
        }
        QVERIFY(root > 1);
        research.CloseDatabase();
        {
            QFile file(db.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek((root - 1) * pageSize));
            QVERIFY(file.write(QByteArray(int(pageSize), char(0x5a))) == pageSize);
        }
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "fox"), 4);

        QCOMPARE(hitsMatchingTheScan(research, prompts, db, "quick"), 2);
        QVERIFY2(prompts.boxes().isEmpty(), qPrintable(prompts.texts().join('\n')));
        Database file(db.path(), Database::OpenMode::ReadOnly);
        QCOMPARE(file.Rows("PRAGMA quick_check").value(0).value(0), QStringLiteral("ok"));
    }

    // The hit rows' look-up indexes are taken off while a search writes the rows: after each
    // search they are back as the file was made with them, also in a file made without one, and
    // an index of one of their names made otherwise is left as it was.
    void hitIndexesAreThereAfterEverySearch() {
        TempDatabase db;
        db.addSite("K200001", "3", "One", {}, rtf("a fox"));
        db.addNote("K300001", "K200001", "3", "Note", rtf("two foxes"));
        db.execute("DROP INDEX SearchNotesByNote");
        db.execute("DROP INDEX SearchNotesBySite");
        const QString othersIndex =
            QStringLiteral("CREATE INDEX SearchNotesBySite ON SearchNotes (NodeKeyValue, Category)");
        db.execute(othersIndex);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        for (const char* text : {"fox", "a fox", "nothing"}) {
            const SearchHits hits = SearchAllTexts(research, prompts, text, 0);
            QVERIFY(!hits.stopped);
            Database file(db.path(), Database::OpenMode::ReadOnly);
            const QList<QStringList> indexes = file.Rows(
                "SELECT name, sql FROM sqlite_master WHERE tbl_name = 'SearchNotes' AND type = 'index'"
                " ORDER BY name");
            QCOMPARE(indexes,
                     (QList<QStringList>{{"SearchNotesByNote",
                                          "CREATE INDEX SearchNotesByNote ON SearchNotes (NoteKeyValue)"},
                                         {"SearchNotesBySite", othersIndex}}));
            QCOMPARE(file.Rows("SELECT count(*) FROM SearchNotes").value(0).value(0),
                     QString::number(hits.rows));
        }
        QVERIFY(research.FindSearchNotesByNote("K300001") == false);
        SearchAllTexts(research, prompts, "foxes", 0);
        QVERIFY(research.FindSearchNotesByNote("K300001"));
        QVERIFY(prompts.boxes().isEmpty());
    }

    // A search for one word (or words joined by apostrophes) takes the texts that hold it as a
    // word for hits without reading them, and reads the other candidates: the word inside a
    // longer word, in other case, across markup, and its pieces all there but apart.
    void wordsDecideOrConfirm_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<QList<int>>("rows"); // of the first query, options 0, 2, 4 and 6
        QTest::newRow("one word") << QStringList{"a gilsaind here", "xgilsaindy",
                                                 "GILSAIND",        "gilsa ilsai lsain saind",
                                                 "gils{\\b aind}",  "gilsaind, in a note",
                                                 "gilsain d"}
                                  << QStringList{"gilsaind", "Gilsaind"} << QList<int>{5, 4, 4, 3};
        QTest::newRow("joined by apostrophes")
            << QStringList{"I don't know", "'don't'", "don 't", "DON'T",      "don\\u8217?t",  "x'don't'y",
                           "rock'n'roll",  "don't's", "do n't", "'' don'' t", "Don said don't"}
            << QStringList{"don't", "Don't", "rock'n", "n'roll", "'n'", "t's"} << QList<int>{6, 6, 5, 5};
        // Two words around a blank: whole, inside longer words, with other blanks or none, in
        // capitals, across markup, at a text's ends, words of one to four units, digits, "z" and
        // a letter outside the BMP that folds (U+10400 to U+10428).
        const QStringList texts =
            QString("one of the best|proof theory|of  the|of\\tab the|OF THE|ofthe|"
                    "of {\\b the}|of the|roof thee|to be or|is a b|a to bed|xa b|"
                    "caf\\u233? ol\\u233?|Times New Roman|of, the|the of|has an|his at|was an|"
                    "zap 42x|Zed 4b|and the|x\\u-10239?\\u-9216? cd")
                .split(u'|');
        const QStringList queries =
            QString("of the|to be|is a|o be|a b|f t|caf\u00e9 ol|Of The|New Roman|"
                    "oof thee|a bed|s a|e of|of | th|f, t|has a|ap 42|ed 4b|Zed 4b|zed 4|"
                    "nd the|and the|\U00010428 cd|\U00010400 cd")
                .split(u'|');
        QTest::newRow("two words") << texts << queries << QList<int>{6, 4, 5, 3};
    }
    void wordsDecideOrConfirm() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, queries);
        QFETCH(QList<int>, rows);
        TempDatabase db;
        for (int i = 0; i < texts.size(); ++i) {
            const QString key = QStringLiteral("K2%1").arg(i, 5, 10, QChar(u'0'));
            if (i % 2 == 0)
                db.addSite(key, QString::number(i % 9), "Site", {}, rtf(texts[i]));
            else
                db.addNote(QStringLiteral("K3%1").arg(i, 5, 10, QChar(u'0')), "K200000", "0", "Note",
                           rtf(texts[i]));
        }
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        const int options[] = {0, 2, 4, 6};
        for (int o = 0; o < 4; ++o) {
            for (const QString& text : queries) {
                SearchAllTexts(research, prompts, text, options[o]);
                const std::vector<Row> expected = scanned(db.path(), text, options[o]);
                QVERIFY2(storedHits(db.path()) == expected,
                         qPrintable(QStringLiteral("%1 with options %2").arg(text).arg(options[o])));
                if (text == queries.first())
                    QCOMPARE(int(expected.size()), rows[o]);
            }
        }
        QVERIFY(prompts.boxes().isEmpty());
    }

    // A word inside longer words is found by the words that hold it, without reading the texts:
    // only those with a word too long to be kept as a word are read.
    void wordsInsideLongerWordsAreFoundByTheirWords() {
        const QString tooLong = QString(30, u'a') + "gilsaind" + QString(40, u'b');
        const QStringList texts = {"xgilsaindy",
                                   "gilsainds here",
                                   "the Ogilsaind",
                                   "XGILSAINDY",
                                   "gilsa ilsai lsain saind",
                                   "gils{\\b aind}x",
                                   "a gilsaind",
                                   "xcaf\\'e9x CAF\\'c9X",
                                   tooLong,
                                   QString(70, u'q') + " gilsa ilsai lsain saind"};
        TempDatabase db;
        db.addSite("K200000", "0", "Site", {}, rtf("nothing"));
        for (int i = 0; i < texts.size(); ++i)
            db.addNote(QStringLiteral("K3%1").arg(i, 5, 10, QChar(u'0')), "K200000", "0", "Note",
                       rtf(texts[i]));
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        QCOMPARE(research.OpenResearchDatabase(db.path()), ResearchDatabase::OpenOutcome::Opened);
        struct Case {
            const char* text;
            int options;
            int rows;
            int read; // texts read to decide
        };
        const Case cases[] = {
            {"gilsaind", 0, 7, 2}, {"gilsaind", 4, 6, 2}, {"GILSAIND", 4, 1, 0}, {"ilsain", 0, 7, 2},
            {"Saind", 0, 9, 1},    {"afé", 0, 1, 0},      {"cafÉx", 0, 1, 0},    {"AFÉX", 4, 1, 0},
            {"aindy", 0, 2, 0},    {"zilsaind", 0, 0, 0},
        };
        for (const Case& c : cases) {
            int read = 0;
            SearchAllTexts(research, prompts, QString::fromUtf8(c.text), c.options,
                           {{}, [&read](int done, int) { read = done; }});
            QVERIFY(research.WritePendingSearchHits());
            const std::vector<Row> expected = scanned(db.path(), QString::fromUtf8(c.text), c.options);
            const QString name =
                QStringLiteral("%1 with options %2").arg(QString::fromUtf8(c.text)).arg(c.options);
            QVERIFY2(storedHits(db.path()) == expected, qPrintable(name));
            QVERIFY2(int(expected.size()) == c.rows, qPrintable(name));
            QVERIFY2(read == c.read, qPrintable(name + QStringLiteral(": %1 read").arg(read)));
        }
        // A file indexed by a version that kept no words, or added to by one: its documents are
        // read until they are derived again.
        const auto readFor = [&](const QString& text) {
            int read = 0;
            SearchAllTexts(research, prompts, text, 0, {{}, [&read](int done, int) { read = done; }});
            if (!research.WritePendingSearchHits() || storedHits(db.path()) != scanned(db.path(), text, 0))
                return -1;
            return read;
        };
        db.execute("DROP TABLE SearchGramsNotesWords");
        db.execute("DROP TABLE SearchGramsNotesWordPieces");
        QCOMPARE(readFor("gilsaind"), 8);
        db.execute("UPDATE Notes SET NoteInfo = ? WHERE NoteKeyValue = 'K300000'", {rtf("xgilsaindz")});
        QCOMPARE(readFor("gilsaind"), 7);
        db.execute("UPDATE SearchState SET Value = Value - 1 WHERE Name = 'NotesDocsWordsThrough'");
        QCOMPARE(readFor("gilsaind"), 8);
        QVERIFY(prompts.boxes().isEmpty());
    }

    void withoutNotesSearchesSources() {
        TempDatabase db;
        db.addSite("K200001", "3", "One", {}, rtf("a fox"));
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        const SearchHits hits = SearchAllTexts(research, prompts, "fox", 0);
        QCOMPARE(hits.rows, 1);
        QVERIFY(hits.categories[3]);
        QVERIFY(prompts.boxes().isEmpty());
    }

    // A failing query of all sources stops before anything; one of all notes leaves the sources'
    // hits. Each shows its own message.
    void failingQueries() {
        {
            ScriptedPrompts prompts;
            ResearchDatabase research(prompts);
            QStringList statuses;
            const SearchHits hits =
                SearchAllTexts(research, prompts, "fox", 0, {[&](const QString& s) { statuses << s; }, {}});
            QVERIFY(hits.stopped);
            QCOMPARE(prompts.texts(), QStringList{"No database is open. ... Critical Failure while searching "
                                                  "for web site titles.  Please notify Corvane!"});
            QCOMPARE(statuses, QStringList{QString()});
        }
        TempDatabase db;
        fillCatalog(db);
        ScriptedPrompts prompts;
        ResearchDatabase research(prompts);
        research.OpenResearchDatabase(db.path());
        db.execute("DROP TABLE Notes");
        QStringList statuses;
        const SearchHits hits =
            SearchAllTexts(research, prompts, "fox", 0, {[&](const QString& s) { statuses << s; }, {}});
        QVERIFY(!hits.stopped);
        QCOMPARE(hits.rows, 3);
        QCOMPARE(prompts.texts(), QStringList{"no such table: Notes ... Critical Failure while searching for "
                                              "web site notes.  Please notify Corvane!"});
        QCOMPARE(statuses, (QStringList{QString(), "** Preparing for Search", "** Searching Sources",
                                        "** Searching Notes", QString()}));
    }
};

QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
