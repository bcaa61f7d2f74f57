// The RTF writer: the rich edit dialect, 7-bit output, and the round trip through the reader.

#include "editor/rtf/Rtf.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

namespace {

// Tests the RTF writer: the exact bytes it produces for simple documents, how it escapes
// characters into 7-bit output, adding a paragraph to stored text, and that a write, a read and a
// second write give the same bytes. The describe helpers flatten a document into one string per
// paragraph and one per character, so two documents can be compared with a single QCOMPARE.
// features reduces one character's format to a short label for the tests of notes, highlighting,
// capitals and the Symbol font. Later tests cover tables, selections, edited notes, and paragraphs
// cut into pieces by rtf::cutIntoPieces that must still be written as one.
const QString kFixtures = rtfFixtures();

// What a user sees of a character's format, as one comparable text.
QString describe(const QTextCharFormat& f) {
    // Weight is reduced to a bold flag at DemiBold, so weights that mean the same boldness compare
    // equal. Colours and the href are included only when they are set, so an unset colour and
    // black give different strings.
    QStringList parts;
    parts << f.fontFamilies().toStringList().join(u',') << QString::number(f.fontPointSize())
          << QString::number(f.fontWeight() >= QFont::DemiBold) << QString::number(f.fontItalic())
          << QString::number(f.underlineStyle()) << QString::number(f.fontStrikeOut())
          << QString::number(int(f.verticalAlignment())) << QString::number(int(f.fontCapitalization()))
          << (f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString())
          << (f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString())
          << (f.isAnchor() ? f.anchorHref() : QString());
    // For a picture, its size and its raw PictureData bytes in hex are added, so a changed scale
    // or altered data shows up.
    if (f.isImageFormat()) {
        const QTextImageFormat i = f.toImageFormat();
        parts << QString::number(i.width()) << QString::number(i.height())
              << QString::fromLatin1(i.property(rtf::PictureData).toByteArray().toHex());
    }
    return parts.join(u'|');
}

// One entry per paragraph: its table cell, if any, then alignment, left and right margins,
// first-line indent, top and bottom spacing, and the list style number, 0 outside a list.
QString describe(const QTextBlock& b) {
    const QTextBlockFormat f = b.blockFormat();
    QString cell;
    // QTextCursor(b) stands at the paragraph's start, which is enough to find the table and cell
    // that hold it.
    if (const QTextTable* t = QTextCursor(b).currentTable()) {
        const QTextTableCell c = t->cellAt(b.position());
        cell = QStringLiteral("cell %1,%2 of %3x%4 ")
                   .arg(c.row())
                   .arg(c.column())
                   .arg(t->rows())
                   .arg(t->columns());
    }
    // Alignment is the raw horizontal flag value; in the tables test, for example, 1 is
    // Qt::AlignLeft.
    return cell + QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                      .arg(int(f.alignment() & Qt::AlignHorizontal_Mask))
                      .arg(f.leftMargin())
                      .arg(f.rightMargin())
                      .arg(f.textIndent())
                      .arg(f.topMargin())
                      .arg(f.bottomMargin())
                      .arg(b.textList() ? int(b.textList()->format().style()) : 0);
}

// Every character's format and every paragraph's format.
QStringList describe(const QTextDocument& doc) {
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out << describe(b);
        // Each character is listed as "c=format", so a failed comparison points to the exact
        // character that differs.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QString d = describe(frag.charFormat());
            for (QChar c : frag.text())
                out << QString(c) + u'=' + d;
        }
    }
    return out;
}

// What the character at `text`'s first occurrence shows beyond plain text.
QString features(const QTextDocument& doc, const QString& text) {
    const QTextCursor found = doc.find(text, 0, QTextDocument::FindCaseSensitively);
    // "(missing)" turns an absent text into a readable mismatch instead of the format of a null
    // cursor.
    if (found.isNull())
        return QStringLiteral("(missing)");
    const QTextCharFormat f = found.charFormat();
    QStringList out;
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        out << "super";
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        out << "background " + f.background().color().name();
    if (f.fontCapitalization() == QFont::SmallCaps)
        out << "small caps";
    if (f.fontCapitalization() == QFont::AllUppercase)
        out << "caps";
    // Note anchors are recognised by the rtf::NoteAnchor property; the label gives the kind and
    // the shown mark, e.g. "footnote 1" or "endnote i".
    if (f.hasProperty(rtf::NoteAnchor))
        out << (f.boolProperty(rtf::NoteEndnote) ? "endnote " : "footnote ") +
                   f.stringProperty(rtf::NoteMark);
    // Only the first family counts as the character's face.
    if (f.fontFamilies().toStringList().value(0) == u"Symbol")
        out << "Symbol";
    return out.join(u", ");
}

bool isSevenBit(const QByteArray& data) {
    // NUL is rejected along with every byte from 0x80 up, so a written raw zero fails too.
    return std::all_of(data.begin(), data.end(), [](char c) { return uchar(c) < 0x80 && c != 0; });
}

} // namespace

class TstRtfWriter : public QObject {
    Q_OBJECT

private slots:
    void richEditDialect() {
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextCharFormat plain;
        plain.setFontFamilies({"Arial"});
        plain.setFontPointSize(10);
        QTextCharFormat redBold = plain;
        redBold.setForeground(QColor(255, 0, 0));
        redBold.setFontWeight(QFont::Bold);
        c.insertText("Plain ", plain);
        c.insertText("red bold", redBold);
        c.insertBlock();
        c.insertText("next", plain);
        // Pins the exact layout: font 0 is Arial with \fnil, the colour table starts with its
        // empty automatic entry so red is \cf1, 10 pt is \fs20, and the second paragraph turns
        // colour and bold off with \cf0\b0 before "next". Lines end in CRLF.
        const QByteArray expected =
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
            "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
            "\\viewkind4\\uc1\\pard\\f0\\fs20 Plain \\cf1\\b red bold\\par\r\n"
            "\\cf0\\b0 next\\par\r\n"
            "}\r\n";
        QCOMPARE(rtf::writeRtf(doc), expected);
    }

    void charactersAreEscaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("body");
        // Backslash and braces each get a backslash in front.
        QTest::newRow("specials") << "a\\b{c}" << QByteArray(" a\\\\b\\{c\\}\\par");
        // Characters in code page 1252 go out as \'hh: é is e9, the euro sign 80 and the right
        // quote 92.
        QTest::newRow("cp1252") << QStringLiteral("caf\u00e9 \u20ac\u2019")
                                << QByteArray(" caf\\'e9 \\'80\\'92\\par");
        QTest::newRow("other scripts")
            << QStringLiteral("\u03a9\u65e5") << QByteArray("\\u937?\\u26085?\\par");
        // N is a signed 16-bit value, so U+F0B7 (61623) is written as 61623 - 65536 = -3913.
        QTest::newRow("above 32767") << QStringLiteral("\uf0b7") << QByteArray("\\u-3913?\\par");
        // A character beyond U+FFFF is written as its two UTF-16 halves: 0xD83D gives -10179 and
        // 0xDE00 gives -8704.
        QTest::newRow("surrogate pair")
            << QStringLiteral("\U0001F600") << QByteArray("\\u-10179?\\u-8704?\\par");
        // A tab becomes \tab and U+2028 becomes \line.
        QTest::newRow("tab and line")
            << QStringLiteral("a\tb\u2028c") << QByteArray(" a\\tab b\\line c\\par");
        // A no-break space is written as its code-page byte, \'a0.
        QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << QByteArray(" a\\'a0b\\par");
    }

    void charactersAreEscaped() {
        QFETCH(QString, text);
        QFETCH(QByteArray, body);
        QTextDocument doc;
        QTextCharFormat f;
        f.setFontFamilies({"Arial"});
        f.setFontPointSize(10);
        QTextCursor(&doc).insertText(text, f);
        const QByteArray rtf = rtf::writeRtf(doc);
        QVERIFY(isSevenBit(rtf));
        QVERIFY2(rtf.contains("\\f0\\fs20" + body + "\r\n}"), rtf.constData());
        QTextDocument back;
        rtf::readRtf(rtf, back);
        QCOMPARE(back.toPlainText(), doc.toPlainText());
    }

    // Text in the Symbol font goes out as the font's bytes where it has the character, as
    // \\uN where it has not (letters typed in that font too), and reads back the same.
    void symbolFontText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("body");
        // In the Symbol font, α is the byte 'a', ≥ is \'b3, ∴ is \'5c, and even a plain { is
        // written as \'7b instead of \{.
        QTest::newRow("its characters")
            << QStringLiteral("\u03b1 \u2265\u2234{") << QByteArray(" a \\'b3\\'5c\\'7b\\par");
        QTest::newRow("letters it has not")
            << QStringLiteral("a\\\u00a0\u00e9") << QByteArray("\\u97?\\u92?\\u160?\\u233?\\par");
        // Private-use U+F0F0 maps to the font's byte F0.
        QTest::newRow("its private characters") << QStringLiteral("\uf0f0") << QByteArray("\\'f0\\par");
    }

    void symbolFontText() {
        QFETCH(QString, text);
        QFETCH(QByteArray, body);
        QTextDocument doc;
        QTextCharFormat f;
        f.setFontFamilies({"Symbol"});
        f.setFontPointSize(10);
        QTextCursor(&doc).insertText(text, f);
        const QByteArray rtf = rtf::writeRtf(doc);
        // The Symbol entry in the font table is written with \fcharset2.
        QVERIFY2(rtf.contains("{\\f0\\fnil\\fcharset2 Symbol;}"), rtf.constData());
        QVERIFY2(rtf.contains("\\f0\\fs20" + body + "\r\n}"), rtf.constData());
        QTextDocument back;
        rtf::readRtf(rtf, back);
        // Read back, the bytes must decode to the same characters.
        QCOMPARE(back.begin().text(), text);
    }

    // A paragraph added at the end of a stored text: through the document where nothing is lost on
    // the way, in place where the text may hold what the editor cannot show; refused where neither
    // is safe.
    void appendParagraph_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plain"); // after; empty when refused
        // What the editor cannot show, kept as it was; empty where the text goes through the writer.
        QTest::addColumn<QString>("kept");

        // A small document from the writer that ends in a bold run, used to check that the added
        // line does not take on bold.
        QTextDocument own;
        QTextCursor c(&own);
        QTextCharFormat plain;
        plain.setFontFamilies({"Arial"});
        plain.setFontPointSize(10);
        QTextCharFormat bold = plain;
        bold.setFontWeight(QFont::Bold);
        c.insertText("First", plain);
        c.insertBlock();
        c.insertText("ends ", plain);
        c.insertText("bold", bold);
        // The added line mixes braces, a backslash, a code-page letter, the euro sign and a
        // character beyond U+FFFF, all of which need escaping.
        const QString line = QStringLiteral("Added {x} \\ \u00e9 \u20ac \U0001F600");

        // Empty stored text yields just the line.
        QTest::newRow("empty") << QString() << line << QString();
        QTest::newRow("written by this program")
            << rtf::storedText(rtf::writeRtf(own)) << "First\nends bold\n" + line << QString();
        // Text in this layout must be kept byte for byte instead of being rewritten through the
        // document; the "kept" column names the stretch that must survive.
        QTest::newRow("rich edit text, last paragraph ended")
            << QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\viewkind4\\uc1"
                              "\\pard\\f0\\fs20\\b Hello\\par\r\n}\r\n")
            << "Hello\n" + line << QStringLiteral("\\viewkind4\\uc1\\pard\\f0\\fs20\\b Hello\\par");
        // Section columns, a page field and an unknown destination are kept as they were, even
        // though the last paragraph has no \par; the field's result "1" still counts in the plain
        // text.
        QTest::newRow("a field and columns, last paragraph open")
            << QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\sectd\\cols2\\f0 "
                              "Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of {\\*\\unknown kept}two}")
            << "Page 1 of two\n" + line
            << QStringLiteral(
                   "\\cols2\\f0 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of {\\*\\unknown kept}two");
        // Plain text goes through the document, and CRLF becomes a paragraph break.
        QTest::newRow("plain text") << QStringLiteral("one\r\ntwo") << "one\ntwo\n" + line << QString();
        // U+0001 is a character no document holds, so the append is refused.
        QTest::newRow("plain text with a character no document holds")
            << QStringLiteral("one\u0001two") << QString() << QString();
        // Braces left open: refused too.
        QTest::newRow("RTF cut off") << QStringLiteral("{\\rtf1\\ansi abc {\\b def") << QString()
                                     << QString();
    }

    void appendParagraph() {
        QFETCH(QString, stored);
        QFETCH(QString, plain);
        QFETCH(QString, kept);
        const QString line = QStringLiteral("Added {x} \\ \u00e9 \u20ac \U0001F600");
        // An empty optional means the append was refused.
        const std::optional<QString> after = rtf::appendParagraph(stored, line);
        if (plain.isEmpty()) {
            QVERIFY(!after);
            return;
        }
        QVERIFY(after);
        // The result's plain text is checked first; the "kept" column then decides how its bytes
        // are checked.
        QCOMPARE(rtf::plainText(*after), plain);
        QTextDocument back;
        rtf::readRtf(*after, back);
        // With nothing to keep, the result must be exactly what the writer produces for it, which
        // shows it went through the document; otherwise the kept stretch must appear in it
        // unchanged.
        if (kept.isEmpty())
            QCOMPARE(rtf::writeRtf(back), rtf::rtfBytes(*after));
        else
            QVERIFY2(after->contains(kept), qPrintable(*after));
        // The line does not take the emphasis the text ends in.
        const QTextCursor added = back.find(QStringLiteral("Added"));
        QVERIFY(!added.isNull());
        // Compared with Normal exactly, so any leftover weight from the bold run fails.
        QCOMPARE(added.charFormat().fontWeight(), int(QFont::Normal));
    }

    // Write, read, write: the same bytes; the read document has the same text and formats.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("input");
        const QDir dir(kFixtures);
        // The same fixtures as the reader tests, but the whole file is passed in, not a path.
        for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(name)) << readFile(dir.filePath(name));
    }

    void roundTrip() {
        QFETCH(QByteArray, input);
        QTextDocument first;
        rtf::readRtf(input, first);
        const QByteArray written = rtf::writeRtf(first);
        // Every write must be 7-bit with no NUL, including those from fixtures with 8-bit text.
        QVERIFY(isSevenBit(written));
        QTextDocument second;
        rtf::readRtf(written, second);
        QCOMPARE(second.toPlainText(), first.toPlainText());
        // Text alone is not enough: each character's and each paragraph's format must match too.
        QCOMPARE(describe(second), describe(first));
        QCOMPARE(rtf::embeddedObjectCount(second), rtf::embeddedObjectCount(first));
        // The second write must repeat the first byte for byte.
        QCOMPARE(rtf::writeRtf(second), written);
    }

    // A long text written in steps is the same text written at once, pauses and all: every
    // fixture (tables, notes, pictures, lists among them) one after the other, many times over.
    void longTextWrittenInSteps() {
        QTextDocument all;
        QTextCursor end(&all);
        const QDir dir(kFixtures);
        // Appends every fixture in turn, over and over, until the document passes 200000
        // characters.
        while (all.characterCount() < 200000) {
            for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
                end.movePosition(QTextCursor::End);
                rtf::insertRtf(readFile(dir.filePath(name)), end);
            }
        }
        int pauses = 0;
        // The callback is called at each pause between steps; the output with pauses must equal a
        // single write.
        QCOMPARE(rtf::writeRtf(all, [&pauses] { ++pauses; }), rtf::writeRtf(all));
        // A text of this size must make at least five pauses.
        QVERIFY(pauses >= 5);
    }

    // Formats a user can give in the editor survive, including ones made without any RTF.
    void roundTripOfAnEditedDocument() {
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextCharFormat f;
        f.setFontFamilies({"Times New Roman"});
        // 10.5 pt needs half-point precision, i.e. \fs21.
        f.setFontPointSize(10.5);
        c.insertText("half point ", f);
        f.setFontUnderline(true);
        f.setFontStrikeOut(true);
        f.setBackground(QColor(255, 255, 0));
        c.insertText("marked", f);
        QTextBlockFormat b;
        b.setAlignment(Qt::AlignHCenter);
        b.setLeftMargin(20);
        b.setTextIndent(-10);
        c.insertBlock(b);
        QTextCharFormat link;
        link.setAnchor(true);
        // Quotes and an ampersand in the target; after the round trip the quotes show as %22 while
        // & stays.
        link.setAnchorHref("https://example.org/?a=\"b\"&c");
        link.setFontItalic(true);
        c.insertText("a link", link);
        c.insertBlock(QTextBlockFormat());
        // createList turns the current empty paragraph into a decimal list item, and the next
        // insertBlock carries the list on.
        c.createList(QTextListFormat::ListDecimal);
        c.insertText("item 1", QTextCharFormat());
        c.insertBlock();
        c.insertText("item 2");
        QImage img(5, 7, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // The picture exists only as a resource under a custom URL, with no file or RTF behind it,
        // so its pixels have to be written out.
        doc.addResource(QTextDocument::ImageResource, QUrl("mem:pic"), img);
        QTextImageFormat pic;
        pic.setName("mem:pic");
        c.insertImage(pic);

        const QByteArray written = rtf::writeRtf(doc);
        QTextDocument back;
        rtf::readRtf(written, back);
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        // Formats made in the editor must also reach a stable write on the second pass.
        QCOMPARE(rtf::writeRtf(back), written);

        const QTextCharFormat marked = back.find("marked").charFormat();
        QVERIFY(marked.fontUnderline());
        QVERIFY(marked.fontStrikeOut());
        QCOMPARE(marked.background().color(), QColor(255, 255, 0));
        QCOMPARE(marked.fontPointSize(), 10.5);
        QCOMPARE(marked.fontFamilies().toStringList(), QStringList{"Times New Roman"});
        const QTextCursor l = back.find("a link");
        // The href comes back with the quotes percent-encoded.
        QCOMPARE(l.charFormat().anchorHref(), QStringLiteral("https://example.org/?a=%22b%22&c"));
        QVERIFY(l.charFormat().fontItalic());
        QCOMPARE(l.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(l.blockFormat().leftMargin(), 20.0);
        QCOMPARE(l.blockFormat().textIndent(), -10.0);
        const QTextBlock item2 = back.find("item 2").block();
        QVERIFY(item2.textList());
        QCOMPARE(item2.textList()->format().style(), QTextListFormat::ListDecimal);
        // Both items stay in one list of two.
        QCOMPARE(item2.textList()->count(), 2);
        QCOMPARE(rtf::embeddedObjectCount(back), 1);
        QTextCursor at(&back);
        at.movePosition(QTextCursor::End);
        // The picture is the last character, so the format at End is the picture's.
        const QTextImageFormat backPic = at.charFormat().toImageFormat();
        const QImage backImg =
            back.resource(QTextDocument::ImageResource, QUrl(backPic.name())).value<QImage>();
        QCOMPARE(backImg.size(), QSize(5, 7));
        QCOMPARE(backImg.pixelColor(2, 2), QColor(Qt::blue));
    }

    // Inputs the fuzzer found where a second write differed from the first, and its corpus.
    void roundTripOfOddInputs_data() {
        QTest::addColumn<QByteArray>("input");
        const QDir corpus(QStringLiteral(QUELLMARK_TEST_DATA "/../../fuzz/corpus"));
        for (const QString& name : corpus.entryList(QDir::Files, QDir::Name)) {
            QByteArray data = readFile(corpus.filePath(name));
            if (!data.startsWith("{\\rtf"))
                data.prepend("{\\rtf1 "); // as the fuzzer also reads it
            QTest::newRow(qPrintable("corpus/" + name)) << data;
        }
        QTest::newRow("hidden text before the object in its group")
            << QByteArray("{\\rtf1 a{\\v {\\f1 bold\\object\\objemb{\\*\\objdata 0105}}}b}");
        // A control byte given both as an escape and raw, plus spaces, inside a font name.
        QTest::newRow("control bytes and spaces in a font name")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 \\'01 \x01 Name ;}}\\f0 x}");
        QTest::newRow("very long font name")
            << "{\\rtf1{\\fonttbl{\\f0 " + QByteArray("\\'ff").repeated(300) + ";}}\\f0 x}";
        QTest::newRow("text before the object in its group")
            << QByteArray("{\\rtf1 a{pre\\object{\\result{\\pict\\wmetafile8 0100}}}b}");
        QTest::newRow("surrogate half at the object's end")
            << QByteArray("{\\rtf1 a{\\object{\\result{\\pict\\wmetafile8 0100}}\\u55357\\}}b}");
        QTest::newRow("font name cut at a space")
            << "{\\rtf1{\\fonttbl{\\f0 " + QByteArray(127, '_') + " Times;}}\\f0 x}";
        QTest::newRow("font name of characters not written")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 \\u65532?\\u8233?;}}\\f0 a\\f1 b}");
        QTest::newRow("escaped delete character") << QByteArray("{\\rtf1 a\\'7fb}");
        // \objecte is a different control word that merely begins with "object".
        QTest::newRow("longer control word that begins with object")
            << QByteArray("{\\rtf1 {\\objecte#\\object\\objemb{\\*\\objdata 0105}}x}");
        QTest::newRow("hidden object kept as its group") << QByteArray(
            "{\\rtf1 a\\v{\\object\\objemb{\\*\\objdata 0105}{\\result{\\pict\\wmetafile8 0100}}}b}");
        QTest::newRow("object word inside another object's result")
            << QByteArray("{\\rtf1 {\\object{\\result\\object\\objemb{\\*\\objdata 01}}}x}");
        QTest::newRow("control character before a link's target")
            << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK\\u1? \"http://a\"}{\\fldrslt x}}}");
        QTest::newRow("font table inside the object")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 a{\\object{\\fonttbl{\\f1 Other;}}"
                          "{\\result{\\pict\\wmetafile8 0100}}}b}");
    }

    void roundTripOfOddInputs() {
        QFETCH(QByteArray, input);
        QTextDocument doc;
        rtf::readRtf(input, doc);
        const QByteArray written = rtf::writeRtf(doc);
        QTextDocument back;
        rtf::readRtf(written, back);
        // Only the text and byte stability are checked, since these inputs have no expected
        // format.
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        QCOMPARE(rtf::writeRtf(back), written);
    }

    // Word puts a {\\*\\panose} group in every font-table entry, sometimes {\\*\\fname} or
    // {\\*\\falt} too, and surrounds the text with a style sheet and list table. Every face
    // must survive reading, an edit and the save; text without a font takes the \\deff one.
    void wordFacesSurviveASave() {
        const QByteArray word =
            "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\stshfdbch31505\\deflang1033\r"
            "\n"
            "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New "
            "Roman;}\r\n"
            "{\\f1\\fbidi \\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial;}\r\n"
            "{\\f37\\fbidi \\fswiss\\fcharset0\\fprq2{\\*\\panose 020f0502020204030204}Calibri;}\r\n"
            "{\\f38\\fbidi \\fmodern\\fcharset0\\fprq1{\\*\\panose 020b0609020204030204}Consolas{\\*\\falt "
            "Courier "
            "New};}\r\n"
            "{\\f40\\fbidi \\froman\\fcharset204\\fprq2{\\*\\fname Times New Roman;}Times New Roman Cyr;}\r\n"
            "{\\f41\\fbidi \\fswiss\\fcharset238\\fprq2{\\*\\panose 020b0604020202020204}Arial CE{\\*\\falt "
            "Arial};}}\r\n"
            "{\\colortbl;\\red0\\green0\\blue0;}\r\n"
            "{\\stylesheet{\\ql \\li0\\sa160\\sl259\\slmult1\\widctlpar \\rtlch\\fcs1 \\af31507\\afs22 "
            "\\ltrch\\fcs0 "
            "\\f37\\fs22\\lang1033 \\snext0 \\sqformat \\spriority0 Normal;}{\\*\\cs10 \\additive "
            "\\ssemihidden "
            "Default Paragraph Font;}}\r\n"
            "{\\*\\listtable{\\list\\listtemplateid-1{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1"
            "{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f3\\fi-360\\li720 }{\\listname ;}\\listid1}}\r\n"
            "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\r\n"
            "{\\*\\rsidtbl \\rsid1}{\\*\\generator Microsoft Word 16.0;}{\\info{\\author A}}\r\n"
            "\\paperw12240\\paperh15840\\margl1440\\margr1440\r\n"
            "\\pard\\plain \\ltrpar\\ql \\sa160\\sl259\\slmult1 \\rtlch\\fcs1 \\af31507\\afs22 \\ltrch\\fcs0 "
            "\\f37\\fs22 "
            "Body {\\f1 arial} {\\f0 times} {\\f38 code} {\\f40\\lang1049 \\'cf\\'f0\\'e8} {\\f41 "
            "\\'9a\\'e8}\\par\r\n"
            "\\pard\\plain \\rtlch\\fcs1 \\af31507 \\ltrch\\fcs0 no font\\par}";
        // The expected face for each probe: Calibri for the body from \f37, Arial from \f1, Times
        // New Roman from \f0, Consolas from \f38 and not its alternative, Times New Roman for
        // \f40's Cyrillic text, Arial for \f41's text, and Times New Roman, \deff0's face, for the
        // paragraph with no \f.
        const QList<std::pair<QString, QString>> faces = {
            {"Body", "Calibri"},
            {"arial", "Arial"},
            {"times", "Times New Roman"},
            {"code", "Consolas"},
            {"\u041f\u0440\u0438", "Times New Roman"},
            {"\u0161\u010d", "Arial"},
            {"no font", "Times New Roman"},
        };
        // The first family at the text, or "(missing)" when the text is absent.
        auto familyAt = [](const QTextDocument& doc, const QString& text) {
            const QTextCursor found = doc.find(text, 0, QTextDocument::FindCaseSensitively);
            return found.isNull() ? QStringLiteral("(missing)")
                                  : found.charFormat().fontFamilies().toStringList().value(0);
        };
        QTextDocument doc;
        rtf::readRtf(word, doc);
        for (const auto& [text, face] : faces)
            QCOMPARE(familyAt(doc, text), face);

        // find selects "code", so inserting replaces it and the new text takes that run's format.
        QTextCursor edit = doc.find(QStringLiteral("code"));
        edit.insertText(QStringLiteral("code edited"));
        const QByteArray written = rtf::writeRtf(doc);
        // An edited document must not bring Qt's generic family name into the output.
        QVERIFY2(!written.contains("Sans Serif"), written.constData());
        QTextDocument back;
        rtf::readRtf(written, back);
        for (const auto& [text, face] : faces)
            QCOMPARE(familyAt(back, text), face);
        // The edited run must keep the face it had before the edit.
        QCOMPARE(familyAt(back, QStringLiteral("code edited")), QStringLiteral("Consolas"));
    }

    // Qt's generic family is not a face any other program knows: text that names no face
    // of its own is written in the default one.
    void genericFamilyIsNeverWritten() {
        QTextDocument doc;
        // The document's default font is Qt's generic family, and one run also names it outright.
        doc.setDefaultFont(QFont(QStringLiteral("Sans Serif"), 10));
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("default "));
        QTextCharFormat named;
        named.setFontFamilies({QStringLiteral("Sans Serif")});
        c.insertText(QStringLiteral("named"), named);
        const QByteArray written = rtf::writeRtf(doc);
        QVERIFY2(!written.contains("Sans Serif"), written.constData());
        // Both runs end up in font 0, Arial.
        QVERIFY2(written.contains("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"), written.constData());
    }

    // An object whose group also holds text of its own (here a nested object's result) is
    // not written back as its raw group, which would show that text twice.
    void objectWithMoreThanItsPicture() {
        const QByteArray input =
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 a{\\object{\\result{\\pict\\wmetafile8 0100}}"
            " {\\object{\\result inner}}}b\\par}";
        QTextDocument doc;
        rtf::readRtf(input, doc);
        // The outer object's picture, then the nested object's result text "inner".
        QCOMPARE(doc.toPlainText(), QStringLiteral("a\uFFFCinnerb"));
        const QByteArray written = rtf::writeRtf(doc);
        QTextDocument back;
        rtf::readRtf(written, back);
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        // Writing this document twice must give the same bytes.
        QCOMPARE(rtf::writeRtf(back), written);
    }

    void tables() {
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText("before");
        QTextTableFormat tf;
        // Widths of 100 and 50 units are written as right edges at 15 twips a unit, added up:
        // \cellx1500 and \cellx2250.
        tf.setColumnWidthConstraints(
            {QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 50)});
        QTextTable* table = c.insertTable(2, 2, tf);
        table->cellAt(0, 0).firstCursorPosition().insertText("a1");
        QTextCursor b1 = table->cellAt(0, 1).firstCursorPosition();
        b1.insertText("b1");
        b1.insertBlock();
        b1.insertText("b1 second");
        table->cellAt(1, 1).firstCursorPosition().insertText("b2");
        c.movePosition(QTextCursor::End);
        c.insertText("after");

        const QByteArray written = rtf::writeRtf(doc);
        // Row prefix with \trgaph108 and \trleft-108, then the two edges, then the first cell's
        // \pard\intbl.
        QVERIFY(written.contains("\\trowd\\trgaph108\\trleft-108\\cellx1500\\cellx2250\\pard\\intbl"));
        QTextDocument back;
        rtf::readRtf(written, back);
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        QStringList cells;
        for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
            cells << describe(b).section(u'|', 0, 0) + u' ' + b.text();
        // Both of b1's paragraphs report cell 0,1, and the empty cell 1,0 keeps its one empty
        // paragraph.
        QCOMPARE(cells, QStringList({"1 before", "cell 0,0 of 2x2 1 a1", "cell 0,1 of 2x2 1 b1",
                                     "cell 0,1 of 2x2 1 b1 second", "cell 1,0 of 2x2 1 ",
                                     "cell 1,1 of 2x2 1 b2", "1 after"}));
        QCOMPARE(rtf::writeRtf(back), written);
    }

    void selectionOnly() {
        QTextDocument doc;
        rtf::readRtf(
            QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\f0 one {\\b two} three\\par four\\par}"),
            doc);
        QTextCursor c(&doc);
        // Position 4 is the start of "two"; "four" starts at 14, so ending at 16 takes "fo".
        c.setPosition(4);
        c.setPosition(doc.toPlainText().indexOf("four") + 2, QTextCursor::KeepAnchor);
        const QByteArray rtf = rtf::writeRtf(c);
        QTextDocument back;
        rtf::readRtf(rtf, back);
        QCOMPARE(back.toPlainText(), QStringLiteral("two three\nfo"));
        // The bold on "two" must come along with the selection, and "three" must stay plain.
        QVERIFY(back.find("two").charFormat().fontWeight() >= QFont::Bold);
        QVERIFY(back.find("three").charFormat().fontWeight() < QFont::DemiBold);

        // a selection that ends just after a paragraph end keeps that paragraph end
        c.setPosition(0);
        // Ends at 14, just after the first paragraph's end, which shows up as a trailing newline.
        c.setPosition(doc.toPlainText().indexOf("four"), QTextCursor::KeepAnchor);
        rtf::readRtf(rtf::writeRtf(c), back);
        QCOMPARE(back.toPlainText(), QStringLiteral("one two three\n"));

        // A cursor with no selection writes an empty text.
        c.clearSelection();
        rtf::readRtf(rtf::writeRtf(c), back);
        QCOMPARE(back.toPlainText(), QString());
    }

    // What LibreOffice and Word write for notes, highlighting, capitals and the Symbol font:
    // read, write, read again. The text is what the editor shows and search finds.
    void wordProcessorFeaturesSurviveASave_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");       // where `shows` is checked
        QTest::addColumn<QString>("shows");      // see features()
        QTest::addColumn<QByteArray>("written"); // in what we write
        // Fonts 1 (Symbol) and 2 (Wingdings) have \fcharset2, and colour 2 is yellow.
        const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Liberation Serif;}"
                                "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset2 Wingdings;}}"
                                "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue0;}"
                                "\\pard\\plain\\f0\\fs24 ";
        // The note's text follows the body as its own paragraph, led by its number; the anchor "1"
        // is superscript.
        QTest::newRow("LibreOffice footnote")
            << head +
                   "Body{\\super \\chftn{\\*\\footnote \\chftn\\pard\\plain\\f0\\fs20 Note words.}} on.\\par}"
            << QStringLiteral("Body1 on.\n1 Note words.") << "1"
            << "super, footnote 1" << QByteArray("\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} ");
        QTest::newRow("Word footnote, mark in a style and a space after it")
            << head +
                   "Body{\\cs15\\super\\chftn {\\footnote \\pard\\plain \\s14 {\\cs15\\super \\chftn } Word "
                   "note.}} on.\\par}"
            << QStringLiteral("Body1 on.\n1 Word note.") << "1"
            << "super, footnote 1" << QByteArray("Word note.");
        // Notes marked \ftnalt are numbered i, ii and so on, apart from the footnotes, and are
        // listed after them; the written header carries \fet2.
        QTest::newRow("endnotes numbered apart, after the footnotes")
            << head + "a{\\super\\chftn{\\footnote\\pard one}} b{\\super\\chftn{\\*\\footnote\\ftnalt\\pard "
                      "two}} c{\\super\\chftn{\\footnote\\pard three\\par}}\\par}"
            << QStringLiteral("a1 bi c2\n1 one\n2 three\ni two") << "i"
            << "super, endnote i" << QByteArray("\\fet2");
        // The note's two paragraphs end up after the body, not inside the table.
        QTest::newRow("note of two paragraphs in a table cell")
            << head + "Before\\par\\trowd\\cellx2000\\cellx4000\\intbl x{\\super\\chftn{\\footnote\\pard "
                      "one\\par "
                      "two}}\\cell y\\cell\\row\\pard after\\par}"
            << QStringLiteral("Before\nx1\ny\nafter\n1 one\ntwo") << "1"
            << "super, footnote 1" << QByteArray("\\par\r\ntwo\\par\r\n}");
        // A note without \chftn still gets a number, and its own "*" stays text.
        QTest::newRow("a custom mark stays text, the note gets a number")
            << head + "a{\\super *}{\\footnote\\pard * starred}\\par}" << QStringLiteral("a*1\n1 * starred")
            << "1"
            << "super, footnote 1" << QByteArray("starred");
        // The inner note's text is dropped, which leaves "xy".
        QTest::newRow("a note in a note is skipped, as before")
            << head + "a{\\super\\chftn{\\footnote\\pard x{\\footnote inner}y}}\\par}"
            << QStringLiteral("a1\n1 xy") << "1"
            << "super, footnote 1" << QByteArray("xy");
        // \highlight2 is yellow in the input's table; in the written colour table yellow is entry
        // 1, hence \highlight1.
        QTest::newRow("highlight") << head + "a \\highlight2 marked\\highlight0  b\\par}"
                                   << QStringLiteral("a marked b") << "marked"
                                   << "background #ffff00" << QByteArray("\\highlight1 marked\\highlight0");
        // Shading through \cb or \chcbpat is written as a highlight too.
        QTest::newRow("cb") << head + "a {\\cb2 shaded} b\\par}" << QStringLiteral("a shaded b") << "shaded"
                            << "background #ffff00" << QByteArray("\\highlight1 shaded");
        QTest::newRow("chcbpat") << head + "a {\\chshdng0\\chcbpat2 shaded} b\\par}"
                                 << QStringLiteral("a shaded b") << "shaded"
                                 << "background #ffff00" << QByteArray("\\highlight1 shaded");
        // \scaps becomes SmallCaps and \caps becomes AllUppercase; only "Small" is checked here.
        QTest::newRow("small capitals") << head + "a {\\scaps Small} {\\scaps\\caps Loud\\caps0} b\\par}"
                                        << QStringLiteral("a Small Loud b") << "Small"
                                        << "small caps" << QByteArray("\\scaps Small\\scaps0");
        QTest::newRow("all capitals")
            << head + "a {\\caps loud} b\\par}" << QStringLiteral("a loud b") << "loud"
            << "caps" << QByteArray("\\caps loud\\caps0");
        // The expected text pairs each Symbol byte with its character: a with α, \'b3 with ≥, b
        // with β, \'5c with ∴, \'7b with {, \'e6 with ⎛.
        QTest::newRow("Symbol font bytes")
            << head + "x {\\f1 a\\'b3b\\'5c\\'7b\\'e6} y\\par}"
            << QStringLiteral("x \u03b1\u2265\u03b2\u2234{\u239b y") << QStringLiteral("\u03b1") << "Symbol"
            << QByteArray("{\\f1\\fnil\\fcharset2 Symbol;}");
        QTest::newRow("Symbol font as Word writes it")
            << head + "x {\\f1 \\u-3999\\'61\\uc0\\u61617 } y\\par}" << QStringLiteral("x \u03b1\u00b1 y")
            << QStringLiteral("\u00b1") << "Symbol" << QByteArray("\\f1 a\\'b1");
        QTest::newRow("Wingdings keeps the font's own characters")
            << head + "x {\\f2 \\'fc} y\\par}" << QStringLiteral("x \uf0fc y") << "x"
            << "" << QByteArray("\\u-3844?");
    }

    void wordProcessorFeaturesSurviveASave() {
        QFETCH(QByteArray, input);
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QString, shows);
        QFETCH(QByteArray, written);
        QTextDocument first;
        rtf::readRtf(input, first);
        QCOMPARE(first.toPlainText(), text);
        QCOMPARE(rtf::plainText(input), text);
        // The character's label is checked before the save, and the same label is checked again
        // after it.
        QCOMPARE(features(first, word), shows);

        const QByteArray out = rtf::writeRtf(first);
        QVERIFY(isSevenBit(out));
        // A stretch specific to each row must appear in what was written.
        QVERIFY2(out.contains(written), out.constData());
        QTextDocument second;
        rtf::readRtf(out, second);
        QCOMPARE(second.toPlainText(), text);
        QCOMPARE(rtf::plainText(out), text);
        QCOMPARE(features(second, word), shows);
        // After the save, every character and paragraph must match, and a second write must repeat
        // the first.
        QCOMPARE(describe(second), describe(first));
        QCOMPARE(rtf::writeRtf(second), out);
    }

    // Notes edited in the editor: what is typed stays, in the note or beside it.
    void editedNotes() {
        const QByteArray input =
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 a{\\super\\chftn{\\footnote\\pard one}} "
            "b{\\super\\chftn{\\footnote\\pard two}}\\par}";
        // Writes the document, reads the output into a fresh document and returns its text.
        auto roundTrip = [](const QTextDocument& doc) {
            QTextDocument back;
            rtf::readRtf(rtf::writeRtf(doc), back);
            return back.toPlainText();
        };
        QTextDocument doc;
        rtf::readRtf(input, doc);
        QCOMPARE(doc.toPlainText(), QStringLiteral("a1 b2\n1 one\n2 two"));

        // typed into a note, and a paragraph more in it
        QTextCursor c = doc.find(QStringLiteral("one"));
        // find selects "one", so the insert replaces it with "one more", and the new block adds a
        // second paragraph to that note.
        c.insertText(QStringLiteral("one more"));
        c.insertBlock();
        c.insertText(QStringLiteral("third"));
        QCOMPARE(roundTrip(doc), QStringLiteral("a1 b2\n1 one more\nthird\n2 two"));

        // the first anchor deleted: the notes are numbered anew, the orphan's words stay
        c = doc.find(QStringLiteral("1"));
        // find("1") selects the first anchor, at position 1; the expected text keeps that note's
        // words, and the remaining note becomes number 1.
        c.deleteChar();
        QCOMPARE(roundTrip(doc), QStringLiteral("a b1\n1 one more\nthird\n1 two"));

        // a selection with the anchor carries its note
        rtf::readRtf(input, doc);
        c = QTextCursor(&doc);
        c.setPosition(2);
        // Positions 2 to 5 are " b2", taking only the second anchor.
        c.setPosition(5, QTextCursor::KeepAnchor); // " b2"
        QTextDocument piece;
        rtf::readRtf(rtf::writeRtf(c), piece);
        // Only the second note comes along with the selection, renumbered 1.
        QCOMPARE(piece.toPlainText(), QStringLiteral(" b1\n1 two"));

        // a note pasted beside another one stays a note of its own
        rtf::readRtf(input, doc);
        c = QTextCursor(&doc);
        // Position 5 is just after "b2".
        c.setPosition(5); // after "b2"
        rtf::insertRtf("{\\rtf1 c{\\super\\chftn{\\footnote\\pard three}}}", c);
        // The pasted note joins the numbering as note 3.
        QCOMPARE(roundTrip(doc), QStringLiteral("a1 b2c3\n1 one\n2 two\n3 three"));

        // a text without notes is written as before
        rtf::readRtf(QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 plain\\par}"), doc);
        // A text without notes has no \fet in its output.
        QVERIFY(!rtf::writeRtf(doc).contains("fet"));
    }

    // A paragraph shown in pieces is written as the one paragraph it is, whole or a selection
    // across pieces; paragraphs of lists and tables are not cut.
    void piecesAreWrittenAsOneParagraph() {
        // Runs of plain, bold and linked words, a stretch without a space, letters beyond the
        // code page and a surrogate pair right where a cut without a space falls.
        QByteArray body = "\\pard\\qc\\sa120 ";
        QString stretch;
        for (int i = 0; stretch.size() < 3 * rtf::kPieceLength; ++i) {
            // Words w0, w1 and so on; every 173rd ends a sentence with ". ", so the first word is
            // "w0. ".
            const QString word = QStringLiteral("w%1").arg(i) + (i % 173 == 0 ? ". " : " ");
            // Every 97th word is bold, every 131st a link field and every 151st the code-page word
            // "café"; i = 0 matches the bold case first, so the first word is bold.
            if (i % 97 == 0)
                body += "{\\b " + word.toLatin1() + "}";
            else if (i % 131 == 0)
                body += "{\\field{\\*\\fldinst{HYPERLINK \"http://example.org/\"}}{\\fldrslt{" +
                        word.toLatin1() + "}}}";
            else if (i % 151 == 0)
                body += "caf\\'e9 ";
            else
                body += word.toLatin1();
            // stretch only measures length; it holds the plain word even where the RTF holds
            // "café".
            stretch += word;
        }
        // A paragraph without a space, a surrogate pair across where it would be cut.
        body +=
            "\\par " + QByteArray(rtf::kPieceLength - 1, 'x') + "\\u-10179?\\u-8704?" + QByteArray(5000, 'y');
        // A bullet paragraph longer than kPieceLength, which must not be cut because list
        // paragraphs are exempt.
        body += "\\par\\pard\\ql{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}" +
                QByteArray(rtf::kPieceLength + 10, 'z') + "\\par Short.\\par";
        const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + body + "}";

        QTextDocument whole;
        rtf::readRtf(rtf, whole);
        QTextDocument pieces;
        rtf::readRtf(rtf, pieces);
        const int blocks = whole.blockCount();
        // cutIntoPieces returns the number of cuts, and each cut adds one block.
        const int made = rtf::cutIntoPieces(pieces);
        QVERIFY(made >= 4);
        QCOMPARE(pieces.blockCount(), blocks + made);
        // Cut after a sentence's end where there is one, else after a space.
        QVERIFY(pieces.findBlockByNumber(0).text().endsWith(QStringLiteral(". ")));
        QTextBlock unspaced = pieces.begin();
        while (unspaced.isValid() && !unspaced.text().startsWith(u'x'))
            unspaced = unspaced.next();
        // length() includes the paragraph end, hence the - 1.
        QCOMPARE(unspaced.length() - 1, rtf::kPieceLength - 1);
        QVERIFY(unspaced.next().text().startsWith(QChar(0xD83D)));
        // Once every break is removed, both documents hold the same characters.
        QCOMPARE(pieces.toPlainText().remove(QChar::ParagraphSeparator).remove(u'\n'),
                 whole.toPlainText().remove(u'\n'));
        // The writer joins the pieces back into one paragraph: the same bytes as the uncut
        // document.
        QCOMPARE(rtf::writeRtf(pieces), rtf::writeRtf(whole));
        for (QTextBlock b = pieces.begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= rtf::kPieceLength || b.textList());

        // From inside the first piece to inside the third, and from inside a piece to the end.
        const auto piecesBefore = [&](int position) {
            // Counts the cuts (blocks that continue into the next) wholly before a position; each
            // cut added one position, so subtracting the count maps a position in pieces to the
            // same place in whole.
            int breaks = 0;
            for (QTextBlock b = pieces.begin(); b.isValid() && b.position() + b.length() <= position;
                 b = b.next())
                breaks += rtf::continuesInNext(b) ? 1 : 0;
            return breaks;
        };
        for (const auto& [from, to] : {std::pair{100, 2 * rtf::kPieceLength + 50},
                                       std::pair{rtf::kPieceLength + 5, pieces.characterCount() - 1}}) {
            QTextCursor inPieces(&pieces);
            inPieces.setPosition(from);
            inPieces.setPosition(to, QTextCursor::KeepAnchor);
            QTextCursor inWhole(&whole);
            inWhole.setPosition(from - piecesBefore(from));
            inWhole.setPosition(to - piecesBefore(to), QTextCursor::KeepAnchor);
            QCOMPARE(inPieces.selectedText().remove(QChar::ParagraphSeparator),
                     inWhole.selectedText().remove(QChar::ParagraphSeparator));
            // A selection that starts and ends inside pieces must write what the same selection
            // writes in the uncut document.
            QCOMPARE(rtf::writeRtf(inPieces), rtf::writeRtf(inWhole));
        }
    }

    void emptyDocument() {
        QTextDocument doc;
        // An empty document still writes a header-only RTF that reads back empty and writes the
        // same bytes again.
        const QByteArray rtf = rtf::writeRtf(doc);
        QTextDocument back;
        rtf::readRtf(rtf, back);
        QCOMPARE(back.toPlainText(), QString());
        QCOMPARE(rtf::writeRtf(back), rtf);
    }
};

QTEST_MAIN(TstRtfWriter)
#include "tst_rtfwriter.moc"
