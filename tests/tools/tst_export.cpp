/*
 * Runs the external database tool's export command as a child process against small catalogs built
 * on the spot, and checks its plain text and HTML output either whole or by markers. initTestCase
 * fills one catalog in a temporary directory, which the text, HTML and argument tests share. Every
 * later test builds its own catalog for one concern: stray rows, pictures, control characters,
 * link schemes or nested links. addSource and addNote append rows through the AddNew, SetField,
 * Update sequence, and runTool returns the exit code and both output streams.
 */
#include "store/CategoryNames.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Wraps body in a minimal RTF document with a font table. The words "Arial" and "fonttbl" in that
// table are what the HTML test checks never reach the output. For example, rtfOf("mine") ends with
// "\fs20 mine\par}".
QString rtfOf(const QString& body) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 ") + body +
           QStringLiteral("\\par}");
}

// status stays -1 when the tool does not finish within the wait, so a comparison against 0, 1 or 2
// then fails.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Starts the tool at the path given by QUELLMARK_DB_TOOL and waits up to 60 seconds. On a timeout
// it returns the default Run with empty streams. Both streams are decoded as UTF-8, so the checks
// on "café" rely on the tool writing UTF-8.
Run runTool(const QStringList& args) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the tool must cope without it
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// The first three test slots read the catalog at m_path, which initTestCase fills. QTemporaryDir
// deletes that directory with the test object.
class ExportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textListsEverythingInCatalogOrder();
    void htmlKeepsFormattingAndEscapes();
    void badArguments();
    void strayRowsAreListedApart();
    void htmlEmbedsPictures();
    void textEscapesControlCharacters();
    void htmlLinksOnlyKnownSchemes();
    void htmlUnlinksLinksInsideLinks();

private:
    void addSource(Database& db, const QString& key, const QString& category, const QString& title,
                   const QString& url, const QString& info);
    void addNote(Database& db, const QString& key, const QString& site, const QString& title,
                 const QString& info);

    QTemporaryDir m_dir;
    QString m_path;
};

// Opens a recordset over the WebSites table only to append one row. category is a digit string: in
// the expected output, "0" lands under the first heading and "2" under the third.
void ExportTest::addSource(Database& db, const QString& key, const QString& category, const QString& title,
                           const QString& url, const QString& info) {
    Recordset sites = db.OpenRecordset(QStringLiteral("Select * From WebSites"));
    sites.AddNew();
    sites.SetField(QStringLiteral("NodeKeyValue"), key);
    sites.SetField(QStringLiteral("Category"), category);
    sites.SetField(QStringLiteral("WebSiteTitle"), title);
    sites.SetField(QStringLiteral("WebSiteURL"), url);
    sites.SetField(QStringLiteral("WebSiteInfo"), info);
    sites.Update();
}

// A note is tied to its source only by NodeKeyValue, which holds the source's key. Its own
// Category is always "0".
void ExportTest::addNote(Database& db, const QString& key, const QString& site, const QString& title,
                         const QString& info) {
    Recordset notes = db.OpenRecordset(QStringLiteral("Select * From Notes"));
    notes.AddNew();
    notes.SetField(QStringLiteral("NoteKeyValue"), key);
    notes.SetField(QStringLiteral("NodeKeyValue"), site);
    notes.SetField(QStringLiteral("Category"), QStringLiteral("0"));
    notes.SetField(QStringLiteral("NoteTitle"), title);
    notes.SetField(QStringLiteral("NoteInfo"), info);
    notes.Update();
}

// Two categories with sources (one in the third category), an empty name,
// notes on one source only, and texts whose markup holds words that must not
// show ("Arial", "fonttbl").
void ExportTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("catalog.mdb"));
    // Emptying the second name makes the text export print "==  ==", with two spaces, for that
    // category.
    CategoryNames names = kInitialCategoryNames;
    names[1] = QString();
    CreateResearchDatabase(m_path, names);
    // The connection closes when initTestCase returns, before any test starts the tool on the
    // file.
    Database db(m_path);
    addSource(db, QStringLiteral("K111111"), QStringLiteral("0"), QStringLiteral("Finder <One> & Co"),
              QStringLiteral("https://example.com/?a=1&b=2"),
              rtfOf(QStringLiteral("Plain {\\b bold} text\\par second line")));
    addSource(db, QStringLiteral("K222222"), QStringLiteral("2"), QStringLiteral("Atlas"), QString(),
              QString());
    addSource(db, QStringLiteral("K333333"), QStringLiteral("0"), QStringLiteral("Second finder"),
              QStringLiteral("http://two.example"), rtfOf(QStringLiteral("caf\\'e9")));
    addNote(db, QStringLiteral("K444444"), QStringLiteral("K111111"), QStringLiteral("Tip"),
            rtfOf(QStringLiteral("note {\\i text}")));
    addNote(db, QStringLiteral("K555555"), QStringLiteral("K111111"), QStringLiteral("Empty note"),
            QString());
    addNote(db, QStringLiteral("K666666"), QStringLiteral("K333333"), QStringLiteral("Other"),
            rtfOf(QStringLiteral("mine")));
}

// The expected text shows the layout rules. All nine category headings appear in index order, each
// followed by a blank line. Sources are listed under their category. Their text is indented two
// spaces, and note bodies four. A note with no text prints only its heading. An empty URL still
// prints "URL: " with a trailing space. RTF \b leaves plain "bold", \par starts a new indented
// line, and \'e9 becomes é.
void ExportTest::textListsEverythingInCatalogOrder() {
    const Run run = runTool({QStringLiteral("export"), m_path});
    QCOMPARE(run.status, 0);
    const QString expected =
        QStringLiteral("== Search Engines ==\n\n"
                       "Source: Finder <One> & Co\n"
                       "URL: https://example.com/?a=1&b=2\n"
                       "  Plain bold text\n"
                       "  second line\n"
                       "  Note: Tip\n"
                       "    note text\n"
                       "  Note: Empty note\n"
                       "\n"
                       "Source: Second finder\n"
                       "URL: http://two.example\n"
                       "  caf\u00e9\n"
                       "  Note: Other\n"
                       "    mine\n"
                       "\n"
                       "==  ==\n\n"
                       "== Reference ==\n\n"
                       "Source: Atlas\n"
                       "URL: \n"
                       "\n"
                       "== Shopping ==\n\n== Travel ==\n\n== Sports ==\n\n== Health ==\n\n== Computers ==\n\n"
                       "== Miscellaneous ==\n\n");
    QCOMPARE(run.out, expected);
    // A well-formed catalog produces nothing on standard error.
    QCOMPARE(run.err, QString());
}

void ExportTest::htmlKeepsFormattingAndEscapes() {
    const Run run =
        runTool({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), m_path});
    QCOMPARE(run.status, 0);
    const QString& html = run.out;
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(html.trimmed().endsWith(QStringLiteral("</html>")));
    // There are nine h1 headings, one per category including the empty name. There are three h2
    // headings, one per source, and three h3 headings, one per note, including the note with no
    // text.
    QCOMPARE(html.count(QStringLiteral("<h1>")), 9);
    QCOMPARE(html.count(QStringLiteral("<h2>")), 3);
    QCOMPARE(html.count(QStringLiteral("<h3>")), 3);
    QVERIFY(html.contains(QStringLiteral("<h2>Finder &lt;One&gt; &amp; Co</h2>")));
    QVERIFY(html.contains(QStringLiteral("href=\"https://example.com/?a=1&amp;b=2\"")));
    QVERIFY(html.contains(QStringLiteral("font-weight:700;\">bold</span>")));
    QVERIFY(html.contains(QStringLiteral("font-style:italic;\">text</span>")));
    QVERIFY(html.contains(QStringLiteral("caf\u00e9")));
    QVERIFY(!html.contains(QStringLiteral("Arial;")));
    QVERIFY(!html.contains(QStringLiteral("fonttbl")));
    // Exactly one body element means the converted texts are inserted as fragments, not as whole
    // documents.
    QCOMPARE(html.count(QStringLiteral("<body")), 1);
    // The note of the second source is inside that source's section.
    QVERIFY(html.indexOf(QStringLiteral("<h3>Other</h3>")) >
            html.indexOf(QStringLiteral("<h2>Second finder</h2>")));
}

// Usage errors exit with 2: an unknown format, --format with no value or path, and two paths. A
// missing file exits with 1, reports on standard error and writes nothing to standard output.
void ExportTest::badArguments() {
    QCOMPARE(
        runTool({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("pdf"), m_path}).status,
        2);
    QCOMPARE(runTool({QStringLiteral("export"), QStringLiteral("--format")}).status, 2);
    QCOMPARE(runTool({QStringLiteral("export"), m_path, m_path}).status, 2);
    const Run missing = runTool({QStringLiteral("export"), m_dir.filePath(QStringLiteral("none.mdb"))});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.contains(QStringLiteral("none.mdb not found")));
    QCOMPARE(missing.out, QString());
}

// Rows that no list of the program shows (another tool wrote them) are still the user's: a source
// outside the nine categories, and a note whose source is gone, each under a heading of their own.
void ExportTest::strayRowsAreListedApart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strays.mdb"));
    CreateResearchDatabase(path, kInitialCategoryNames);
    {
        Database db(path);
        addSource(db, QStringLiteral("K100001"), QStringLiteral("0"), QStringLiteral("Listed"), {}, {});
        // Category "9" lies past the nine category indexes, and the empty category in the next row
        // matches none of them.
        addSource(db, QStringLiteral("K100002"), QStringLiteral("9"), QStringLiteral("Beyond nine"), {}, {});
        addSource(db, QStringLiteral("K100003"), QString(), QStringLiteral("No category"), {}, {});
        addNote(db, QStringLiteral("K100004"), QStringLiteral("K100002"), QStringLiteral("Kept with it"),
                rtfOf(QStringLiteral("stray note")));
        // K999999 was never added, so this note has no source.
        addNote(db, QStringLiteral("K100005"), QStringLiteral("K999999"), QStringLiteral("Orphan"),
                rtfOf(QStringLiteral("lost source")));
    }
    const Run run = runTool({QStringLiteral("export"), path});
    QCOMPARE(run.status, 0);
    // Strays come after the nine categories. A stray source still carries its own note, and the
    // orphan note appears with no Source line above it.
    QVERIFY2(
        run.out.endsWith(QStringLiteral("== Sources outside the nine categories ==\n\n"
                                        "Source: Beyond nine\nURL: \n  Note: Kept with it\n    stray note\n\n"
                                        "Source: No category\nURL: \n\n"
                                        "== Notes without their source ==\n\n"
                                        "  Note: Orphan\n    lost source\n")),
        qPrintable(run.out));
    // The three sources appear once each, so strays are not repeated inside the regular
    // categories.
    QCOMPARE(run.out.count(QStringLiteral("Source: ")), 3);
}

void ExportTest::htmlEmbedsPictures() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pictures.mdb"));
    CreateResearchDatabase(path, kInitialCategoryNames);
    // The picture is built as a 4 by 3 red PNG in memory and stored as hex digits in a \pict
    // \pngblip group. The test then reads the image back from the data URL in the HTML.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    {
        Database db(path);
        addSource(db, QStringLiteral("K111111"), QStringLiteral("0"), QStringLiteral("With a picture"),
                  QString(),
                  rtfOf(QStringLiteral("before {\\pict\\pngblip\\picw4\\pich3 ") +
                        QString::fromLatin1(png.toHex()) + QStringLiteral("} after")));
    }
    const Run run =
        runTool({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), path});
    QCOMPARE(run.status, 0);
    const qsizetype at = run.out.indexOf(QStringLiteral("src=\"data:image/png;base64,"));
    QVERIFY2(at >= 0, qPrintable(run.out));
    // sizeof counts the terminating null of the literal, hence the minus one. start is the index
    // just past "base64,".
    const qsizetype start = at + int(sizeof("src=\"data:image/png;base64,")) - 1;
    // The base64 payload runs from start to the next double quote.
    const QByteArray embedded =
        QByteArray::fromBase64(run.out.mid(start, run.out.indexOf(u'"', start) - start).toLatin1());
    QImage shown;
    QVERIFY(shown.loadFromData(embedded, "PNG"));
    QCOMPARE(shown.size(), QSize(4, 3));
    // Checking a pixel's colour shows that the image data survived, not just the PNG header.
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red));
}

// A terminal acts on what a text export holds: escape sequences, bells and line breaks
// from titles, URLs and category names arrive escaped; research text keeps its layout.
void ExportTest::textEscapesControlCharacters() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.mdb"));
    CategoryNames names = kInitialCategoryNames;
    // The category name holds an escape sequence that ends with a bell character.
    names[0] = QStringLiteral("Cat\u001b]0;owned\u0007");
    CreateResearchDatabase(path, names);
    {
        Database db(path);
        addSource(db, QStringLiteral("K111111"), QStringLiteral("0"),
                  QStringLiteral("Bell\u0007 \u001b[31mred\r\nSource: fake\u009b2J"),
                  QStringLiteral("http://x/\nURL: y"),
                  rtfOf(QStringLiteral("a\\tab b\\line c\\par \\u27?[2J\\'1b[3J\\'07d")));
        addNote(db, QStringLiteral("K444444"), QStringLiteral("K111111"), QStringLiteral("\ttabbed"),
                QString());
    }
    const Run run = runTool({QStringLiteral("export"), path});
    QCOMPARE(run.status, 0);
    // In titles, URLs and category names, controls become \x with two lowercase hex digits. This
    // applies even to the tab that starts the note title, although a tab inside research text
    // stays a real tab.
    const QString expected = QStringLiteral("== Cat\\x1b]0;owned\\x07 ==\n\n"
                                            "Source: Bell\\x07 \\x1b[31mred\\x0d\\x0aSource: fake\\x9b2J\n"
                                            "URL: http://x/\\x0aURL: y\n"
                                            "  a\tb\n"
                                            "  c\n"
                                            "  [2J[3Jd\n"
                                            "  Note: \\x09tabbed\n\n");
    QVERIFY2(run.out.startsWith(expected), qPrintable(run.out));
    // Across the whole output, only newline and tab may appear as control characters.
    for (const QChar c : run.out)
        QVERIFY(c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control);
}

// A browser opens what the page links to: only the ordinary schemes become links,
// anything else (script, data) is shown as text, in the URL line and in the texts.
void ExportTest::htmlLinksOnlyKnownSchemes() {
    struct Case {
        QString url;
        bool linked;
    };
    // Upper-case HTTP is linked, so the scheme test ignores case. A leading space with a tab
    // inside "JaVa ScRiPt" is still refused. A host with no scheme, and file URLs, are not linked
    // either.
    const QList<Case> cases = {
        {QStringLiteral("https://example.com/a"), true},
        {QStringLiteral("HTTP://example.com/b"), true},
        {QStringLiteral("ftp://example.com/c"), true},
        {QStringLiteral("mailto:someone@example.com"), true},
        {QStringLiteral("file:///home/me/d.pdf"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral(" JaVa\tScRiPt:alert(2)"), false},
        {QStringLiteral("data:text/html,<script>alert(3)</script>"), false},
        {QStringLiteral("vbscript:msgbox(4)"), false},
        {QStringLiteral("www.example.com/e"), false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.mdb"));
    CreateResearchDatabase(path, kInitialCategoryNames);
    {
        Database db(path);
        for (int i = 0; i < int(cases.size()); ++i) {
            // Each URL also goes into an RTF HYPERLINK field whose visible text is "in text N".
            // This lets the same test cover links in the URL line and in the body.
            const QString field =
                QStringLiteral("{\\field{\\*\\fldinst HYPERLINK \"%1\"}{\\fldrslt in text %2}}")
                    .arg(cases[i].url, QString::number(i));
            addSource(db, QStringLiteral("K%1").arg(100000 + i), QStringLiteral("0"),
                      QStringLiteral("S%1").arg(i), cases[i].url, rtfOf(field));
        }
    }
    const Run run =
        runTool({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), path});
    QCOMPARE(run.status, 0);
    for (const Case& c : cases) {
        const QString href = QStringLiteral("href=\"%1\"").arg(c.url.toHtmlEscaped());
        // A known scheme must give exactly two hrefs, and any other scheme none.
        QVERIFY2(run.out.count(href) == (c.linked ? 2 : 0),
                 qPrintable(c.url)); // the URL line and the link in the text
        // Unlinked URLs must still be shown, as escaped text.
        QVERIFY2(run.out.contains(c.url.toHtmlEscaped()), qPrintable(c.url));
    }
    QVERIFY(!run.out.contains(QStringLiteral("href=\"javascript"), Qt::CaseInsensitive));
    // Index 5 is the mixed-case javascript case: its link text stays visible after the link is
    // removed.
    QVERIFY(run.out.contains(QStringLiteral("in text 5")));
}

// Unsafe links inside the text of another link, as a broken field leaves them: taking away one
// link joins runs, which once ended the export with a crash.
void ExportTest::htmlUnlinksLinksInsideLinks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested.mdb"));
    CreateResearchDatabase(path, kInitialCategoryNames);
    {
        Database db(path);
        addSource(db, QStringLiteral("K100000"), QStringLiteral("0"), QStringLiteral("Nested"), QString(),
                  QStringLiteral("{\\rtf1 {\\pard\\f0\\fs20 See {\\field{\\*\\fldinst{HYPERLINK\\u\uFFFD "
                                 "\"http://example.com/a?b=1\" }}{\\fldrslt{\\ul\\cf1 this} and page "
                                 "{\\field{\\*\\fldinst { PAGE }}{\\fldrslt {7}}} and {\\field{\\*\\fldinst "
                                 "HYPERLINK \\\\l \"anchor\"}{\\fldrslt inner link}}.\\par}"));
    }
    const Run run =
        runTool({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), path});
    // Exit status 0 shows that the export finished.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QStringLiteral("inner link")), qPrintable(run.out));
    // The inner anchor link's text survives, but no href to "#anchor" is written.
    QVERIFY(!run.out.contains(QStringLiteral("href=\"#anchor\"")));
}

QTEST_GUILESS_MAIN(ExportTest)
#include "tst_export.moc"
