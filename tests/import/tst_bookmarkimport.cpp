// Reading the three bookmark files and storing bookmarks as sources, without a window:
// the readers, the importer's counts and rows, cancelling, bad input, and quellmark-db.

#include "support/ScriptedPrompts.h"
#include "support/TempDatabase.h"
#include "support/TestFiles.h"

#include "editor/rtf/Rtf.h"
#include "import/Import.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QtTest>

// Declared before the fixtures: moc does not follow the raw string literals among them.
class BookmarkImportTest : public QObject {
    Q_OBJECT

private slots:
    void htmlKeepsFoldersTitlesAndAddresses();
    void placesReadsTheTreeEvenWhileLocked();
    void chromiumJsonReadsNestedFolders();
    void badInputSaysWhyAndGivesNothing_data();
    void badInputSaysWhyAndGivesNothing();
    void shortTitles_data();
    void shortTitles();
    void importStoresSourcesAndCounts();
    void duplicatesOnRequest();
    void cancelLeavesNothing();
    void largeFileReportsProgressAndStops();
    void droppedDataGivesLinks();
    void commandLineImport();
    void placesWithAFolderInsideItselfStops();
    void placesInUseIsReadWithItsLog();
    void onlyWebAddressesBecomeSources_data();
    void onlyWebAddressesBecomeSources();
    void htmlEndIsJudgedByItsStructure_data();
    void htmlEndIsJudgedByItsStructure();
    void addressesCompareAfterNormalisation_data();
    void addressesCompareAfterNormalisation();
    void limitsAndSummary();
    void descriptionsTagsAndKeywordsGoIntoTheInformation();
};

namespace {

// The title comes to 200 characters: 46 before the x's, 150 x's, and 4 after. It is long enough to
// be shortened at a word when stored.
const QString kLongTitle = QStringLiteral("A remarkably long bookmark title that goes on ") +
                           QString(150, u'x') + QStringLiteral(" end");

// Nested folders, entities, non-ASCII titles, a 200-character title, duplicates (one by its
// fragment, one the catalog holds), a bookmarklet, a query, a separator, an empty address
// and tags the file never closes.
QByteArray bookmarkHtml() {
    // The raw literal keeps the markup readable. Because the 200-character title cannot be written
    // inside it, the word LONGTITLE stands in its place until the replace below.
    QByteArray html = R"html(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file. -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>
<DL><p>
    <DT><H3 ADD_DATE="1600000000" LAST_MODIFIED="1600000001">Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="https://example.org/a?x=1&amp;y=2" ADD_DATE="1600000000">Tom &amp; Jerry&#39;s page</A>
        <DT><H3>Research &amp; Notes</H3>
        <DL><p>
            <DT><A HREF="https://example.org/%C3%BCber">Straße – Überblick 東京</A>
            <DT><A HREF="https://example.org/long">LONGTITLE</A>
            <DT><A HREF="javascript:alert(1);">Bookmarklet</A>
            <DT><A HREF="place:sort=8&maxResults=10">Recent Tags</A>
            <HR>
            <DT><A HREF="https://example.org/a?x=1&amp;y=2#top">Same page, another anchor</A>
            <DT><A HREF="https://unclosed.example/">Unclosed
                link
            <DT><A HREF="">No address</A>
        </DL><p>
    </DL><p>
    <DT><A HREF="https://held.example/page/">Held already</A>
</DL><p>
)html";
    // The placeholder is replaced by the title in UTF-8, which matches the charset the file's META
    // line declares.
    html.replace("LONGTITLE", kLongTitle.toUtf8());
    return html;
}

// A places.sqlite with Firefox's tables (the columns this program reads and some it does
// not): the fixed folders, a folder, a separator, a tag folder and a query.
void makePlaces(const QString& path, bool withFk = true, bool uniqueIds = true) {
    // Here, as the places tests use it, withFk false leaves the fk column out and yields a layout
    // the reader must reject, while uniqueIds false drops the primary key on the id. Without that
    // key, a second row may reuse an id.
    Database db(path, Database::OpenMode::CreateNew);
    db.Execute(
        QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title "
                       "LONGVARCHAR, rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, guid TEXT)"));
    db.Execute(
        QStringLiteral("CREATE TABLE moz_bookmarks (id INTEGER %2, type INTEGER, %1 parent "
                       "INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, "
                       "dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER)")
            .arg(withFk ? QStringLiteral("fk INTEGER DEFAULT NULL,") : QString(),
                 uniqueIds ? QStringLiteral("PRIMARY KEY") : QString()));
    // Without fk the tables stay empty. The layout row of the bad-input test expects an error
    // naming the layout, not a missing bookmark.
    if (!withFk)
        return;
    db.Execute(
        QStringLiteral("INSERT INTO moz_places (id, url, title) VALUES (1, 'https://quantum.example/', "
                       "'Q'), (2, 'https://toolbar.example/x', 'T'), (3, 'place:type=6', 'Tags')"));
    // Rows 1 to 5 are the root and its four fixed folders, Physics sits under the menu, and type 3
    // is the separator. Row 11 points at place 1 from inside the tag folder work, so it marks a
    // tag, not a bookmark. Row 7's dateAdded is in microseconds, and it is expected back as
    // 1600000000 seconds.
    db.Execute(QStringLiteral(
        "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, dateAdded, guid) VALUES "
        "(1, 2, NULL, 0, 0, '', 0, 'root________'),"
        "(2, 2, NULL, 1, 0, 'menu', 0, 'menu________'),"
        "(3, 2, NULL, 1, 1, 'toolbar', 0, 'toolbar_____'),"
        "(4, 2, NULL, 1, 2, 'tags', 0, 'tags________'),"
        "(5, 2, NULL, 1, 3, 'unfiled', 0, 'unfiled_____'),"
        "(6, 2, NULL, 2, 1, 'Physics', 0, 'aaaaaaaaaaaa'),"
        "(7, 1, 1, 6, 0, 'Quantum Ärger', 1600000000000000, 'bbbbbbbbbbbb'),"
        "(8, 3, NULL, 2, 0, NULL, 0, 'cccccccccccc'),"
        "(9, 1, 2, 3, 0, 'Toolbar link', 0, 'dddddddddddd'),"
        "(10, 2, NULL, 4, 0, 'work', 0, 'eeeeeeeeeeee'),"
        "(11, 1, 1, 10, 0, NULL, 0, 'ffffffffffff'),"
        "(12, 1, 3, 5, 0, 'Most used tags', 0, 'gggggggggggg')"));
}

// The bar holds a link and a subfolder with one web link and one javascript link, other holds one
// link, and synced is empty. That gives three usable bookmarks and one unusable one.
QByteArray chromiumJson() {
    return R"json({
   "checksum": "0123",
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "date_added": "13300000000000000", "guid": "1", "id": "5", "name": "Chrome link",
            "type": "url", "url": "https://chromium.example/"
         }, {
            "children": [ { "name": "Nested \u00e9t\u00e9", "type": "url", "url": "https://nested.example/x" },
                          { "name": "Run me", "type": "url", "url": "javascript:void(0);" } ],
            "name": "Sub", "type": "folder"
         } ],
         "name": "Bookmarks bar", "type": "folder"
      },
      "other": { "children": [ { "name": "Other one", "type": "url", "url": "https://other.example/" } ],
                 "name": "Other bookmarks", "type": "folder" },
      "synced": { "children": [], "name": "Mobile bookmarks", "type": "folder" }
   },
   "version": 1
})json";
}

// The file is created or truncated and then holds exactly the given bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Entry is one bookmark flattened for comparison, with its folder given as a path string, not as
// an index into the tree.
struct Entry {
    QString folder;
    QString title;
    QString url;
};
// Bookmarks are kept in tree order. A bookmark at the top level gets an empty folder path, as Held
// already does in the HTML test.
QList<Entry> entriesOf(const BookmarkTree& tree) {
    QList<Entry> entries;
    for (const BookmarkTree::Bookmark& b : tree.bookmarks)
        entries.append({tree.folderPath(b.folder), b.title, b.url});
    return entries;
}

// QCOMPARE on two QList<Entry> needs this equality to compare the lists element by element.
bool operator==(const Entry& a, const Entry& b) {
    return a.folder == b.folder && a.title == b.title && a.url == b.url;
}

} // namespace

namespace QTest {
// With this specialisation, a failed QCOMPARE prints each mismatching entry as folder | title |
// url. The string is copied with qstrdup because QTest deletes what it receives.
template <> char* toString(const Entry& e) {
    return qstrdup(qPrintable(e.folder + QStringLiteral(" | ") + e.title + QStringLiteral(" | ") + e.url));
}
} // namespace QTest

void BookmarkImportTest::htmlKeepsFoldersTitlesAndAddresses() {
    TempDatabase files;
    const QString path = files.filePath(QStringLiteral("bookmarks.html"));
    writeFile(path, bookmarkHtml());
    const BookmarkRead read = ReadBookmarkFile(path);
    QCOMPARE(read.error, QString());
    const QString toolbar = QStringLiteral("Bookmarks Toolbar");
    const QString research = QStringLiteral("Bookmarks Toolbar / Research & Notes");
    // The expected list shows entities decoded in both titles and addresses. The unclosed link's
    // line break is folded into one blank, and the fragment twin is still kept: repeats are judged
    // only at import.
    QCOMPARE(
        entriesOf(read.tree),
        (QList<Entry>{
            {toolbar, QStringLiteral("Tom & Jerry's page"), QStringLiteral("https://example.org/a?x=1&y=2")},
            {research, QStringLiteral("Straße – Überblick 東京"),
             QStringLiteral("https://example.org/%C3%BCber")},
            {research, kLongTitle, QStringLiteral("https://example.org/long")},
            {research, QStringLiteral("Same page, another anchor"),
             QStringLiteral("https://example.org/a?x=1&y=2#top")},
            {research, QStringLiteral("Unclosed link"), QStringLiteral("https://unclosed.example/")},
            {QString(), QStringLiteral("Held already"), QStringLiteral("https://held.example/page/")},
        }));
    // The bookmarklet, the query, the separator and the empty address.
    QCOMPARE(read.tree.unusable, 4);
    // ADD_DATE is a count of seconds, and it is read as UTC.
    QCOMPARE(read.tree.bookmarks.front().added, QDateTime::fromSecsSinceEpoch(1600000000, QTimeZone::utc()));
}

void BookmarkImportTest::placesReadsTheTreeEvenWhileLocked() {
    TempDatabase files;
    const QString path = files.filePath(QStringLiteral("places.sqlite"));
    makePlaces(path);
    // The browser holds the file with a write lock of its own.
    Database browser(path);
    browser.Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    browser.Execute(QStringLiteral("UPDATE moz_places SET visit_count = 1"));

    const BookmarkRead read = ReadBookmarkFile(path);
    QCOMPARE(read.error, QString());
    // The fixed folders stored as menu and toolbar come back as Bookmarks Menu and Bookmarks
    // Toolbar. Row 11, in the tag folder, gives no bookmark of its own.
    QCOMPARE(entriesOf(read.tree),
             (QList<Entry>{
                 {QStringLiteral("Bookmarks Menu / Physics"), QStringLiteral("Quantum Ärger"),
                  QStringLiteral("https://quantum.example/")},
                 {QStringLiteral("Bookmarks Toolbar"), QStringLiteral("Toolbar link"),
                  QStringLiteral("https://toolbar.example/x")},
             }));
    QCOMPARE(read.tree.unusable, 2); // the separator and the query; the tag folder is not read
    QCOMPARE(read.tree.bookmarks.front().added, QDateTime::fromSecsSinceEpoch(1600000000, QTimeZone::utc()));
    // The rollback ends the exclusive transaction before both connections close at the end of the
    // test.
    browser.Execute(QStringLiteral("ROLLBACK"));
}

void BookmarkImportTest::chromiumJsonReadsNestedFolders() {
    TempDatabase files;
    const QString path = files.filePath(QStringLiteral("Bookmarks"));
    writeFile(path, chromiumJson());
    const BookmarkRead read = ReadBookmarkFile(path);
    QCOMPARE(read.error, QString());
    QCOMPARE(entriesOf(read.tree), (QList<Entry>{
                                       {QStringLiteral("Bookmarks bar"), QStringLiteral("Chrome link"),
                                        QStringLiteral("https://chromium.example/")},
                                       {QStringLiteral("Bookmarks bar / Sub"), QStringLiteral("Nested été"),
                                        QStringLiteral("https://nested.example/x")},
                                       {QStringLiteral("Other bookmarks"), QStringLiteral("Other one"),
                                        QStringLiteral("https://other.example/")},
                                   }));
    // The one unusable entry is the javascript link inside Sub.
    QCOMPARE(read.tree.unusable, 1);
    QCOMPARE(read.tree.bookmarks.front().added.date(), QDate(2022, 6, 18));
}

void BookmarkImportTest::badInputSaysWhyAndGivesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray html = bookmarkHtml();
    // The missing row has a null byte array, so no file is written. The empty row passes an empty
    // but non-null array and gets a zero-length file.
    QTest::newRow("missing") << "gone.html" << QByteArray() << "not found";
    QTest::newRow("empty") << "empty.html" << QByteArray("") << "is empty";
    // The length 16 is given explicitly because the PNG header holds NUL bytes, which would end a
    // plain C-string constructor early.
    QTest::newRow("picture") << "p.html" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                             << "not a bookmark file";
    QTest::newRow("web page") << "page.html" << QByteArray("<html><body><p>Hello</p></body></html>")
                              << "not a bookmark file";
    // The HTML is cut just before Straße, so the inner lists never close and the reader must call
    // the file cut short.
    QTest::newRow("html cut short") << "cut.html" << html.left(html.indexOf("Straße")) << "cut short";
    QTest::newRow("json cut short") << "Bookmarks" << chromiumJson().left(300) << "cannot be read";
    QTest::newRow("json of another kind")
        << "other.json" << QByteArray(R"({"items": [1, 2]})") << "not a bookmark file";
    // For places.sqlite rows, the bytes are markers, not file content. The word layout builds the
    // tables without fk, and the word cut builds a full database that is then truncated.
    QTest::newRow("places of an unknown layout") << "places.sqlite" << QByteArray("layout") << "layout";
    QTest::newRow("places cut short") << "places.sqlite" << QByteArray("cut") << "Cannot read";
}

void BookmarkImportTest::badInputSaysWhyAndGivesNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TempDatabase files;
    const QString path = files.filePath(name);
    if (name == QLatin1String("places.sqlite")) {
        makePlaces(path, bytes != "layout");
        if (bytes == "cut") {
            QFile file(path);
            // Cutting the file to half its size plus one byte leaves the SQLite header intact but
            // loses pages, which should give a Cannot read error.
            QVERIFY(file.resize(file.size() / 2 + 1));
        }
    } else if (!bytes.isNull()) {
        writeFile(path, bytes);
    }
    const BookmarkRead read = ReadBookmarkFile(path);
    QVERIFY2(read.error.contains(message), qPrintable(read.error));
    // Every failure, whatever its kind, must also leave the tree without bookmarks.
    QVERIFY(read.tree.bookmarks.empty());
}

void BookmarkImportTest::shortTitles_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short stays") << "Short title"
                                 << "https://a.example/"
                                 << "Short title";
    QTest::newRow("35 exactly") << QString(35, u'a') << "" << QString(35, u'a');
    // The limit is 35 characters. "The quick brown fox jumps over the" is 34 characters, and
    // adding " lazy" would make 39, so the cut falls before that word.
    QTest::newRow("cut at a word") << "The quick brown fox jumps over the lazy dog"
                                   << ""
                                   << "The quick brown fox jumps over the";
    // Here 29 digits, a blank and five digits make exactly 35, so the last word fits and is kept
    // whole.
    QTest::newRow("word ends at 35") << "12345678901234567890123456789 12345 more"
                                     << ""
                                     << "12345678901234567890123456789 12345";
    // The cut at the last word that fits would end in " -" (34 characters). The dangling dash and
    // blank are dropped too, leaving 32 characters.
    QTest::newRow("no separator left dangling") << "Physics: the latest results here - from CERN"
                                                << ""
                                                << "Physics: the latest results here";
    // With no blank to cut at, the title is cut hard at 35 characters.
    QTest::newRow("one long word") << QString(50, u'w') << "" << QString(35, u'w');
    QTest::newRow("never half a character")
        << QString(34, u'x') + QStringLiteral("😀more") << "" << QString(34, u'x');
    QTest::newRow("empty takes the host") << ""
                                          << "https://www.example.org/path"
                                          << "www.example.org";
    QTest::newRow("white space folded") << "  Two\n\tlines  "
                                        << ""
                                        << "Two lines";
}

void BookmarkImportTest::shortTitles() {
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // ShortSourceTitle gets the address as well, so that an empty title can fall back to the host.
    QCOMPARE(ShortSourceTitle(title, url), expected);
}

void BookmarkImportTest::importStoresSourcesAndCounts() {
    TempDatabase temp;
    // The catalog holds the page without its trailing slash, while the file has /page/. The two
    // must match after normalisation for Held already to count as a duplicate.
    temp.addSite(QStringLiteral("K111111"), QStringLiteral("2"), QStringLiteral("Held"),
                 QStringLiteral("https://held.example/page"));
    const QString path = temp.filePath(QStringLiteral("bookmarks.html"));
    writeFile(path, bookmarkHtml());
    const BookmarkRead read = ReadBookmarkFile(path);

    ScriptedPrompts prompts;
    ResearchDatabase db(prompts);
    QCOMPARE(db.OpenResearchDatabase(temp.path()), ResearchDatabase::OpenOutcome::Opened);
    // ImportEverything chooses every bookmark into category 5, and each entry of choice.category
    // follows tree order. Index 2 is therefore the long title and index 4 the unclosed link, which
    // an empty category leaves unchosen.
    ImportChoice choice = ImportEverything(read.tree, QStringLiteral("5"));
    choice.category[2] = QStringLiteral("3"); // the long title elsewhere
    choice.category[4].clear();               // the unclosed one not chosen
    const ImportResult result = ImportBookmarks(db, read.tree, choice);
    QVERIFY(result.stored);
    // Three are stored: the Tom & Jerry page, Straße and the long title. The fragment twin counts
    // as a repeat, Held already as a duplicate, and the unclosed link was never chosen.
    QCOMPARE(result.imported, 3);
    QCOMPARE(result.duplicates, 1); // the one the catalog holds
    QCOMPARE(result.repeats, 1);    // the same page again in the file, by its fragment
    QCOMPARE(result.unusable, 4);
    QCOMPARE(result.firstCategory, QStringLiteral("3"));
    QVERIFY(prompts.unexpected().isEmpty());

    Database file(temp.path());
    const QList<QStringList> rows = file.Rows(
        QStringLiteral("SELECT NodeKeyValue, Category, WebSiteTitle, WebSiteURL, WebSiteInfo FROM WebSites "
                       "WHERE Category IN ('3', '5') ORDER BY WebSiteURL"));
    // Ordering by URL puts %C3 before a?x before long, because the percent sign sorts before a,
    // and a before l.
    QCOMPARE(rows.size(), 3);
    const QStringList urls{rows[0][3], rows[1][3], rows[2][3]};
    QCOMPARE(urls, (QStringList{QStringLiteral("https://example.org/%C3%BCber"),
                                QStringLiteral("https://example.org/a?x=1&y=2"),
                                QStringLiteral("https://example.org/long")}));
    for (const QStringList& row : rows) {
        // Each new key is K followed by a positive number, seven characters at least, like the
        // K111111 already in the catalog.
        QVERIFY2(row[0].size() >= 7 && row[0].startsWith(u'K') && row[0].mid(1).toLongLong() > 0,
                 qPrintable(row[0]));
        QVERIFY(row[2].size() <= 35);
        QVERIFY(row[4].startsWith(QLatin1String("{\\rtf1")));
    }
    QCOMPARE(rows[0][2], QStringLiteral("Straße – Überblick 東京"));
    QCOMPARE(rows[2][1], QStringLiteral("3"));
    // The 200-character title is cut to 32 characters. Adding " that" would have made 37, past 35.
    QCOMPARE(rows[2][2], QStringLiteral("A remarkably long bookmark title"));
    // The research information begins with the full title and the folder path.
    const QStringList lines = rtf::plainText(rows[2][4]).split(u'\n');
    QCOMPARE(lines.value(0), kLongTitle);
    QCOMPARE(lines.value(1), QStringLiteral("Folder: Bookmarks Toolbar / Research & Notes"));
    QCOMPARE(rtf::plainText(rows[0][4]).split(u'\n').value(0), QStringLiteral("Straße – Überblick 東京"));
}

void BookmarkImportTest::duplicatesOnRequest() {
    TempDatabase temp;
    temp.addSite(QStringLiteral("K111111"), QStringLiteral("2"), QStringLiteral("Held"),
                 QStringLiteral("https://held.example/page"));
    const QString path = temp.filePath(QStringLiteral("bookmarks.html"));
    writeFile(path, bookmarkHtml());
    const BookmarkRead read = ReadBookmarkFile(path);
    ScriptedPrompts prompts;
    ResearchDatabase db(prompts);
    db.OpenResearchDatabase(temp.path());
    // With duplicates allowed and no row left out, all six bookmarks are stored, including the
    // catalog's page and the fragment twin.
    ImportChoice choice = ImportEverything(read.tree, QStringLiteral("0"));
    choice.duplicates = true;
    const ImportResult result = ImportBookmarks(db, read.tree, choice);
    QCOMPARE(result.imported, 6);
    QCOMPARE(result.duplicates, 0);
    QCOMPARE(temp.count(QStringLiteral("WebSites"), QStringLiteral("Category = '0'")), 6);
    // ComparableUrl trims the blanks and drops both the fragment and the trailing slash of the
    // path.
    QCOMPARE(ComparableUrl(QStringLiteral(" https://a.example/x/#frag ")),
             QStringLiteral("https://a.example/x"));
}

void BookmarkImportTest::cancelLeavesNothing() {
    TempDatabase temp;
    BookmarkTree tree;
    // A thousand distinct addresses, all in folder 0, give the import enough rows to report
    // progress several times before the stop.
    for (int i = 0; i < 1000; ++i)
        tree.addBookmark(QStringLiteral("Page %1").arg(i), QStringLiteral("https://many.example/%1").arg(i),
                         0);
    ScriptedPrompts prompts;
    ResearchDatabase db(prompts);
    db.OpenResearchDatabase(temp.path());
    const int before = temp.count(QStringLiteral("WebSites"));
    int calls = 0;
    const ImportResult result =
        ImportBookmarks(db, tree, ImportEverything(tree, QStringLiteral("1")), [&calls](qint64 done, qint64) {
            ++calls;
            // The callback stops the import once 500 are reported done. More than two calls show
            // that progress came in steps, not as one call at the end.
            return done < 500; // stopped half way
        });
    QVERIFY(result.canceled);
    QVERIFY(!result.stored);
    QVERIFY(calls > 2);
    // The count is unchanged, so the rows handled before the stop were not kept either.
    QCOMPARE(temp.count(QStringLiteral("WebSites")), before);
    // The database goes on working: the same import, not stopped, stores everything.
    QCOMPARE(ImportBookmarks(db, tree, ImportEverything(tree, QStringLiteral("1"))).imported, 1000);
    QCOMPARE(temp.count(QStringLiteral("WebSites")), before + 1000);
}

void BookmarkImportTest::largeFileReportsProgressAndStops() {
    TempDatabase files;
    const QString path = files.filePath(QStringLiteral("large.html"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The outer list has no H3 heading of its own. The tree still reports 51 folders for the
        // 50 named ones written here.
        file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n");
        for (int folder = 0; folder < 50; ++folder) {
            file.write(QStringLiteral("<DT><H3>Folder %1</H3>\n<DL><p>\n").arg(folder).toUtf8());
            for (int i = 0; i < 800; ++i)
                file.write(
                    QStringLiteral("<DT><A HREF=\"https://bulk.example/%1/%2\" ADD_DATE=\"1600000000\">A "
                                   "bookmark with a title of some length, number %2</A>\n")
                        .arg(folder)
                        .arg(i)
                        .toUtf8());
            file.write("</DL><p>\n");
        }
        file.write("</DL><p>\n");
    }
    const qint64 size = QFileInfo(path).size();
    // Checking for more than three mebibytes makes sure the reader sees a file large enough to
    // report progress at least three times, as checked below.
    QVERIFY(size > 3 * (1 << 20));

    QList<qint64> seen;
    const BookmarkRead read = ReadBookmarkFile(path, [&](qint64 done, qint64 total) {
        seen << done;
        // Going on only while total equals the real file size also checks the total: a wrong total
        // would cancel the read and fail the error check.
        return total == size;
    });
    QCOMPARE(read.error, QString());
    QCOMPARE(read.tree.bookmarks.size(), std::size_t(40000));
    QCOMPARE(read.tree.folders.size(), std::size_t(51));
    QVERIFY(seen.size() >= 3);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // Progress values never go down, and the last one equals the whole file.
    QCOMPARE(seen.last(), size);

    // A callback that refuses at once must leave the read canceled and its tree empty.
    const BookmarkRead stopped = ReadBookmarkFile(path, [](qint64, qint64) { return false; });
    QVERIFY(stopped.canceled);
    QVERIFY(stopped.tree.bookmarks.empty());
}

void BookmarkImportTest::droppedDataGivesLinks() {
    // Firefox: UTF-16 address and text, line by line.
    QMimeData moz;
    const QString mozText =
        QStringLiteral("https://moz.example/a\nÄrger im Paradies\nhttps://moz.example/b\nSecond");
    moz.setData(QStringLiteral("text/x-moz-url"),
                QByteArray(reinterpret_cast<const char*>(mozText.utf16()), mozText.size() * 2));
    moz.setUrls(
        {QUrl(QStringLiteral("https://moz.example/a")), QUrl(QStringLiteral("https://moz.example/b"))});
    DroppedLinks links = LinksFromMimeData(moz);
    QCOMPARE(links.links.size(), 2);
    QCOMPARE(links.links[0].url, QStringLiteral("https://moz.example/a"));
    QCOMPARE(links.links[0].title, QStringLiteral("Ärger im Paradies"));
    QCOMPARE(links.links[1].title, QStringLiteral("Second"));

    QMimeData uris;
    uris.setUrls({QUrl(QStringLiteral("https://uri.example/"))});
    links = LinksFromMimeData(uris);
    QCOMPARE(links.links.size(), 1);
    // An address list on its own gives a link with an empty title.
    QCOMPARE(links.links[0].title, QString());

    QMimeData plain;
    plain.setText(QStringLiteral("  https://plain.example/page  "));
    // Plain text with a single address gives that address with its outer blanks removed.
    QCOMPARE(LinksFromMimeData(plain).links.value(0).url, QStringLiteral("https://plain.example/page"));

    // Three links dragged from a page: the titles come from the HTML (or the Netscape format) even
    // where the address list carries none.
    QMimeData page;
    page.setUrls({QUrl(QStringLiteral("https://multi.example.com/1")),
                  QUrl(QStringLiteral("https://multi.example.com/2")),
                  QUrl(QStringLiteral("https://multi.example.com/3"))});
    page.setHtml(QStringLiteral("<a href=\"https://multi.example.com/1\">First <b>story</b></a> "
                                "<a href=\"https://multi.example.com/2\">Second story</a>"));
    page.setData(QStringLiteral("_NETSCAPE_URL"),
                 QByteArrayLiteral("https://multi.example.com/3\nThird story"));
    links = LinksFromMimeData(page);
    QCOMPARE(links.links.size(), 3);
    QStringList titles;
    for (const DroppedLinks::Link& link : links.links)
        titles << link.title;
    // The titles are sorted before comparing, because only the set of titles is checked, not their
    // order. The HTML one has lost its bold markup.
    titles.sort();
    QCOMPARE(titles, QStringList({"First story", "Second story", "Third story"}));

    QMimeData words;
    words.setText(QStringLiteral("just some words"));
    // Plain words and a javascript address both give no link at all.
    QVERIFY(LinksFromMimeData(words).isEmpty());
    QMimeData script;
    script.setText(QStringLiteral("javascript:alert(1);"));
    QVERIFY(LinksFromMimeData(script).isEmpty());
}

void BookmarkImportTest::commandLineImport() {
    TempDatabase temp;
    temp.addSite(QStringLiteral("K111111"), QStringLiteral("2"), QStringLiteral("Held"),
                 QStringLiteral("https://held.example/page"));
    const QString html = temp.filePath(QStringLiteral("bookmarks.html"));
    writeFile(html, bookmarkHtml());
    const QString cut = temp.filePath(QStringLiteral("cut.html"));
    writeFile(cut, bookmarkHtml().left(500));

    auto run = [](const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM is removed, so the command-line tool does not inherit this test's
        // platform setting.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
        // After 60 seconds without an exit, run gives -1, which matches none of the expected exit
        // codes.
        if (!process.waitForFinished(60000))
            return -1;
        if (out)
            *out = QString::fromUtf8(process.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    };
    const QString db = temp.path();
    QString out;
    QString err;
    // The first 500 bytes of the export leave its lists open. The tool must then exit with 1 and
    // say cut short.
    QCOMPARE(run({QStringLiteral("import-bookmarks"), cut, QStringLiteral("--category"), QStringLiteral("4"),
                  QStringLiteral("--database"), db},
                 &out, &err),
             1);
    QVERIFY2(err.contains(QLatin1String("cut short")), qPrintable(err));
    // Category 9 is outside 0 to 8, so the tool exits with 2. It lists every number with this
    // catalog's name for it and stores nothing.
    QCOMPARE(run({QStringLiteral("import-bookmarks"), html, QStringLiteral("--category"), QStringLiteral("9"),
                  QStringLiteral("--database"), db},
                 &out, &err),
             2);
    // The numbers and what this catalog names them.
    QVERIFY2(err.contains(QStringLiteral("0 to 8: 0 ") + kInitialCategoryNames[0]) &&
                 err.contains(QStringLiteral(", 8 ") + kInitialCategoryNames[8]),
             qPrintable(err));
    QCOMPARE(temp.count(QStringLiteral("WebSites"), QStringLiteral("Category = '4'")), 0);

    QCOMPARE(run({QStringLiteral("import-bookmarks"), html, QStringLiteral("--category"), QStringLiteral("4"),
                  QStringLiteral("--database"), db},
                 &out, &err),
             0);
    // Four are stored here against three in the library test, because no row is left out. The
    // unclosed link now counts too.
    QVERIFY2(out.startsWith(
                 QStringLiteral("imported: 4\nskipped as already in the catalog: 1\nskipped as repeated in "
                                "the file: 1\nskipped as no web address: 4\n")),
             qPrintable(out));
    QCOMPARE(temp.count(QStringLiteral("WebSites"), QStringLiteral("Category = '4'")), 4);
    // The check command must accept the catalog after the import and exit with 0.
    QCOMPARE(run({QStringLiteral("check"), db}, &out), 0);
}

// Two rows with one id, one of them inside itself: the reading stops with a clear word instead of
// walking round for ever.
void BookmarkImportTest::placesWithAFolderInsideItselfStops() {
    TempDatabase files;
    const QString path = files.filePath(QStringLiteral("places.sqlite"));
    // Leaving the id unkeyed allows a second row 6 whose parent is itself, so a walk up from
    // Physics would never reach the root.
    makePlaces(path, true, false);
    {
        Database db(path);
        db.Execute(
            QStringLiteral("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
                           "(6, 2, NULL, 6, 9, 'Physics again', 'hhhhhhhhhhhh')"));
    }
    const BookmarkRead read = ReadBookmarkFile(path);
    QVERIFY2(read.error.contains(QLatin1String("inside itself")), qPrintable(read.error));
}

// A browser that runs keeps its newest bookmarks in the log beside the file: they are read, and the
// browser's files are left as they were.
void BookmarkImportTest::placesInUseIsReadWithItsLog() {
    TempDatabase files;
    const QString path = files.filePath(QStringLiteral("places.sqlite"));
    makePlaces(path);
    Database browser(path);
    browser.Rows(QStringLiteral("PRAGMA journal_mode = WAL"));
    browser.Execute(
        QStringLiteral("INSERT INTO moz_places (id, url, title) VALUES (4, 'https://newest.example/', 'N')"));
    browser.Execute(
        QStringLiteral("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
                       "(13, 1, 4, 3, 1, 'Newest', 'iiiiiiiiiiii')"));
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    const QByteArray log = readFile(path + QStringLiteral("-wal"));
    const BookmarkRead read = ReadBookmarkFile(path);
    QCOMPARE(read.error, QString());
    // Three bookmarks means the reader saw the Newest row, which at this point lives only in the
    // log.
    QCOMPARE(read.tree.bookmarks.size(), std::size_t(3));
    QCOMPARE(read.tree.bookmarks.back().title, QStringLiteral("Newest"));
    // The log's bytes must be the same after reading, so the reader neither checkpoints nor
    // changes the browser's files.
    QCOMPARE(readFile(path + QStringLiteral("-wal")), log);
}

void BookmarkImportTest::onlyWebAddressesBecomeSources_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason"); // empty: kept
    QTest::newRow("https") << "  https://ok.example/page  "
                           << "";
    QTest::newRow("upper case scheme") << "HTTPS://OK.EXAMPLE/"
                                       << "";
    QTest::newRow("ftp") << "ftp://files.example/a.txt"
                         << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "bookmarklets";
    // A tab inside the scheme is reported as a control character, not as a bookmarklet, even
    // though the text reads javascript once the tab is removed.
    QTest::newRow("javascript with a tab") << "jav\tascript:alert(1)"
                                           << "control characters";
    QTest::newRow("vbscript") << "vbscript:msgbox(1)"
                              << "not web addresses";
    QTest::newRow("data") << "data:text/html,<b>x</b>"
                          << "not web addresses";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "not web addresses";
    QTest::newRow("chrome") << "chrome://settings/"
                            << "not web addresses";
    QTest::newRow("about") << "about:config"
                           << "not web addresses";
    QTest::newRow("UNC path") << "\\\\server\\share\\x"
                              << "not web addresses";
    QTest::newRow("place") << "place:sort=8"
                           << "browser queries";
    QTest::newRow("newline") << "https://a.example/\nb"
                             << "control characters";
    QTest::newRow("escape") << "https://a.example/\x1b[31m"
                            << "control characters";
    QTest::newRow("right to left") << QStringLiteral("https://a.example/\u202Egnp.exe")
                                   << "control characters";
    // The length 19 keeps the embedded NUL that fromUtf8 would otherwise stop at.
    QTest::newRow("NUL") << QString::fromUtf8("https://a.exa\0mple/", 19) << "control characters";
    QTest::newRow("empty") << "   "
                           << "empty addresses";
}
void BookmarkImportTest::onlyWebAddressesBecomeSources() {
    QFETCH(QString, url);
    QFETCH(QString, reason);
    BookmarkTree tree;
    tree.addBookmark(QStringLiteral("Title"), url, 0);
    if (reason.isEmpty()) {
        QCOMPARE(tree.bookmarks.size(), std::size_t(1));
        // A kept address is stored trimmed.
        QCOMPARE(tree.bookmarks.front().url, url.trimmed());
        return;
    }
    QVERIFY(tree.bookmarks.empty());
    QCOMPARE(tree.unusable, 1);
    QCOMPARE(tree.skipped.size(), std::size_t(1));
    // The first key of skipped must name the reason, such as bookmarklets or control characters.
    QVERIFY2(tree.skipped.begin()->first.contains(reason), qPrintable(tree.skipped.begin()->first));
}

// Whether an export is whole is told by the lists the parser found closed, never by text inside
// a comment or a script; a NUL in an address cannot cut it and take the rest for a title.
void BookmarkImportTest::htmlEndIsJudgedByItsStructure_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("bookmarks");
    const QByteArray head =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">A</A>\n";
    QTest::newRow("whole") << head + "</DL><p>\n"
                           << "" << 1;
    // The <DL> inside a script comment must not count as an open list, so the single closing tag
    // still ends the file cleanly.
    QTest::newRow("script that looks like a list") << head + "<script>/* <DL> */</script>\n</DL><p>\n"
                                                   << "" << 1;
    // A </DL> inside an HTML comment closes nothing. The file counts as cut short and gives no
    // bookmarks.
    QTest::newRow("cut off, its end in a comment") << head + "<!-- </DL> -->\n"
                                                   << "cut short" << 0;
    QTest::newRow("cut off") << head << "cut short" << 0;
    QTest::newRow("NUL in an address")
        << head + QByteArray("<DT><A HREF=\"http://a.exa\0mple/\">B</A>\n</DL><p>\n", 45) << "" << 1;
}
void BookmarkImportTest::htmlEndIsJudgedByItsStructure() {
    QFETCH(QByteArray, html);
    QFETCH(QString, error);
    QFETCH(int, bookmarks);
    TempDatabase files;
    const QString path = files.filePath(QStringLiteral("bookmarks.html"));
    writeFile(path, html);
    const BookmarkRead read = ReadBookmarkFile(path);
    QVERIFY2(error.isEmpty() ? read.error.isEmpty() : read.error.contains(error), qPrintable(read.error));
    QCOMPARE(int(read.tree.bookmarks.size()), bookmarks);
    for (const BookmarkTree::Bookmark& bookmark : read.tree.bookmarks)
        QCOMPARE(bookmark.url, QStringLiteral("https://a.example/"));
}

void BookmarkImportTest::addressesCompareAfterNormalisation_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("case of scheme and host") << "HTTPS://WWW.EXAMPLE.COM/"
                                             << "https://www.example.com/" << true;
    QTest::newRow("default port") << "https://example.com:443/x"
                                  << "https://example.com/x" << true;
    QTest::newRow("empty path") << "http://example.com"
                                << "http://example.com/" << true;
    // The fragment and a trailing slash are ignored, but the case of the path, a port other than
    // the default, and the query all still count.
    QTest::newRow("fragment") << "http://example.com/a#top"
                              << "http://example.com/a" << true;
    QTest::newRow("trailing slash") << "http://example.com/a/"
                                    << "http://example.com/a" << true;
    QTest::newRow("case of the path counts") << "http://example.com/A"
                                             << "http://example.com/a" << false;
    QTest::newRow("another port") << "http://example.com:8080/"
                                  << "http://example.com/" << false;
    QTest::newRow("query counts") << "http://example.com/?a=1"
                                  << "http://example.com/?a=2" << false;
}
void BookmarkImportTest::addressesCompareAfterNormalisation() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(ComparableUrl(a) == ComparableUrl(b), same);
}

// A title of megabytes keeps its first thousand characters; a catalog without room for the chosen
// bookmarks says so before anything is written; the summary tells each kind of entry left out.
void BookmarkImportTest::limitsAndSummary() {
    BookmarkTree tree;
    // Five million characters are stored as kLongestTitle characters at the time of adding, before
    // any import.
    tree.addBookmark(QString(5'000'000, u'w'), QStringLiteral("https://huge.example/"), 0);
    tree.addBookmark(QStringLiteral("Twice"), QStringLiteral("https://twice.example/"), 0);
    // The second Twice differs only in case and the missing path, so the import counts it as a
    // repeat in the file.
    tree.addBookmark(QStringLiteral("Twice again"), QStringLiteral("HTTPS://TWICE.EXAMPLE"), 0);
    tree.addBookmark(QStringLiteral("Held"), QStringLiteral("https://held.example/"), 0);
    tree.addBookmark(QStringLiteral("Script"), QStringLiteral("javascript:void(0)"), 0);
    // skip records an entry left out for the given reason, which the summary reports as one
    // separator.
    tree.skip(QStringLiteral("separators"));
    QCOMPARE(tree.bookmarks.front().title.size(), kLongestTitle);

    TempDatabase temp;
    temp.addSite(QStringLiteral("K111111"), QStringLiteral("2"), QStringLiteral("Held"),
                 QStringLiteral("https://held.example"));
    ScriptedPrompts prompts;
    ResearchDatabase db(prompts);
    QCOMPARE(db.OpenResearchDatabase(temp.path()), ResearchDatabase::OpenOutcome::Opened);
    ImportChoice choice = ImportEverything(tree, QStringLiteral("1"));
    // With room for at most 4 sources, the import is refused with that number in the error, and
    // category 1 stays empty.
    choice.capacity = 4;
    ImportResult result = ImportBookmarks(db, tree, choice);
    QVERIFY(!result.stored);
    QVERIFY2(result.error.contains(QLatin1String("can hold at most 4")), qPrintable(result.error));
    QCOMPARE(temp.count(QStringLiteral("WebSites"), QStringLiteral("Category = '1'")), 0);

    choice.capacity = kMostSources;
    result = ImportBookmarks(db, tree, choice);
    QVERIFY(result.stored);
    QCOMPARE(ImportSummary(result),
             QStringList({"Imported 2 sources.", "Skipped:", "1 already in the catalog.",
                          "1 repeated in the file (imported once).", "1 bookmarklets (javascript:).",
                          "1 separator."}));
    QCOMPARE(temp.count(QStringLiteral("WebSites"), QStringLiteral("Category = '1'")), 2);
}

// What a browser keeps beside a bookmark (a description, tags, a keyword) goes into the research
// information, from an HTML export and from places.sqlite's tag folders and keywords.
void BookmarkImportTest::descriptionsTagsAndKeywordsGoIntoTheInformation() {
    TempDatabase temp;
    const QString html = temp.filePath(QStringLiteral("bookmarks.html"));
    // TAGS and SHORTCUTURL are attributes of the link, and the DD line after it is its
    // description. The bold markup in the description must not reach the stored text.
    writeFile(html, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                    "<DT><A HREF=\"https://described.example/\" TAGS=\"physics,quantum\" "
                    "SHORTCUTURL=\"qm\">Described</A>\n"
                    "<DD>A page on <b>quantum</b> things\n"
                    "<DT><A HREF=\"https://plain.example/\">Plain</A>\n"
                    "</DL><p>\n");
    BookmarkRead read = ReadBookmarkFile(html);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.tree.bookmarks.size(), std::size_t(2));
    // The description comes back as plain text without the bold tags, and a bookmark without a DD
    // line gets an empty description.
    QCOMPARE(read.tree.bookmarks[0].description, QStringLiteral("A page on quantum things"));
    QCOMPARE(read.tree.bookmarks[0].tags, QStringList({"physics", "quantum"}));
    QCOMPARE(read.tree.bookmarks[0].keyword, QStringLiteral("qm"));
    QCOMPARE(read.tree.bookmarks[1].description, QString());

    const QString places = temp.filePath(QStringLiteral("places.sqlite"));
    makePlaces(places);
    {
        Database db(places);
        db.Execute(QStringLiteral(
            "CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY, keyword TEXT, place_id INTEGER)"));
        // The moz_keywords table is created only here, after makePlaces. It gives place 2, the
        // toolbar link, the keyword tb.
        db.Execute(QStringLiteral("INSERT INTO moz_keywords (keyword, place_id) VALUES ('tb', 2)"));
    }
    read = ReadBookmarkFile(places);
    QCOMPARE(read.error, QString());
    // The tag folder "work" holds page 1, the one "Quantum Ärger" is a bookmark of.
    QCOMPARE(read.tree.bookmarks[0].tags, QStringList({"work"}));
    // The toolbar link is the second bookmark, after the one under the menu folder.
    QCOMPARE(read.tree.bookmarks[1].keyword, QStringLiteral("tb"));

    ScriptedPrompts prompts;
    ResearchDatabase db(prompts);
    QCOMPARE(db.OpenResearchDatabase(temp.path()), ResearchDatabase::OpenOutcome::Opened);
    // The HTML export is read again for the import, because read now holds the places tree.
    BookmarkRead described = ReadBookmarkFile(html);
    QVERIFY(
        ImportBookmarks(db, described.tree, ImportEverything(described.tree, QStringLiteral("1"))).stored);
    Database file(temp.path());
    // The information of the described page is looked up by its address, with the value passed as
    // a bound parameter.
    const QString info = file.Rows(QStringLiteral("SELECT WebSiteInfo FROM WebSites WHERE WebSiteURL = ?"),
                                   {QStringLiteral("https://described.example/")})
                             .value(0)
                             .value(0);
    const QStringList lines = rtf::plainText(info).split(u'\n');
    QVERIFY2(lines.contains(QStringLiteral("Description: A page on quantum things")) &&
                 lines.contains(QStringLiteral("Tags: physics, quantum")) &&
                 lines.contains(QStringLiteral("Keyword: qm")),
             qPrintable(lines.join(u'|')));
}

QTEST_MAIN(BookmarkImportTest)
#include "tst_bookmarkimport.moc"
