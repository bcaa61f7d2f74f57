// The RTF reader: text against LibreOffice's reading of the same files, formats, pictures,
// plain-text extraction, and inputs that must not hurt it.

#include "editor/rtf/Rtf.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

namespace {

// Tests the RTF reader from several sides: the plain text it gives for each fixture against a
// stored reference, the character, paragraph, table and list formats it builds in a QTextDocument,
// how it stores pictures and objects, and that it finishes on broken or hostile input. Most tests
// parse with rtf::readRtf and then call rtf::plainText on the same bytes, which must give the same
// text without building a document. Several tests also write with rtf::writeRtf, read the result
// and write again, and require the second write to equal the first. The lookup helpers below use
// the first case-sensitive match of a probe word, so each probe checks the first place that word
// appears.
const QString kFixtures = rtfFixtures();
// Files here are read raw by plainTextEqualsDocumentText_data, whatever their content, with no
// header put in front of them.
const QString kFuzzCorpus = QStringLiteral(QUELLMARK_TEST_DATA "/../../fuzz/corpus");

// The text our reader must produce for a fixture: ours by design where a .expected.txt says
// so, else LibreOffice's (see tests/data/rtf/README.md).
QString expectedText(const QString& base) {
    // A hand-written .expected.txt wins and is used exactly as stored; only the fallback .txt
    // reference is adjusted below.
    if (QFile::exists(base + ".expected.txt"))
        return QString::fromUtf8(readFile(base + ".expected.txt"));
    QString lo = QString::fromUtf8(readFile(base + ".txt"));
    if (lo.endsWith(u'\n'))
        lo.chop(1);
    lo.replace(QChar(0x00A0), u' ');
    return lo;
}

// Goes the full way through a document; tests set this against rtf::plainText to show that both
// routes give the same text.
QString docText(const QByteArray& rtf) {
    QTextDocument doc;
    rtf::readRtf(rtf, doc);
    return doc.toPlainText();
}

// The format of the last character of the first occurrence of `text`.
QTextCharFormat formatOf(const QTextDocument& doc, const QString& text) {
    // A cursor holding a selection reports the format of the character before its end, which is
    // the last character of the match; a missing text returns a default-constructed format instead
    // of reading from a null cursor.
    const QTextCursor c = doc.find(text, 0, QTextDocument::FindCaseSensitively);
    if (c.isNull())
        return {};
    return c.charFormat();
}

// Format of the paragraph holding the first match; unlike formatOf, there is no check here for a
// missing match.
QTextBlockFormat blockOf(const QTextDocument& doc, const QString& text) {
    return doc.find(text, 0, QTextDocument::FindCaseSensitively).blockFormat();
}

// Shared prologue: font 0 Arial, font 1 Times New Roman, a colour table whose empty first entry
// makes \cf1 red and \cf2 green (0,128,0), and a paragraph in f0 at \fs20, which is 10 pt because
// \fs counts half-points. The outer group stays open, so each test appends its body and the
// closing brace.
const QByteArray kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                         "{\\f1\\froman\\fcharset0 Times New Roman;}}"
                         "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\\pard\\f0\\fs20 ";

// Encodes a solid red w by h image as PNG bytes, so a test can embed a picture whose decoded size
// it knows.
QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return data;
}

} // namespace

// Each private slot is one test; a slot with a _data twin runs once for each row added there.
class TstRtfReader : public QObject {
    Q_OBJECT

private slots:
    // One row per .rtf fixture, sorted by name; the row holds the path minus its four-character
    // ".rtf" suffix, so expectedText can find the reference files beside it.
    void textMatchesOracle_data() {
        QTest::addColumn<QString>("base");
        const QDir dir(kFixtures);
        const QStringList inputs = dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
        // At least 40 fixtures are required, so a wrong fixture directory fails here instead of
        // producing no rows at all.
        QVERIFY(inputs.size() >= 40);
        for (const QString& name : inputs)
            QTest::newRow(qPrintable(name)) << dir.filePath(name.chopped(4));
    }

    // The document route and the fast text extractor must both match the same reference text.
    void textMatchesOracle() {
        QFETCH(QString, base);
        const QByteArray rtf = readFile(base + ".rtf");
        const QString expected = expectedText(base);
        QCOMPARE(docText(rtf), expected);
        QCOMPARE(rtf::plainText(rtf), expected);
    }

    // plainText() is what search scans with; it must agree with the document on every input,
    // including the fuzzer's.
    void plainTextEqualsDocumentText_data() {
        QTest::addColumn<QByteArray>("rtf");
        // The fuzz corpus is taken whole, while the fixture directory gives only its .rtf files
        // and leaves out the reference texts stored beside them.
        for (const QString& dirPath : {kFixtures, kFuzzCorpus}) {
            const QDir dir(dirPath);
            const QStringList names = dir.entryList(QDir::Files, QDir::Name);
            for (const QString& name : names) {
                if (dirPath == kFixtures && !name.endsWith(u".rtf"))
                    continue;
                // Row names are prefixed with the directory name, so the two sources can be told
                // apart in the output.
                QTest::newRow(qPrintable(QFileInfo(dirPath).fileName() + u'/' + name))
                    << readFile(dir.filePath(name));
            }
        }
    }

    void plainTextEqualsDocumentText() {
        QFETCH(QByteArray, rtf);
        QCOMPARE(rtf::plainText(rtf), docText(rtf));
        // The check is repeated on the QString form from rtf::storedText, which readRtf and
        // plainText both accept as well.
        const QString stored = rtf::storedText(rtf);
        QTextDocument doc;
        rtf::readRtf(stored, doc);
        QCOMPARE(rtf::plainText(stored), doc.toPlainText());
    }

    void characterFormats() {
        QTextDocument doc;
        rtf::readRtf(readFile(kFixtures + "/formatting.rtf"), doc);

        // Weight is compared against thresholds, so any weight from Bold up counts as bold and
        // anything below DemiBold counts as plain.
        QVERIFY(formatOf(doc, "bold").fontWeight() >= QFont::Bold);
        QVERIFY(formatOf(doc, "plain").fontWeight() < QFont::DemiBold);
        QVERIFY(formatOf(doc, "italic").fontItalic());
        QVERIFY(!formatOf(doc, "bold").fontItalic());
        // Dotted underline must be kept as its own style, and struck text must carry strike-out
        // with no underline, so the two properties are not mixed up.
        QCOMPARE(formatOf(doc, "under").underlineStyle(), QTextCharFormat::SingleUnderline);
        QCOMPARE(formatOf(doc, "dotted").underlineStyle(), QTextCharFormat::DotLine);
        QCOMPARE(formatOf(doc, "struck").underlineStyle(), QTextCharFormat::NoUnderline);
        QVERIFY(formatOf(doc, "struck").fontStrikeOut());
        QCOMPARE(formatOf(doc, "red").foreground().color(), QColor(255, 0, 0));
        // Text in the default colour must have no foreground property at all, which is different
        // from having black set.
        QVERIFY(!formatOf(doc, "plain").hasProperty(QTextFormat::ForegroundBrush));
        // Two differently marked runs must both end up as the same green background brush.
        QCOMPARE(formatOf(doc, "bg").background().color(), QColor(0, 128, 0));
        QCOMPARE(formatOf(doc, "hl").background().color(), QColor(0, 128, 0));
        // fontPointSize is in points while RTF's \fs counts half-points, so 20 pt here and the 10
        // pt below stand for \fs40 and \fs20.
        QCOMPARE(formatOf(doc, "big").fontPointSize(), 20.0);
        QCOMPARE(formatOf(doc, "plain").fontPointSize(), 10.0);
        // fontFamilies is compared as a whole list, so exactly one family must be set.
        QCOMPARE(formatOf(doc, "times").fontFamilies().toStringList(), QStringList{"Times New Roman"});
        QCOMPARE(formatOf(doc, "plain").fontFamilies().toStringList(), QStringList{"Arial"});
        // Superscript and subscript arrive as the character's vertical alignment, not as a smaller
        // font size.
        QCOMPARE(formatOf(doc, "x2").verticalAlignment(), QTextCharFormat::AlignSuperScript);
        QCOMPARE(formatOf(doc, "H2").verticalAlignment(), QTextCharFormat::AlignSubScript);
    }

    void paragraphFormats() {
        QTextDocument doc;
        rtf::readRtf(readFile(kFixtures + "/formatting.rtf"), doc);
        // Only the horizontal bits of the alignment are compared, so a vertical flag set by the
        // reader does not matter.
        QCOMPARE(blockOf(doc, "plain").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(blockOf(doc, "centred").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(blockOf(doc, "right").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(blockOf(doc, "justified").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
        const QTextBlockFormat indented = blockOf(doc, "indented");
        // Lengths are read in twips and divided by 15: 720 gives 48, 360 gives 24, a first-line
        // indent of -360 gives -24, 120 gives 8 and 240 gives 16.
        QCOMPARE(indented.leftMargin(), 720 / 15.0);
        QCOMPARE(indented.rightMargin(), 360 / 15.0);
        QCOMPARE(indented.textIndent(), -360 / 15.0);
        QCOMPARE(indented.topMargin(), 120 / 15.0);
        QCOMPARE(indented.bottomMargin(), 240 / 15.0);
        // \pard resets what the paragraph before set
        QCOMPARE(blockOf(doc, "right").leftMargin(), 0.0);
    }

    // Group state: a closing brace restores what the group changed; \plain resets to the
    // default font at 12 pt.
    void groupsAndPlain() {
        QTextDocument doc;
        // Trace: "a" is plain; the group makes "in" bold, colour 1, font 1 and \fs40 (20 pt), and
        // its closing brace undoes all of that for "out"; \b\fs30 then makes "x" bold at 15 pt;
        // \plain drops bold and sets 12 pt for "y", not the header's 10 pt.
        rtf::readRtf(kHead + "a {\\b\\cf1\\f1\\fs40 in} out \\b\\fs30 x\\plain y\\par}", doc);
        QVERIFY(formatOf(doc, "in").fontWeight() >= QFont::Bold);
        QCOMPARE(formatOf(doc, "in").fontPointSize(), 20.0);
        QVERIFY(formatOf(doc, "out").fontWeight() < QFont::DemiBold);
        QVERIFY(!formatOf(doc, "out").hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(formatOf(doc, "out").fontFamilies().toStringList(), QStringList{"Arial"});
        QCOMPARE(formatOf(doc, "x").fontPointSize(), 15.0);
        QVERIFY(formatOf(doc, "y").fontWeight() < QFont::DemiBold);
        QCOMPARE(formatOf(doc, "y").fontPointSize(), 12.0);
    }

    // Older rich edit controls wrote the colour table without the leading ';': index 0 is then
    // a real colour, not "automatic".
    void colourTableWithoutAutoEntry() {
        QTextDocument doc;
        rtf::readRtf(readFile(kFixtures + "/richedit_old_plain.rtf"), doc);
        // Without the leading ';', index 0 holds a real colour, so "Old" reads as black instead of
        // having no colour set.
        QCOMPARE(formatOf(doc, "dark red").foreground().color(), QColor(128, 0, 0));
        QCOMPARE(formatOf(doc, "Old").foreground().color(), QColor(0, 0, 0));
    }

    void hyperlinks() {
        QTextDocument doc;
        rtf::readRtf(readFile(kFixtures + "/fields.rtf"), doc);
        // The result text of a hyperlink field becomes an anchor whose href is the field's target;
        // a query string and an in-document "#anchor" target are both kept as they are.
        const QTextCharFormat link = formatOf(doc, "the site");
        QVERIFY(link.isAnchor());
        QCOMPARE(link.anchorHref(), QStringLiteral("http://example.com/a?b=1"));
        QCOMPARE(formatOf(doc, "inner link").anchorHref(), QStringLiteral("#anchor"));
        // The texts of other fields, here "page" and "7", must stay ordinary text with no anchor.
        QVERIFY(!formatOf(doc, "page").isAnchor());
        QVERIFY(!formatOf(doc, "7").isAnchor());
    }

    void tablesBecomeRealTables() {
        QTextDocument doc;
        rtf::readRtf(readFile(kFixtures + "/tables.rtf"), doc);
        const QTextCursor a1 = doc.find("A1");
        QTextTable* table = a1.currentTable();
        QVERIFY(table);
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->columns(), 2);
        // cellAt(position) maps a document position to the cell that holds it.
        QCOMPARE(table->cellAt(a1.position()).column(), 0);
        const QTextCursor second = doc.find("second");
        QCOMPARE(second.currentTable(), table);
        QCOMPARE(table->cellAt(second.position()).row(), 1);
        QCOMPARE(table->cellAt(second.position()).column(), 1);
        // QList::value returns a default QTextLength when there are fewer than two width
        // constraints, so a missing column width fails this comparison.
        QCOMPARE(table->format().columnWidthConstraints().value(1),
                 QTextLength(QTextLength::FixedLength, 100));
        // Paragraphs before and after the rows must stay outside the table.
        QVERIFY(!doc.find("After").currentTable());
        QVERIFY(!doc.find("Before").currentTable());

        // a row longer than a table may be wide keeps the rest in its last cell
        rtf::readRtf("{\\rtf1 " + QByteArray("\\intbl c\\cell").repeated(70) + "\\row}", doc);
        table = doc.find("c").currentTable();
        QVERIFY(table);
        QCOMPARE(table->columns(), 64);
        QCOMPARE(table->cellAt(0, 63).firstCursorPosition().block().text(), QStringLiteral("ccccccc"));

        // rows of different widths: the table is as wide as its widest row
        rtf::readRtf(QByteArray("{\\rtf1 x\\par\\intbl a\\cell\\row\\intbl b\\cell c\\cell d\\cell\\row}"),
                     doc);
        table = doc.find("a").currentTable();
        QVERIFY(table);
        QCOMPARE(table->columns(), 3);
        QCOMPARE(doc.toPlainText(), QStringLiteral("x\na\n\n\nb\nc\nd\n"));
    }

    void pnListsBecomeRealLists() {
        QTextDocument doc;
        rtf::readRtf(readFile(kFixtures + "/lists_pn.rtf"), doc);
        // find without flags matches case-insensitively; the fixture's item texts are looked up
        // one by one.
        const QTextBlock first = doc.find("First bullet").block();
        const QTextBlock one = doc.find("One").block();
        QVERIFY(first.textList());
        QCOMPARE(first.textList()->format().style(), QTextListFormat::ListDisc);
        // Consecutive items of the same kind must share one QTextList and not get a list each.
        QCOMPARE(doc.find("Second bullet").block().textList(), first.textList());
        QVERIFY(one.textList());
        QCOMPARE(one.textList()->format().style(), QTextListFormat::ListDecimal);
        QCOMPARE(doc.find("Two").block().textList(), one.textList());
        // itemText is the marker that Qt draws, so "2." shows that numbering counts within the
        // list.
        QCOMPARE(one.textList()->itemText(doc.find("Two").block()), QStringLiteral("2."));
        QVERIFY(!doc.find("Normal").block().textList());
    }

    // A real list numbers from 1 and only while its items follow each other; a numbered list
    // that starts elsewhere or resumes after an interruption keeps its markers as text, so
    // its numbers survive reading and saving.
    void pnNumbersThatAListCannotShow_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed"); // real list items, with the numbers they show
        // Builds one paragraph the way old \pn numbering writes it: a \pntext group holding the
        // visible marker, then the \pn group holding the start number. Marker and \pnstart are
        // separate arguments, so a row can make them disagree.
        auto item = [](int marker, int start, const char* words) {
            return "{\\pntext " + QByteArray::number(marker) + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart" +
                   QByteArray::number(start) + "\\pnindent0{\\pntxta .}}" + words + "\\par\r\n";
        };
        const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\fs20 ";
        const QByteArray plain = "\\pard Note\\par\r\n";
        // Markers stay in the text as "5.\t" and "6.\t", and no real list is made.
        QTest::newRow("starts at 5") << head + item(5, 5, "five") + item(6, 5, "six") + "}"
                                     << QStringLiteral("5.\tfive\n6.\tsix") << QStringList{};
        // The first two items become a real list, with their markers taken out of the text; after
        // "Note", \pnstart3 restarts the count at 3, so those two items keep "3.\t" and "4.\t" as
        // text.
        QTest::newRow("resumed, pnstart continues")
            << head + item(1, 1, "one") + item(2, 1, "two") + plain + item(3, 3, "three") +
                   item(4, 3, "four") + "}"
            << QStringLiteral("one\ntwo\nNote\n3.\tthree\n4.\tfour") << QStringList{"1. one", "2. two"};
        // Here only the marker says 2, while \pnstart still says 1; the item keeps its marker as
        // text all the same.
        QTest::newRow("resumed, only the marker continues")
            << head + item(1, 1, "one") + plain + item(2, 1, "two") + "}"
            << QStringLiteral("one\nNote\n2.\ttwo") << QStringList{"1. one"};
        // Both runs start at 1, so the interruption just ends one list and the second run becomes
        // a new list numbered 1 and 2.
        QTest::newRow("a new list after an interruption")
            << head + item(1, 1, "one") + plain + item(1, 1, "uno") + item(2, 1, "dos") + "}"
            << QStringLiteral("one\nNote\nuno\ndos") << QStringList{"1. one", "1. uno", "2. dos"};
    }

    void pnNumbersThatAListCannotShow() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        QTextDocument doc;
        rtf::readRtf(rtf, doc);
        QCOMPARE(doc.toPlainText(), text);
        QCOMPARE(rtf::plainText(rtf), text);
        QStringList real;
        // Collects each list item's shown marker plus its text, in document order.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.textList())
                real.append(b.textList()->itemText(b) + u' ' + b.text());
        }
        QCOMPARE(real, listed);

        // Write, read, write: the text survives and the second write repeats the first byte for
        // byte, so numbers kept as text stay text.
        const QByteArray written = rtf::writeRtf(doc);
        QTextDocument again;
        rtf::readRtf(written, again);
        QCOMPARE(again.toPlainText(), text);
        QCOMPARE(rtf::writeRtf(again), written);
    }

    // A long run of bullets is read as several lists of a bounded length, each of the run's
    // format; the text, and the RTF written, are those of one list of the same paragraphs. A
    // numbered run stays one list, numbered through.
    void longListRuns_data() {
        QTest::addColumn<QByteArray>("pn");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QTextListFormat::Style>("style");
        // Bullets are expected to split at rtf::kBulletListLimit; the numbered row passes 0 to
        // mean no split at all.
        QTest::newRow("bullets") << QByteArray("{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}")
                                 << rtf::kBulletListLimit << QTextListFormat::ListDisc;
        QTest::newRow("numbers") << QByteArray("{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent0{\\pntxta .}}")
                                 << 0 << QTextListFormat::ListDecimal;
    }

    void longListRuns() {
        QFETCH(QByteArray, pn);
        QFETCH(int, limit);
        QFETCH(QTextListFormat::Style, style);
        // Two full chunks plus 7, so with a limit L the bullet run splits into lists of L, L and 7
        // items.
        const int items = 2 * rtf::kBulletListLimit + 7;
        QByteArray input = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\fs20 Before\\par\r\n";
        QStringList lines{QStringLiteral("Before")};
        for (int i = 0; i < items; ++i) {
            // Each item repeats \pard and the \pn group, the way separate paragraphs of one run
            // are written.
            input += "\\pard" + pn + "\\fi-360\\li360 item " + QByteArray::number(i) + "\\par\r\n";
            lines << QStringLiteral("item %1").arg(i);
        }
        input += "\\pard After\\par\r\n}";
        lines << QStringLiteral("After");

        QTextDocument doc;
        rtf::readRtf(input, doc);
        QCOMPARE(doc.toPlainText(), lines.join(u'\n'));
        QList<QTextList*> lists;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            QTextList* list = b.textList();
            // List membership must line up exactly with the "item" paragraphs; "Before" and
            // "After" must not join a list.
            QCOMPARE(list != nullptr, b.text().startsWith(QStringLiteral("item")));
            if (list && !lists.contains(list)) {
                QCOMPARE(list->format().style(), style);
                // Every list has the run's style and an indent of 1, so the split lists look like
                // one list.
                QCOMPARE(list->format().indent(), 1);
                lists.append(list);
            }
        }
        // Written before the merge below, so it can be set against the output of the merged
        // document.
        const QByteArray written = rtf::writeRtf(doc);
        if (limit == 0) {
            QCOMPARE(lists.size(), 1);
            // Numbered through: the last item's marker equals the item count, e.g. "N." for N
            // items.
            QCOMPARE(lists[0]->itemText(lists[0]->item(items - 1)), QStringLiteral("%1.").arg(items));
            return;
        }
        QCOMPARE(lists.size(), 3);
        QCOMPARE(lists[0]->count(), limit);
        QCOMPARE(lists[1]->count(), limit);
        QCOMPARE(lists[2]->count(), 7);
        // Moves every item of the later lists into the first. Each add takes the block out of its
        // old list, so walking from the last index down leaves the lower indices where they were.
        for (QTextList* rest : {lists[1], lists[2]}) {
            for (int i = rest->count() - 1; i >= 0; --i)
                lists[0]->add(rest->item(i));
        }
        QCOMPARE(lists[0]->count(), items);
        // One merged list must write exactly what the three split lists wrote.
        QCOMPARE(rtf::writeRtf(doc), written);
    }

    void pictures() {
        const QByteArray png = pngBytes(4, 3);
        const QByteArray wmf = QByteArray::fromHex("010009000003220000000000050000000b02000000000500");
        // Three pictures: a 4 by 3 PNG with a goal size of 600 by 450 twips, a metafile with a 50%
        // horizontal scale, and a JPEG whose data does not decode.
        const QByteArray rtf =
            kHead + "a{\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450 " + png.toHex() +
            "}b{\\pict\\wmetafile8\\picw1764\\pich882\\picwgoal1500\\pichgoal750\\picscalex50 " +
            wmf.toHex() + "}c{\\pict\\jpegblip\\picw4\\pich3 4a554e4b}\\par}";
        QTextDocument doc;
        rtf::readRtf(rtf, doc);
        // Each picture takes up one object-replacement character, U+FFFC.
        QCOMPARE(doc.toPlainText(), QStringLiteral("a\uFFFCb\uFFFCc\uFFFC"));
        QCOMPARE(rtf::embeddedObjectCount(doc), 3);

        QTextCursor c(&doc);
        // The format at a position belongs to the character before it, so positions 2, 4 and 6
        // land on the three pictures.
        c.setPosition(2);
        const QTextImageFormat shown = c.charFormat().toImageFormat();
        QVERIFY(shown.isValid());
        QVERIFY(!shown.property(rtf::PicturePlaceholder).toBool());
        const QImage img = doc.resource(QTextDocument::ImageResource, QUrl(shown.name())).value<QImage>();
        QCOMPARE(img.size(), QSize(4, 3));
        // The shown size comes from the goal size, not the pixels: 600 / 15 = 40 and 450 / 15 =
        // 30.
        QCOMPARE(shown.width(), 40.0);
        QCOMPARE(shown.height(), 30.0);

        c.setPosition(4);
        const QTextImageFormat meta = c.charFormat().toImageFormat();
        // The metafile is kept as a placeholder with its raw bytes under rtf::PictureData, yet it
        // still has an image resource to draw.
        QVERIFY(meta.property(rtf::PicturePlaceholder).toBool());
        QCOMPARE(meta.property(rtf::PictureData).toByteArray(), wmf);
        QCOMPARE(meta.width(), 50.0); // 1500 twips at 50 %
        QVERIFY(doc.resource(QTextDocument::ImageResource, QUrl(meta.name())).isValid());

        // data that does not decode still counts and is kept
        c.setPosition(6);
        QVERIFY(c.charFormat().property(rtf::PicturePlaceholder).toBool());
        QCOMPARE(c.charFormat().property(rtf::PictureData).toByteArray(), QByteArray("JUNK"));

        // the metafile's bytes go out unchanged
        const QByteArray written = rtf::writeRtf(doc);
        // The written RTF must carry the metafile's original \picw and \pich words and the same
        // hex data.
        QVERIFY(written.contains("\\wmetafile8\\picw1764\\pich882"));
        QVERIFY(written.contains(wmf.toHex()));
    }

    // A picture has the character format of the text around it, so a selection over both reads
    // as one format and text typed after the picture goes on in it.
    void picturesTakeTheSurroundingFormat_data() {
        QTest::addColumn<QByteArray>("picture");
        // A decodable PNG and a placeholder metafile are both tried, because the reader stores
        // them differently.
        QTest::newRow("png") << "\\pngblip\\picw1\\pich1 " + pngBytes(1, 1).toHex();
        QTest::newRow("wmetafile8") << QByteArray("\\wmetafile8\\picw1764\\pich882 "
                                                  "010009000003220000000000050000000b02000000000500");
    }

    void picturesTakeTheSurroundingFormat() {
        QFETCH(QByteArray, picture);
        const QByteArray rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs20\\b a{\\pict" + picture + "}b}";
        QTextDocument doc;
        rtf::readRtf(rtf, doc);
        QCOMPARE(doc.toPlainText(), QStringLiteral("a\uFFFCb"));
        QTextCursor c(&doc);
        for (int pos : {1, 2, 3}) { // after a, the picture, b
            c.setPosition(pos);
            const QTextCharFormat f = c.charFormat();
            // Only position 2 is the picture; all three positions must still share font, size and
            // weight.
            QCOMPARE(f.isImageFormat(), pos == 2);
            QCOMPARE(f.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
            QCOMPARE(f.fontPointSize(), 10.0);
            QCOMPARE(f.fontWeight(), int(QFont::Bold));
        }
        // Reading what was written and writing again must give the same bytes, so the picture's
        // format stays stable across saves.
        const QByteArray written = rtf::writeRtf(doc);
        QTextDocument again;
        rtf::readRtf(written, again);
        QCOMPARE(rtf::writeRtf(again), written);
    }

    // A device-independent bitmap is shown through a BMP header made for it.
    void dibPictures() {
        QByteArray dib = QByteArray::fromHex(
            "28000000020000000200000001001800000000000000000000000000000000000000000000000000");
        dib += QByteArray::fromHex("0000ff0000ff0000") +
               QByteArray::fromHex("0000ff0000ff0000"); // red, bottom-up
        QTextDocument doc;
        // The \dibitmap0 data carries the bitmap header and pixels but no file header.
        rtf::readRtf(QByteArray("{\\rtf1 {\\pict\\dibitmap0\\picw2\\pich2 ") + dib.toHex() + "}}", doc);
        QTextCursor c(&doc);
        c.setPosition(1);
        const QTextImageFormat f = c.charFormat().toImageFormat();
        // This bitmap decodes, so it is shown as an image, not as a placeholder.
        QVERIFY(!f.property(rtf::PicturePlaceholder).toBool());
        const QImage img = doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
        QCOMPARE(img.size(), QSize(2, 2));
        // A red pixel in the decoded image shows that the bytes were read as pixel data.
        QCOMPARE(img.pixelColor(1, 1), QColor(255, 0, 0));
    }

    // A picture inside an object's \result shows; the object's own group is written back
    // as it was.
    void objectsKeepTheirData() {
        QTextDocument doc;
        const QByteArray rtf = readFile(kFixtures + "/object_result.rtf");
        rtf::readRtf(rtf, doc);
        QCOMPARE(rtf::embeddedObjectCount(doc), 1);
        const QByteArray written = rtf::writeRtf(doc);
        // The object group is cut from the input from "{\object" to the first "}}}" after it, and
        // must appear unchanged in the output.
        const qsizetype start = rtf.indexOf("{\\object");
        const qsizetype end = rtf.indexOf("}}}", start) + 3;
        QVERIFY(written.contains(rtf.mid(start, end - start)));
    }

    void insertRtfReplacesSelection() {
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText("Hello cruel world");
        c.setPosition(6);
        // Selects "cruel", positions 6 to 11.
        c.setPosition(11, QTextCursor::KeepAnchor);
        // The pasted text's closing \par adds no paragraph break; the cursor ends after "kind", at
        // 6 + 4 = 10.
        rtf::insertRtf(kHead + "{\\b kind}\\par}", c);
        QCOMPARE(doc.toPlainText(), QStringLiteral("Hello kind world"));
        QVERIFY(formatOf(doc, "kind").fontWeight() >= QFont::Bold);
        QCOMPARE(c.position(), 10);

        c.setPosition(0);
        // At the start of the document, the inner \par splits "one" from "two", but the final \par
        // again adds nothing, so "two" joins the old first paragraph.
        rtf::insertRtf(kHead + "one\\par two\\par}", c);
        QCOMPARE(doc.toPlainText(), QStringLiteral("one\ntwoHello kind world"));
    }

    void notRtfIsPlainText_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        // Input without an RTF header is shown as text, and CRLF and LF both end a line.
        QTest::newRow("ascii lines") << QByteArray("line one\r\nline two\nthree")
                                     << "line one\nline two\nthree";
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9");
        // Bytes that are not valid UTF-8 are read as Windows-1252, where 0xE9 is é and 0x80 is the
        // euro sign.
        QTest::newRow("cp1252") << QByteArray("caf\xe9 \x80") << QStringLiteral("caf\u00e9 \u20ac");
        // Braces and control words without the {\rtf header are kept as literal text.
        QTest::newRow("rtf-like but not rtf") << QByteArray("{\\b not rtf}") << "{\\b not rtf}";
        // Empty input gives an empty text, not an error.
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void notRtfIsPlainText() {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(docText(input), expected);
        QCOMPARE(rtf::plainText(input), expected);
    }

    void storedTextRoundTrip() {
        QByteArray all;
        // All 256 byte values must come back unchanged after storedText and rtfBytes.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(rtf::rtfBytes(rtf::storedText(all)), all);
        const QString wide = QStringLiteral("{\\rtf1 \u65e5\u672c}");
        // A string holding characters beyond one byte comes back from rtfBytes as its UTF-8
        // encoding.
        QCOMPARE(rtf::rtfBytes(wide), wide.toUtf8());
        QTextDocument doc;
        // readRtf also takes a QString; a string that is not RTF reads as itself.
        rtf::readRtf(QStringLiteral("plain stored text"), doc);
        QCOMPARE(doc.toPlainText(), QStringLiteral("plain stored text"));
        // \'e9 in the stored form still decodes to é through the header's code page 1252.
        rtf::readRtf(rtf::storedText(kHead + "caf\\'e9\\par}"), doc);
        QCOMPARE(doc.toPlainText(), QStringLiteral("caf\u00e9"));
    }

    // Inputs that must end, quickly and without harm.
    void robustness_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("mustContain");
        // 100000 groups opened and never closed; the text inside them must still show.
        QTest::newRow("100000 nested groups") << QByteArray("{\\rtf1 a") + QByteArray(100000, '{') + "deep"
                                              << "deep";
        QTest::newRow("100000 nested closed") << QByteArray("{\\rtf1 a") + QByteArray(100000, '{') + "deep" +
                                                     QByteArray(100000, '}') + " after}"
                                              << "deep";
        // A skipped \* destination with 100000 unclosed groups inside must not swallow the "a"
        // that comes before it.
        QTest::newRow("nested skipped groups")
            << QByteArray("{\\rtf1 a{\\*\\x") + QByteArray(100000, '{') + "}b"
            << "a";
        // Input that ends in the middle of a picture's hex data, a control word, a bare backslash
        // or an escape must still keep the text read so far.
        QTest::newRow("truncated in a picture") << kHead + "text{\\pict\\pngblip 89504e"
                                                << "text";
        QTest::newRow("truncated in a control word") << kHead + "text\\fs"
                                                     << "text";
        QTest::newRow("truncated after backslash") << kHead + "text\\"
                                                   << "text";
        QTest::newRow("truncated hex escape") << kHead + "text\\'e"
                                              << "text";
        // Closing braces past the outer group must not lose the text before them.
        QTest::newRow("extra closing braces") << kHead + "one}}}} two"
                                              << "one";
        // \bin asks for about a billion raw bytes when only a few are left; reading must stop at
        // the end of the input.
        QTest::newRow("bin larger than input") << kHead + "x\\bin999999999 abc"
                                               << "x";
        // A negative \bin length consumes nothing, so "abc" still shows.
        QTest::newRow("bin negative") << kHead + "x\\bin-5 abc}"
                                      << "abc";
        // The space after \bin2 ends the control word, the next two bytes "}}" are binary data,
        // and only the third brace closes the skipped group, which leaves "ab".
        QTest::newRow("bin in skipped group") << kHead + "a{\\*\\foo\\bin2 }}}b}"
                                              << "ab";
        QTest::newRow("huge numbers") << kHead + "\\fs99999999999999999999 \\u99999999999 \\uc999999 z"
                                      << "";
        // A 5000-letter control word must end at the space, so "ok" follows as text.
        QTest::newRow("long control word") << kHead + "\\" + QByteArray(5000, 'a') + " ok}"
                                           << "ok";
        // 20000 font entries, all with the same number.
        QTest::newRow("many fonts") << "{\\rtf1{\\fonttbl" + QByteArray("{\\f1 A;}").repeated(20000) + "}x}"
                                    << "x";
        // A header followed by nothing but closing braces.
        QTest::newRow("only braces") << QByteArray("{\\rtf") + QByteArray(5000, '}') << "";
        QTest::newRow("picture in a group that begins a table")
            << QByteArray("{\\rtf1 a\\par{\\intbl\\pict\\wmetafile8 0100}b\\cell\\row c}") << "a";
        // 55357 is a lone high surrogate (0xD83D) right before a picture group.
        QTest::newRow("surrogate half before a picture")
            << QByteArray("{\\rtf1 a{\\u55357\\u\\pict 00}b}") << "a";
        // 5000 table rows of 64 cells each.
        QTest::newRow("wide rows, many of them")
            << "{\\rtf1\\trowd" + QByteArray("\\cellx1").repeated(64) +
                   QByteArray("\\intbl x\\cell\\row").repeated(5000) + "}"
            << "x";
        // 3000 cells in one row, far past the 64-column cap.
        QTest::newRow("a row of many cells")
            << "{\\rtf1 " + QByteArray("\\intbl c\\cell").repeated(3000) + "\\row}"
            << "c";
        // Raw NUL bytes and an escaped \'00 are dropped, so a, b and c run together.
        QTest::newRow("nul bytes") << kHead + QByteArrayLiteral("a\0b\0\\'00c}") << "abc";
    }

    void robustness() {
        QFETCH(QByteArray, input);
        QFETCH(QString, mustContain);
        QTextDocument doc;
        rtf::readRtf(input, doc);
        // On failure, the message shows the first 200 characters of what was read.
        QVERIFY2(doc.toPlainText().contains(mustContain), qPrintable(doc.toPlainText().left(200)));
        // For every input here, the fast extractor must agree with the document, and writing the
        // result must still start with an RTF header.
        QCOMPARE(rtf::plainText(input), doc.toPlainText());
        const QByteArray written = rtf::writeRtf(doc);
        QVERIFY(written.startsWith("{\\rtf1"));
    }

    void randomBytes() {
        // A fixed seed makes the 300 inputs the same on every run, so a failure can be repeated.
        QRandomGenerator rng(20240601);
        for (int round = 0; round < 300; ++round) {
            QByteArray data("{\\rtf1 ");
            const int n = int(rng.bounded(4000));
            // Mostly RTF syntax characters and letters, plus a few high bytes.
            static const char alphabet[] = "{}\\'*abcdefuplrtinx0123456789- ;\r\n\x80\xe9\x8d";
            for (int i = 0; i < n; ++i) {
                // One byte in four is drawn from all 256 values instead of from the alphabet;
                // sizeof - 1 leaves out the string's closing NUL.
                data.append(rng.bounded(4) == 0 ? char(rng.bounded(256))
                                                : alphabet[rng.bounded(int(sizeof(alphabet) - 1))]);
            }
            QTextDocument doc;
            rtf::readRtf(data, doc);
            // Only agreement is checked; the random text has no expected content.
            QCOMPARE(rtf::plainText(data), doc.toPlainText());
        }
    }
};

QTEST_MAIN(TstRtfReader)
#include "tst_rtfreader.moc"
