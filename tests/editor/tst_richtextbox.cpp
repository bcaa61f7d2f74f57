/*
 * Checks the rich text editor and the scratch text against each other and against plain
 * QTextDocument results. Selection properties read as optionals, where an empty optional means
 * mixed. Search must give the same positions in both, and the Change signal's flag must tell
 * program edits from user edits. Long texts load and lay out in steps while the window runs, and
 * long paragraphs are edited as pieces. The clipboard is shared across the tests, so within a test
 * each copy or cut must come before the paste that reads it.
 */
#include "editor/RichTextBox.h"
#include "editor/ScratchText.h"
#include "editor/rtf/Rtf.h"
#include "store/Database.h"
#include "support/TempDatabase.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <optional>

namespace {

// A classic rich edit text: "Plain " then "red bold" in red bold, then a second
// paragraph in Times New Roman. The font table names Arial, which occurs only
// in the markup.
const QString kSample =
    QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                   "{\\f1\\froman\\fcharset0 Times New Roman;}}\r\n"
                   "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                   "\\viewkind4\\uc1\\pard\\f0\\fs20 Plain \\cf1\\b red bold\\cf0\\b0\\par\r\n"
                   "\\f1\\fs24 Second line\\par\r\n}\r\n");

// Body text in Arial (f0), Symbol (f1) at hand.
QString symbolRtfOf(const QString& body) {
    // The font table holds Arial as f0 and Symbol as f1, so a body group opened with \f1 is read
    // in the Symbol font. The body is inserted verbatim between the paragraph start and a closing
    // \par.
    return QStringLiteral(
               "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset2 Symbol;}}"
               "\\pard\\f0\\fs20 ") +
           body + QStringLiteral("\\par}");
}

// The body is appended as it stands, so it may carry RTF control words and groups. The closing
// \par ends the last paragraph, and \fs20 gives 10-point text because RTF counts size in
// half-points.
QString rtfOf(const QString& body) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 ") + body +
           QStringLiteral("\\par}");
}

// The body of a long text: "paragraph N of a long research text" for N from 0, one per paragraph.
QString longBody(int paragraphs) {
    // Each "\\par " ends one paragraph; the space only delimits the control word. When rtfOf adds
    // its own \par, an empty last paragraph follows, so Text() ends with "\n". For example,
    // longBody(2) inside rtfOf reads "paragraph 0 of a long research text\nparagraph 1 of a long
    // research text\n".
    QString body;
    for (int i = 0; i < paragraphs; ++i)
        body += QStringLiteral("paragraph %1 of a long research text\\par ").arg(i);
    return body;
}

// The start is set before the length because the length is clamped against the text after the
// start, as selectionRangeIsClamped shows. Reversing the order would measure the length from the
// old start.
void select(RichTextBox& box, int start, int length) {
    box.setSelStart(start);
    box.setSelLength(length);
}

// Turns a property into the string the data rows expect, with "mixed" for an empty optional. For
// example, optional<bool>(true) gives "true", optional<double>(13.5) gives "13.5", and
// optional<int>(0x00ff00) gives "65280", which is what QString::number(0x00ff00) yields in the
// data.
template <class T> QString shown(const std::optional<T>& value) {
    if (!value)
        return QStringLiteral("mixed");
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QVariant::fromValue(*value).toString();
}

} // namespace

// QtTest runs the private slots in the order they are declared. Each slot ending in _data supplies
// rows for the slot of the same name without the suffix, which reads them with QFETCH.
class RichTextBoxTest : public QObject {
    Q_OBJECT

private slots:
    void selectionProperties_data();
    void selectionProperties();
    void setterFormatsInsertionPointWithoutSelection();
    void selColorIsWindowsRgb();
    void selTextReplacesInFirstCharactersFormat();
    void selectionRangeIsClamped();

    void find_data();
    void find();
    void scratchFindsAsEditor_data();
    void scratchFindsAsEditor();
    void findWithEmptyTextChangesNothing();
    void scratchLoadsFilesAndEmpties();

    void changeTellsProgramFromUser();
    void formattingChanges();
    void programLoadStartsFreshUndoHistory();
    void longLoadLetsWindowRunWithoutHalfText();
    void longTextLaidOutInStepsToItsEnd();
    void keyToTheEndWaitsForTheLayout();
    void isEmptyAsText();

    void textRtfRoundTrip();
    void notesTypedIntoAreSaved();
    void storedBytesLoadAsStoredText_data();
    void storedBytesLoadAsStoredText();
    void selRtfReplacesSelection();
    void copyPutsRtfHtmlAndText();
    void longParagraphEditsAsOneParagraph_data();
    void longParagraphEditsAsOneParagraph();
    void emptiedPieceAndPastedParagraph();
    void pastePrefersRtfThenHtmlThenText();
    void cellSelectionKeepsEveryCell();
    void focusAndMouseSignals();
};

// Each row formats characters [from, from + length) of "abcdefgh" and reads the
// property over a selection: uniform where the whole selection was formatted,
// mixed where only part was.
void RichTextBoxTest::selectionProperties_data() {
    // Only characters [2, 5) of the first paragraph, "cde", are formatted, and every row selects a
    // range relative to them.
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("expected");

    // Each boolean property gets three rows. [2, 5) is exactly the formatted range, so the result
    // is true. [0, 4) takes in the unformatted "ab", so the result is mixed. [5, 8) is "fgh",
    // which was never formatted, so the result is false.
    for (const char* property : {"bold", "italic", "underline", "strike"}) {
        QTest::addRow("%s uniform", property) << property << 2 << 3 << "true";
        QTest::addRow("%s mixed", property) << property << 0 << 4 << "mixed";
        QTest::addRow("%s outside", property) << property << 5 << 3 << "false";
    }
    QTest::addRow("font uniform") << "font" << 2 << 3 << "Liberation Serif";
    // [1, 4) is "bcd", and "b" keeps the default font, so the font reads as mixed.
    QTest::addRow("font mixed") << "font" << 1 << 3 << "mixed";
    QTest::addRow("size uniform") << "size" << 2 << 3 << "13.5";
    // [4, 6) is "ef": "e" is 13.5 points and "f" is not.
    QTest::addRow("size mixed") << "size" << 4 << 2 << "mixed";
    QTest::addRow("color uniform") << "color" << 2 << 3 << QString::number(0x00ff00);
    QTest::addRow("color mixed") << "color" << 0 << 8 << "mixed";
    // [3, 12) runs from "d" past the paragraph break at 8 to "k". Only "d" and "e" are bold, so
    // the result is mixed.
    QTest::addRow("across paragraphs") << "bold" << 3 << 9 << "mixed";
}

void RichTextBoxTest::selectionProperties() {
    QFETCH(QString, property);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, expected);

    RichTextBox box;
    // The "\n" makes a second paragraph, and the break takes one position, so "i" sits at 9.
    box.setText(QStringLiteral("abcdefgh\nijkl"));
    select(box, 2, 3); // "cde"
    // All seven setters format the same "cde", so every row can read any property from this one
    // setup.
    box.setSelBold(true);
    box.setSelItalic(true);
    box.setSelUnderline(true);
    box.setSelStrikeThru(true);
    box.setSelFontName(QStringLiteral("Liberation Serif"));
    box.setSelFontSize(13.5);
    box.setSelColor(0x00ff00);

    select(box, selStart, selLength);
    QString actual;
    // Each property name in the data maps to one getter; the bool, double and int results all pass
    // through shown() so they compare as strings.
    if (property == QLatin1String("bold"))
        actual = shown(box.SelBold());
    else if (property == QLatin1String("italic"))
        actual = shown(box.SelItalic());
    else if (property == QLatin1String("underline"))
        actual = shown(box.SelUnderline());
    else if (property == QLatin1String("strike"))
        actual = shown(box.SelStrikeThru());
    else if (property == QLatin1String("font"))
        actual = shown(box.SelFontName());
    else if (property == QLatin1String("size"))
        actual = shown(box.SelFontSize());
    else if (property == QLatin1String("color"))
        actual = shown(box.SelColor());
    QCOMPARE(actual, expected);
}

// With no selection, the setters format the insertion point, so only the characters typed next
// take the format.
void RichTextBoxTest::setterFormatsInsertionPointWithoutSelection() {
    RichTextBox box;
    box.setText(QStringLiteral("ab"));
    box.setSelStart(1);
    box.setSelBold(true);
    box.setSelFontSize(20);
    // At the caret alone, the getter reports the format that is waiting there.
    QCOMPARE(box.SelBold(), std::optional<bool>(true));
    QTest::keyClicks(&box, QStringLiteral("XY"));
    QCOMPARE(box.Text(), QStringLiteral("aXYb"));
    // "XY" now sits at [1, 3) in bold at 20 points, while "a" at 0 and "b", pushed to 3, stay
    // plain.
    select(box, 1, 2);
    QCOMPARE(box.SelBold(), std::optional<bool>(true));
    QCOMPARE(box.SelFontSize(), std::optional<double>(20));
    select(box, 0, 1);
    QCOMPARE(box.SelBold(), std::optional<bool>(false));
    select(box, 3, 1);
    QCOMPARE(box.SelBold(), std::optional<bool>(false));
}

// SelColor uses the Windows 0x00BBGGRR layout, with red in the low byte. The editor stores it as a
// QColor with the bytes swapped back.
void RichTextBoxTest::selColorIsWindowsRgb() {
    RichTextBox box;
    box.setText(QStringLiteral("colour"));
    select(box, 0, 6);
    box.setSelColor(0x563412); // blue 0x56, green 0x34, red 0x12
    // The first fragment of the first block is read directly, so the stored QColor is checked
    // without going through the SelColor conversion.
    const QTextCharFormat format = box.document()->begin().begin().fragment().charFormat();
    QCOMPARE(format.foreground().color(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(box.SelColor(), std::optional<int>(0x563412));

    // 255 sets only the red byte, so green and blue are 0.
    box.setSelColor(255); // pure red
    QCOMPARE(box.document()->begin().begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
}

// The replacement takes the format of the first replaced character, the italic "t" of "two", even
// though "three" was not italic.
void RichTextBoxTest::selTextReplacesInFirstCharactersFormat() {
    RichTextBox box;
    box.setText(QStringLiteral("one two three"));
    select(box, 4, 3);
    box.setSelItalic(true); // "two"
    select(box, 4, 9);      // "two three": italic, then not
    // "\r\n" becomes a single paragraph break. The new text is therefore 7 characters, and the
    // caret lands at 4 + 7 = 11.
    box.setSelText(QStringLiteral("2\r\nlines"));
    QCOMPARE(box.Text(), QStringLiteral("one 2\nlines"));
    QCOMPARE(box.SelStart(), 11); // caret after the new text
    QCOMPARE(box.SelLength(), 0);
    select(box, 4, 7);
    QCOMPARE(box.SelItalic(), std::optional<bool>(true));
    QCOMPARE(box.SelText(), QStringLiteral("2\nlines"));
}

// "short" has 5 characters. A start beyond the text clamps to 5, a length clamps to what remains
// after the start (2 + 100 becomes length 3), and negative values become 0.
void RichTextBoxTest::selectionRangeIsClamped() {
    RichTextBox box;
    box.setText(QStringLiteral("short"));
    select(box, 2, 100);
    QCOMPARE(box.SelStart(), 2);
    QCOMPARE(box.SelLength(), 3);
    select(box, 50, 1);
    QCOMPARE(box.SelStart(), 5);
    QCOMPARE(box.SelLength(), 0);
    select(box, -3, -1);
    QCOMPARE(box.SelStart(), 0);
    QCOMPARE(box.SelLength(), 0);
}

// Every row runs in the editor and in the scratch text: both must agree with
// the expected position.
void RichTextBoxTest::find_data() {
    // The data rows use options 0, 2, 4 and 6; the row names show that 2 adds whole word, 4 adds
    // match case, and 6 adds both. An expected value of -1 means no match.
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("expected");

    const QString words = rtfOf(QStringLiteral("Concatenate the CAT and the cat."));
    // In "Concatenate the CAT and the cat.", "cat" occurs inside the first word at 3, "CAT" starts
    // at 16, and "cat" starts at 28. " the " starts at 11, right after "Concatenate".
    QTest::newRow("inside a longer word") << words << "cat" << 0 << 0 << 3;
    QTest::newRow("whole word skips the longer word") << words << "cat" << 0 << 2 << 16;
    QTest::newRow("other case without match case") << words << "CAT" << 0 << 0 << 3;
    QTest::newRow("match case skips other case") << words << "CAT" << 0 << 4 << 16;
    QTest::newRow("whole word and case") << words << "cat" << 0 << 6 << 28;
    QTest::newRow("other case only") << words << "CONCAT" << 0 << 4 << -1;
    // Searching from 7 is past the "cat" at 3, so the case-blind search finds "CAT" at 16.
    QTest::newRow("from a start position") << words << "cat" << 7 << 0 << 16;
    QTest::newRow("start past the end") << words << "cat" << 500 << 0 << -1;
    QTest::newRow("blanks are searched") << words << " the " << 0 << 0 << 11;
    // Starting at 17 passes the start of "CAT". The "cat" before the full stop still counts as a
    // whole word.
    QTest::newRow("whole word next to punctuation") << words << "cat" << 17 << 2 << 28;
    // Font names, colour values and control words appear only in the markup. The plain text that
    // search reads is "Plain red bold\nSecond line", so none of them are found.
    QTest::newRow("font name only in markup") << kSample << "Arial" << 0 << 0 << -1;
    QTest::newRow("colour table only in markup") << kSample << "red255" << 0 << 0 << -1;
    QTest::newRow("control word only in markup") << kSample << "viewkind" << 0 << 0 << -1;
    QTest::newRow("formatted text") << kSample << "RED BOLD" << 0 << 0 << 6;
    // "Second line" starts at 15, so its whole word "line" is at 15 + 7 = 22.
    QTest::newRow("second paragraph") << kSample << "line" << 0 << 2 << 22;
    // A match may not span the paragraph break, whether the search text writes the break as "\n"
    // or as a blank.
    QTest::newRow("not across a paragraph end") << kSample << "bold\nSecond" << 0 << 0 << -1;
    QTest::newRow("not across a paragraph end, blank") << kSample << "bold Second" << 0 << 0 << -1;
    QTest::newRow("not in plain text") << rtfOf(QStringLiteral("nothing here")) << "cat" << 0 << 0 << -1;
    // The escaped byte is read as a letter, and the case-blind search for the row's upper-case
    // word finds it at 0.
    QTest::newRow("escaped character")
        << rtfOf(QStringLiteral("caf\\'e9 au lait")) << QStringLiteral("CAF\u00c9") << 0 << 0 << 0;
    QTest::newRow("unicode escape") << rtfOf(QStringLiteral("x \\u1046?\\u1086?\\u1089? y"))
                                    << QStringLiteral("\u0416\u043e\u0441") << 0 << 2 << 2;
    QTest::newRow("empty text") << QString() << "a" << 0 << 0 << -1;
    // The note's text is shown after the body, so the plain text reads "See1 here\n1 Smith, p. 4."
    // and "smith" starts at 12. The anchor number follows "See" directly, which is why "see1"
    // matches at 0.
    const QString noted = rtfOf(
        QStringLiteral("See{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Smith, p. 4.}} here"));
    QTest::newRow("footnote text, after the body") << noted << "smith" << 0 << 0 << 12;
    QTest::newRow("footnote anchor") << noted << "see1" << 0 << 0 << 0;
    // The letters in the Symbol font group are shown as the Unicode characters the search text
    // names, right after "angle " at 6.
    QTest::newRow("Symbol font letters") << symbolRtfOf(QStringLiteral("angle {\\f1 a\\'b3b}"))
                                         << QStringLiteral("\u0391\u2265") << 0 << 0 << 6;
}

// The two plain texts are compared first, so a reading difference shows up apart from a search
// difference.
void RichTextBoxTest::find() {
    QFETCH(QString, rtf);
    QFETCH(QString, what);
    QFETCH(int, start);
    QFETCH(int, options);
    QFETCH(int, expected);

    RichTextBox box;
    box.setTextRTF(rtf);
    ScratchText scratch;
    scratch.setTextRTF(rtf);
    QCOMPARE(scratch.Text(), box.Text());

    QCOMPARE(box.Find(what, start, options), expected);
    QCOMPARE(scratch.Find(what, start, options), expected);
    // On a match the editor also selects what it found. The selected text is compared without case
    // because the search may have ignored it.
    if (expected >= 0) {
        QCOMPARE(box.SelStart(), expected);
        QCOMPARE(box.SelLength(), what.size());
        QCOMPARE(box.SelText().compare(what, Qt::CaseInsensitive), 0);
    }
}

// Texts whose plain text is easy to get wrong: the scratch text must give the
// editor's plain text and the same answer for every word, option and start.
void RichTextBoxTest::scratchFindsAsEditor_data() {
    // Each row contains "one" once it is read, except the empty row, so the searches below have
    // something to find.
    QTest::addColumn<QString>("rtf");
    QTest::newRow("table") << QStringLiteral(
        "{\\rtf1\\ansi \\trowd\\cellx1000\\cellx2000 \\intbl one\\cell two\\cell\\row after one\\par}");
    QTest::newRow("line break") << rtfOf(QStringLiteral("one\\line two"));
    QTest::newRow("no-break space") << rtfOf(QStringLiteral("one\\~two"));
    QTest::newRow("hidden text") << rtfOf(QStringLiteral("{\\v two} one"));
    QTest::newRow("picture") << rtfOf(QStringLiteral("one{\\pict\\wmetafile8\\picw10\\pich10 0100}two"));
    QTest::newRow("field") << rtfOf(
        QStringLiteral("{\\field{\\*\\fldinst HYPERLINK \"http://two.example\"}{\\fldrslt one two}}"));
    QTest::newRow("surrogate pair") << rtfOf(QStringLiteral("one\\uc1\\u55357?\\u56832?two"));
    QTest::newRow("list marker") << rtfOf(QStringLiteral("{\\pntext 1.\\tab}one two"));
    QTest::newRow("tabs and case") << rtfOf(QStringLiteral("ONE\\tab One\\tab one"));
    // This value is not RTF and is loaded as plain text.
    QTest::newRow("stored plain text") << QStringLiteral("one \u0416 two\r\nOne");
    QTest::newRow("footnotes and endnotes") << rtfOf(QStringLiteral(
        "one{\\super\\chftn{\\footnote\\pard two\\par One}} two{\\super\\chftn{\\footnote\\ftnalt "
        "\\pard\\plain{\\super\\chftn} one}}"));
    QTest::newRow("Symbol font") << symbolRtfOf(QStringLiteral("one {\\f1 one\\'b3two} two"));
    QTest::newRow("empty") << QString();
}

// The editor's own answer is the reference here, and the scratch text must match it for every
// word, every option set and every start position.
void RichTextBoxTest::scratchFindsAsEditor() {
    QFETCH(QString, rtf);
    RichTextBox box;
    box.setTextRTF(rtf);
    ScratchText scratch;
    scratch.setTextRTF(rtf);
    QCOMPARE(scratch.Text(), box.Text());
    const QString text = box.Text();
    QCOMPARE(text.contains(QStringLiteral("one")), !rtf.isEmpty());
    for (const QString& what : {QStringLiteral("one"), QStringLiteral("One"), QStringLiteral("two"),
                                QStringLiteral("o"), QStringLiteral("one two"), QStringLiteral("\t")}) {
        for (int options : {0, 2, 4, 6}) {
            // The loop runs to one past the text's end so that the end and beyond it are checked
            // too.
            for (int start = 0; start <= text.size() + 1; ++start) {
                const int expected = box.Find(what, start, options);
                QVERIFY2(scratch.Find(what, start, options) == expected,
                         qPrintable(QStringLiteral("%1 from %2 with %3").arg(what).arg(start).arg(options)));
            }
        }
    }
}

// Searching for nothing returns -1 without touching the text or the selection and without emitting
// Change. The scratch text gives -1 as well.
void RichTextBoxTest::findWithEmptyTextChangesNothing() {
    RichTextBox box;
    box.setTextRTF(kSample);
    select(box, 2, 3);
    const QString before = box.TextRTF();
    QSignalSpy changes(&box, &RichTextBox::Change);
    QCOMPARE(box.Find(QString()), -1);
    QCOMPARE(box.TextRTF(), before);
    QCOMPARE(box.SelStart(), 2);
    QCOMPARE(box.SelLength(), 3);
    QCOMPARE(changes.count(), 0);
    ScratchText scratch;
    scratch.setTextRTF(kSample);
    QCOMPARE(scratch.Find(QString()), -1);
}

// The file holds kSample written as Latin-1 bytes, and both loaders must show the same text from
// it. "second" is found at 15 by the default, case-blind search.
void RichTextBoxTest::scratchLoadsFilesAndEmpties() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("checked.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kSample.toLatin1());
    file.close();

    ScratchText scratch;
    RichTextBox box;
    QVERIFY(scratch.LoadFile(path));
    QVERIFY(box.LoadFile(path));
    QCOMPARE(scratch.Text(), box.Text());
    QCOMPARE(scratch.Find(QStringLiteral("second")), 15);
    QCOMPARE(box.Find(QStringLiteral("second")), 15);
    // What the file held comes back as the stored form, ready for SelRTF.
    RichTextBox target;
    target.setTextRTF(scratch.TextRTF());
    QCOMPARE(target.Text(), box.Text());

    // Loading a missing file fails, and each object keeps what it held before.
    QVERIFY(!scratch.LoadFile(dir.filePath(QStringLiteral("missing.rtf"))));
    QVERIFY(!box.LoadFile(dir.filePath(QStringLiteral("missing.rtf"))));
    QCOMPARE(scratch.Text(), box.Text()); // unchanged

    // Once emptied, the scratch text has no text, no stored form and no matches.
    scratch.setText(QString());
    QCOMPARE(scratch.Text(), QString());
    QCOMPARE(scratch.TextRTF(), QString());
    QCOMPARE(scratch.Find(QStringLiteral("second")), -1);
}

// Change carries true for edits the program makes through its setters and false for edits the user
// makes through keys, undo, redo and the clipboard.
void RichTextBoxTest::changeTellsProgramFromUser() {
    RichTextBox box;
    QSignalSpy changes(&box, &RichTextBox::Change);
    // Drains the spy and returns the flag of each emission in order.
    auto takeAll = [&] {
        QList<bool> out;
        for (const QList<QVariant>& args : changes)
            out << args.at(0).toBool();
        changes.clear();
        return out;
    };

    box.setTextRTF(kSample);
    QCOMPARE(takeAll(), QList<bool>{true});
    // Loading the same text again, or emptying an empty editor, still reports exactly one change.
    box.setTextRTF(kSample); // the same again still notifies once
    QCOMPARE(takeAll(), QList<bool>{true});
    box.setText(QString());
    QCOMPARE(takeAll(), QList<bool>{true});
    box.setText(QString()); // empty stays empty: one notification all the same
    QCOMPARE(takeAll(), QList<bool>{true});

    QTest::keyClicks(&box, QStringLiteral("typed"));
    // Each typed key is reported as its own user change, five in all.
    QCOMPARE(takeAll(), QList<bool>(5, false));

    select(box, 0, 2);
    box.setSelText(QStringLiteral("TY"));
    QCOMPARE(takeAll(), QList<bool>{true});
    // Nothing is selected after setSelText, so the RTF piece is inserted at the caret, giving
    // "TYXped".
    box.setSelRTF(rtfOf(QStringLiteral("{\\b X}")));
    QCOMPARE(takeAll(), QList<bool>{true});

    box.undo();
    // value(0, true) makes an emission-free undo read as true, so the comparison fails unless the
    // first emission is a user change. The undo takes the inserted "X" back out.
    QCOMPARE(takeAll().value(0, true), false);
    QCOMPARE(box.Text(), QStringLiteral("TYped"));
    box.redo();
    QCOMPARE(takeAll().value(0, true), false);

    select(box, 0, 1);
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier); // cut
    QVERIFY(!takeAll().isEmpty());
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier); // paste
    const QList<bool> pasted = takeAll();
    QVERIFY(!pasted.isEmpty());
    // Pasting is the user's doing, so none of its emissions may carry the program flag.
    QVERIFY(!pasted.contains(true));

    changes.clear();
    // Find moves the selection, but moving the selection is not a change.
    QCOMPARE(box.Find(QStringLiteral("e")) >= 0, true); // selecting is no change
    QCOMPARE(changes.count(), 0);
}

// Formatting only the insertion point, or setting the alignment a paragraph already has, changes
// no text and emits nothing.
void RichTextBoxTest::formattingChanges() {
    RichTextBox box;
    box.setText(QStringLiteral("format me"));
    QSignalSpy changes(&box, &RichTextBox::Change);

    box.setSelStart(3); // insertion point only: no text changes
    box.setSelBold(true);
    box.setSelColor(255);
    box.setSelAlignment(0); // already left
    QCOMPARE(changes.count(), 0);

    select(box, 0, 6);
    // A format change on a selection emits once, with the user flag.
    box.setSelItalic(true); // a formatting edit of the user's command
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toBool(), false);

    box.setSelAlignment(2);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toBool(), false);
    // The value 2 centres the paragraph.
    QCOMPARE(box.document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    { // the program adjusting the format on its own
        // While the scope object lives, edits are reported with the program flag. Leaving the
        // block ends the scope.
        RichTextBox::ProgramChange scope(box);
        box.setSelAlignment(0);
    }
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toBool(), true);

    // 7 is not a value setSelAlignment acts on, so nothing changes and nothing is emitted.
    box.setSelAlignment(7); // not an alignment
    QCOMPARE(changes.count(), 0);
}

// Loading text through the program clears both undo and redo. Without that, an undo after
// switching texts would bring back the previous text's edit.
void RichTextBoxTest::programLoadStartsFreshUndoHistory() {
    RichTextBox box;
    box.setText(QStringLiteral("first source"));
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral(" edited"));
    QVERIFY(box.document()->isUndoAvailable());

    box.setTextRTF(rtfOf(QStringLiteral("second source")));
    QVERIFY(!box.document()->isUndoAvailable());
    QVERIFY(!box.document()->isRedoAvailable());
    // Undo with an empty history leaves the loaded text as it is.
    box.undo();
    QCOMPARE(box.Text(), QStringLiteral("second source"));

    // Undo still works for what the user does afterwards.
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("!"));
    QCOMPARE(box.Text(), QStringLiteral("second source!"));
    box.undo();
    QCOMPARE(box.Text(), QStringLiteral("second source"));
    box.redo();
    QCOMPARE(box.Text(), QStringLiteral("second source!"));

    // setText clears the history just as setTextRTF does.
    box.setText(QStringLiteral("third"));
    box.undo();
    QCOMPARE(box.Text(), QStringLiteral("third"));
}

// The zero-interval timer fires only when the event loop runs, which happens here only if
// setTextRTF yields while it builds. loading limits the recording to ticks that happen inside the
// call.
void RichTextBoxTest::longLoadLetsWindowRunWithoutHalfText() {
    // Long enough to take the reader well beyond one step of building.
    const QString body = longBody(40000);
    const QString rtf = rtfOf(body);

    RichTextBox box;
    box.show();
    // The first pass lets the long load finish. The second pass replaces the text on the first
    // tick, in the middle of the load.
    for (const bool newerLoad : {false, true}) {
        box.setText(QStringLiteral("before"));
        QSignalSpy changes(&box, &RichTextBox::Change);
        bool loading = false;
        QStringList seen; // what the program sees of the editor while the window runs mid-load
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, &box, [&] {
            if (!loading)
                return;
            seen << box.Text();
            // A program load made during the long load wins: the long load is dropped and "newer"
            // stays.
            if (newerLoad && seen.size() == 1)
                box.setText(QStringLiteral("newer"));
        });
        timer.start();
        loading = true;
        box.setTextRTF(rtf);
        loading = false;
        timer.stop();

        QVERIFY(!seen.isEmpty());
        // A first tick of "before" shows that the window ran during the load and that the
        // half-built text was not shown.
        QCOMPARE(seen.first(), QStringLiteral("before"));
        // Whichever text ends up shown, only one program change is reported for this load.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().at(0).toBool(), true);
        if (newerLoad) {
            QCOMPARE(box.Text(), QStringLiteral("newer"));
        } else {
            // Every tick saw the old text, so the new one appeared only when complete.
            QCOMPARE(seen.count(QStringLiteral("before")), seen.size());
            const QString text = box.Text();
            QVERIFY(text.startsWith(QStringLiteral("paragraph 0 of a long research text\n")));
            QVERIFY(text.endsWith(QStringLiteral("paragraph 39999 of a long research text\n")));
            QVERIFY(!box.document()->isUndoAvailable());
        }
    }
}

// A long text is laid out in steps while the window runs: typing meanwhile lands in the text, a
// new width starts the steps again, and at the end every paragraph is laid out at the width
// and the scroll bar spans the whole text. Another text shown meanwhile is shown whole.
void RichTextBoxTest::longTextLaidOutInStepsToItsEnd() {
    // A text longer than kStepLayoutFrom characters is laid out in steps. 5000 paragraphs are
    // enough, as the check after loading confirms.
    const QString body = longBody(5000);
    RichTextBox box;
    box.resize(400, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Waits up to a minute for the steps to finish. The short pause lets the size report that
    // follows the last step arrive.
    const auto laidOutToEnd = [&box] {
        QTRY_VERIFY_WITH_TIMEOUT(box.isLaidOut(), 60000);
        QTest::qWait(50); // the last report of the size
    };

    box.setTextRTF(rtfOf(body));
    QVERIFY(box.document()->characterCount() > RichTextBox::kStepLayoutFrom);
    QVERIFY(!box.isLaidOut());
    box.setFocus();
    // The keys arrive during the steps and land at the caret at 0, so the text starts with "typed
    // ".
    QTest::keyClicks(&box, QStringLiteral("typed "));
    // 3000 twips is 3000 / 1440 inches; at 96 dpi that is 200 pixels, which leaves a page about
    // 200 pixels wide in a 400-pixel editor. The new width restarts the steps.
    box.setRightMargin(3000); // narrower than the editor: 200 pixels at 96 dpi
    laidOutToEnd();
    QVERIFY(box.Text().startsWith(QStringLiteral("typed paragraph 0 of")));
    QVERIFY(box.Text().endsWith(QStringLiteral("paragraph 4999 of a long research text\n")));
    const qreal width = box.document()->pageSize().width();
    QVERIFY(width < 250);
    // Every block must have been laid out at the new width: it has at least one line, and no line
    // is wider than the page.
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        QVERIFY(b.layout()->lineCount() > 0);
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            QVERIFY(b.layout()->lineAt(i).naturalTextWidth() <= width);
    }
    // The scroll range must cover the whole document: the maximum equals the document height less
    // the viewport height, within 2 pixels of rounding.
    const int height = qRound(box.document()->documentLayout()->documentSize().height());
    QVERIFY(qAbs(box.verticalScrollBar()->maximum() - (height - box.viewport()->height())) <= 2);

    // Shown while the last one is still being laid out.
    box.setRightMargin(0);
    QVERIFY(!box.isLaidOut());
    box.setTextRTF(rtfOf(QStringLiteral("short\\par next")));
    QCOMPARE(box.Text(), QStringLiteral("short\nnext"));
    box.setTextRTF(rtfOf(body));
    laidOutToEnd();
    // characterCount counts the document's final paragraph separator, which Text() leaves out.
    QCOMPARE(box.Text().size(), box.document()->characterCount() - 1);
    QVERIFY(box.Text().startsWith(QStringLiteral("paragraph 0 of")));
}

// A key that would make the toolkit lay out the whole text at once is held while the steps run.
// Keys typed after it are held too, so they keep their order.
void RichTextBoxTest::keyToTheEndWaitsForTheLayout() {
    const QString body = longBody(5000);
    QWidget window;
    auto* box = new RichTextBox(&window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    window.resize(400, 340);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString end = QStringLiteral("paragraph 4999 of a long research text\n");

    // A jump to the end, and the keys after it, wait for the steps to reach the end; the
    // toolkit would lay the whole text out at once for the jump.
    box->setTextRTF(rtfOf(body));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(!box->isLaidOut());
    QVERIFY(box->isInputWaiting());
    QTest::keyClicks(box, QStringLiteral("xy"));
    // The held keys have not been applied yet, so the caret is still at the start.
    QCOMPARE(box->textCursor().position(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(box->isLaidOut() && !box->isInputWaiting(), 60000);
    QVERIFY(box->Text().endsWith(end + QStringLiteral("xy")));
    // Once the steps end, the held Ctrl+End runs and then "xy" is typed, leaving the caret at the
    // end of the text.
    QCOMPARE(box->textCursor().position(), box->document()->characterCount() - 1);

    // Turning to anything else first hands the waiting input on; so does a new text.
    for (const bool newText : {false, true}) {
        box->setTextRTF(rtfOf(body));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("z"));
        QVERIFY(box->isInputWaiting());
        QSignalSpy changes(box, &RichTextBox::Change);
        if (newText) {
            box->setTextRTF(rtfOf(QStringLiteral("short")));
            // The held typing is applied, and reported as the user's, before the load's program
            // change.
            QCOMPARE(changes.size(), 2); // the typing, then the load
            QCOMPARE(changes.first().first().toBool(), false);
            QCOMPARE(box->Text(), QStringLiteral("short"));
        } else {
            QTest::mouseClick(other, Qt::LeftButton);
            // The held select-all ran before the typed "z", so "z" replaced the whole text.
            QCOMPARE(box->Text(), QStringLiteral("z")); // all of it was selected
        }
        QVERIFY(!box->isInputWaiting());
    }
}

// For an empty body, a letter, an empty paragraph, a picture and an empty table cell, isEmpty must
// agree with Text() being empty.
void RichTextBoxTest::isEmptyAsText() {
    RichTextBox box;
    for (const QString& rtf :
         {QString(), QStringLiteral("a"), QStringLiteral("\\par "), QStringLiteral("{\\pict\\pngblip 00}"),
          QStringLiteral("\\trowd\\cellx1000 \\cell\\row ")}) {
        box.setTextRTF(rtfOf(rtf));
        QCOMPARE(box.isEmpty(), box.Text().isEmpty());
    }
    box.setText(QString());
    QVERIFY(box.isEmpty());
}

// "red bold" occupies [6, 14). It is bold, its colour is 255 (red in the Windows layout), and its
// font is Arial at 10 points from \fs20.
void RichTextBoxTest::textRtfRoundTrip() {
    RichTextBox box;
    box.setTextRTF(kSample);
    QCOMPARE(box.Text(), QStringLiteral("Plain red bold\nSecond line"));
    select(box, 6, 8);
    QCOMPARE(box.SelBold(), std::optional<bool>(true));
    QCOMPARE(box.SelColor(), std::optional<int>(255));
    QCOMPARE(box.SelFontName(), std::optional<QString>(QStringLiteral("Arial")));
    QCOMPARE(box.SelFontSize(), std::optional<double>(10));

    const QString stored = box.TextRTF();
    QVERIFY(stored.startsWith(QStringLiteral("{\\rtf1")));
    RichTextBox copy;
    // Reading the stored form and writing it again gives the same RTF, so repeated saves do not
    // drift.
    copy.setTextRTF(stored);
    QCOMPARE(copy.Text(), box.Text());
    QCOMPARE(copy.TextRTF(), stored);
    // The copy must match the original's format character by character, not just in its text.
    for (int i = 0; i < box.Text().size(); ++i) {
        select(box, i, 1);
        select(copy, i, 1);
        QCOMPARE(copy.SelBold(), box.SelBold());
        QCOMPARE(copy.SelColor(), box.SelColor());
        QCOMPARE(copy.SelFontName(), box.SelFontName());
        QCOMPARE(copy.SelFontSize(), box.SelFontSize());
    }

    // Loading empty RTF empties the text and leaves no embedded objects.
    box.setTextRTF(QString());
    QCOMPARE(box.Text(), QString());
    QCOMPARE(box.OLEObjectsCount(), 0);
}

// A note shows after the body; what the user types into it is saved in the note,
// and the saved text shows the same again.
void RichTextBoxTest::notesTypedIntoAreSaved() {
    // The note's text is shown after the body as "1 Old note.", and \scaps is kept through the
    // round trip. "note." is at 16 in "Body1 end\n1 Old note.".
    RichTextBox box;
    box.setTextRTF(
        rtfOf(QStringLiteral("Body{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Old note.}} "
                             "{\\highlight0\\scaps end}")));
    QCOMPARE(box.Text(), QStringLiteral("Body1 end\n1 Old note."));
    QCOMPARE(box.Find(QStringLiteral("note.")), 16);
    // The end of the shown text is the end of the note, so the typed words go into the note.
    box.setSelStart(int(box.Text().size())); // the note's end
    QTest::keyClicks(&box, QStringLiteral(" Typed"));
    QCOMPARE(box.Text(), QStringLiteral("Body1 end\n1 Old note. Typed"));

    // The typed words must be written back inside the footnote group, and the stored form must
    // read back to the same text and write the same RTF.
    const QString stored = box.TextRTF();
    QVERIFY2(stored.contains(QStringLiteral("{\\footnote\\pard\\plain{\\super\\chftn} ")),
             qPrintable(stored));
    QVERIFY(stored.contains(QStringLiteral("\\scaps end")));
    RichTextBox copy;
    copy.setTextRTF(stored);
    QCOMPARE(copy.Text(), box.Text());
    QCOMPARE(copy.TextRTF(), stored);
}

// A value as the database column holds it (an SQL expression: ? is `bound`),
// read through the store both as text and as bytes: the editor loads the same
// document either way. `shown` is the text expected; null where only the
// agreement of the two reads is checked (literal UTF-8 inside RTF, which only
// other programs write).
void RichTextBoxTest::storedBytesLoadAsStoredText_data() {
    // When expression is "?", the bound column's value is bound to it. Other rows insert an SQL
    // literal directly, to store bytes that no QString binding could produce.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QString>("shown");

    const QString bound = QStringLiteral("?");
    // Only the first document is read, so the {\rtf1 group that follows its closing brace does not
    // show.
    QTest::newRow("RTF as this program writes it") << bound << kSample + QStringLiteral("{\\rtf1 not read}")
                                                   << QStringLiteral("Plain red bold\nSecond line");
    QTest::newRow("RTF with escaped letters") << bound << rtfOf(QStringLiteral("caf\\'e9 \\u8364? \\u26085?"))
                                              << QStringLiteral("caf\u00e9 \u20ac \u65e5");
    QTest::newRow("RTF with literal letters up to U+00FF")
        << bound << rtfOf(QStringLiteral("caf\u00e9 Stra\u00dfe \u00bd"))
        << QStringLiteral("caf\u00e9 Stra\u00dfe \u00bd");
    QTest::newRow("RTF with literal letters above U+00FF")
        << bound << rtfOf(QStringLiteral("caf\u00e9 \u20ac \u65e5\u672c")) << QString();
    QTest::newRow("RTF after a byte order mark and blanks")
        << bound << QStringLiteral("\ufeff \r\n") + rtfOf(QStringLiteral("x")) << QStringLiteral("x");
    QTest::newRow("RTF after blanks")
        << bound << QStringLiteral(" \r\n\t") + rtfOf(QStringLiteral("x")) << QStringLiteral("x");
    QTest::newRow("RTF with a byte that is not UTF-8")
        << QStringLiteral("CAST(X'7B5C727466312063E97D' AS TEXT)") << QString() << QString();
    QTest::newRow("RTF with a NUL") << QStringLiteral("CAST(X'7B5C72746631206100627D' AS TEXT)") << QString()
                                    << QStringLiteral("ab");
    // In plain text the control character is dropped and "\r\n" becomes "\n". RTF-looking text
    // inside plain text stays literal.
    QTest::newRow("plain ASCII text") << bound << QStringLiteral("one\r\ntwo\tthree\x01 {\\rtf1 x}")
                                      << QStringLiteral("one\ntwo\tthree {\\rtf1 x}");
    QTest::newRow("plain text with literal letters")
        << bound << QStringLiteral("Gr\u00fc\u00dfe\r\n\u65e5\u672c")
        << QStringLiteral("Gr\u00fc\u00dfe\n\u65e5\u672c");
    // The invalid byte is shown as U+FFFD, as the expected text gives it.
    QTest::newRow("plain text with a byte that is not UTF-8")
        << QStringLiteral("CAST(X'61E962' AS TEXT)") << QString() << QStringLiteral("a\ufffdb");
    QTest::newRow("empty") << bound << QString() << QStringLiteral("");
    // Past the reader's depth limit the editor and search must still read the same words.
    QTest::newRow("groups nested past the limit, unclosed")
        << bound << QStringLiteral("{\\rtf1 ") + QString(2999, u'{') + QStringLiteral("{\\pict}{y}")
        << QString();
    QTest::newRow("groups nested past the limit, closed")
        << bound
        << QStringLiteral("{\\rtf1 ") + QString(3100, u'{') + QStringLiteral("{\\pict}{y}") +
               QString(3100, u'}') + QStringLiteral("z}")
        << QString();
    // A NULL column loads as an empty text.
    QTest::newRow("NULL") << QStringLiteral("NULL") << QString() << QStringLiteral("");
}

// Writes the value to a temporary table and reads it back through the store in two ways: as text,
// through Fields, and as bytes, through FieldBytes.
void RichTextBoxTest::storedBytesLoadAsStoredText() {
    QFETCH(QString, expression);
    QFETCH(QString, bound);
    QFETCH(QString, shown);

    TempDatabase file;
    file.execute(QStringLiteral("CREATE TABLE Stored (Info TEXT)"));
    file.execute(QStringLiteral("INSERT INTO Stored (Info) VALUES (") + expression + QStringLiteral(")"),
                 expression == QStringLiteral("?") ? QStringList{bound} : QStringList{});
    Database database(file.path());
    const Recordset set = database.OpenRecordset(QStringLiteral("Select * From Stored"));
    const QString text = set.Fields(QStringLiteral("Info"));
    const QByteArray bytes = set.FieldBytes(QStringLiteral("Info"));
    // The two reads of the store must agree before the two loads are compared.
    QCOMPARE(QString::fromUtf8(bytes), text);

    RichTextBox viaText;
    viaText.setTextRTF(text);
    RichTextBox viaBytes;
    QSignalSpy changes(&viaBytes, &RichTextBox::Change);
    viaBytes.setStoredRTF(bytes);
    // Loading the bytes is a single program change.
    QCOMPARE(changes.count(), 1);
    if (!shown.isNull())
        QCOMPARE(viaText.Text(), shown);
    QCOMPARE(viaBytes.Text(), viaText.Text());
    QCOMPARE(viaBytes.TextRTF(), viaText.TextRTF());
    // Search reads what the editor shows.
    QCOMPARE(rtf::plainText(text).trimmed(), viaBytes.Text().trimmed());
}

// The copied piece replaces "two" at [4, 7), keeping its bold red format. The caret ends at 4 + 8
// = 12.
void RichTextBoxTest::selRtfReplacesSelection() {
    RichTextBox source;
    source.setTextRTF(kSample);
    select(source, 6, 8); // "red bold"
    const QString piece = source.SelRTF();

    RichTextBox box;
    box.setText(QStringLiteral("one two three"));
    select(box, 4, 3);
    box.setSelRTF(piece);
    QCOMPARE(box.Text(), QStringLiteral("one red bold three"));
    QCOMPARE(box.SelStart(), 12);
    select(box, 4, 8);
    QCOMPARE(box.SelBold(), std::optional<bool>(true));
    QCOMPARE(box.SelColor(), std::optional<int>(255));
}

// Copying puts plain text, HTML and RTF on the clipboard, with the RTF under two MIME names. Each
// name holds Latin-1 RTF that the editor reads back.
void RichTextBoxTest::copyPutsRtfHtmlAndText() {
    RichTextBox box;
    box.setTextRTF(kSample);
    select(box, 0, 14); // "Plain red bold"
    box.copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("Plain red bold"));
    QVERIFY(data->hasHtml());
    QVERIFY(data->html().contains(QStringLiteral("red bold")));
    for (const QString& mime : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        QVERIFY2(data->hasFormat(mime), qPrintable(mime));
        RichTextBox reader;
        reader.setTextRTF(QString::fromLatin1(data->data(mime)));
        QCOMPARE(reader.Text(), QStringLiteral("Plain red bold"));
    }

    // The paste goes between the brackets at 1 and uses the RTF, so "red bold" at [7, 15) is bold
    // and "Plain " at [1, 7) is not.
    RichTextBox target;
    target.setText(QStringLiteral("[]"));
    target.setSelStart(1);
    target.paste();
    QCOMPARE(target.Text(), QStringLiteral("[Plain red bold]"));
    select(target, 7, 8);
    QCOMPARE(target.SelBold(), std::optional<bool>(true));
    select(target, 1, 6);
    QCOMPARE(target.SelBold(), std::optional<bool>(false));
}

namespace {

// "First." then a paragraph of numbered words, half as long again as a piece, then "Last.".
QString pieceSample() {
    // Adds numbered words until the middle paragraph is half as long again as rtf::kPieceLength,
    // putting a bold group after word 0 and every fiftieth word after it. The paragraph is
    // therefore shown as at least two pieces, with formatting on both sides of the break.
    QString words;
    for (int i = 0; words.size() < rtf::kPieceLength * 3 / 2; ++i)
        words += QStringLiteral("w%1 ").arg(i) + (i % 50 == 0 ? QStringLiteral("{\\b bold} ") : QString());
    return rtfOf(QStringLiteral("First.\\par ") + words + QStringLiteral("\\par Last."));
}

// The position of the first piece break: the end of the first piece.
int firstPieceEnd(const RichTextBox& box) {
    // The first block that continues in the next one ends at the first piece break. Its position
    // plus its length minus 1 is the break's own position, because the length counts the
    // separator. The result is -1 when no block continues.
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        if (rtf::continuesInNext(b))
            return b.position() + b.length() - 1;
    }
    return -1;
}

QString storedOf(const QTextDocument& doc) {
    // The stored form of a plain QTextDocument, which has no pieces, is the reference each
    // box.TextRTF() must equal.
    return rtf::storedText(rtf::writeRtf(doc));
}

} // namespace

// The editor shows a long paragraph in pieces; keys at and around a piece break change the text
// as they would in the paragraph shown whole, and undo takes the change back.
void RichTextBoxTest::longParagraphEditsAsOneParagraph_data() {
    // In the box, the piece break takes one position, so box positions after the break are one
    // higher than the same places in the whole paragraph.
    QTest::addColumn<int>("at"); // 0 a piece's end, 1 the next piece's start, 2 ten characters into it
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("Enter at a piece's end") << 0 << int(Qt::Key_Return) << QString();
    QTest::newRow("Enter at a piece's start") << 1 << int(Qt::Key_Return) << QString();
    QTest::newRow("Enter inside a piece") << 2 << int(Qt::Key_Return) << QString();
    QTest::newRow("Backspace at a piece's start") << 1 << int(Qt::Key_Backspace) << QString();
    QTest::newRow("Delete at a piece's end") << 0 << int(Qt::Key_Delete) << QString();
    QTest::newRow("typing at a piece's start") << 1 << int(Qt::Key_X) << QStringLiteral("x");
}

void RichTextBoxTest::longParagraphEditsAsOneParagraph() {
    QFETCH(int, at);
    QFETCH(int, key);
    QFETCH(QString, text);
    const QString rtf = pieceSample();
    RichTextBox box;
    box.setTextRTF(rtf);
    QTextDocument whole;
    rtf::readRtf(rtf, whole);
    // One more block than the whole document means exactly one piece break. The pieces do not
    // reach the stored form.
    QCOMPARE(box.document()->blockCount(), whole.blockCount() + 1);
    const QString before = box.TextRTF();
    QCOMPARE(before, storedOf(whole));

    const int end = firstPieceEnd(box);
    QVERIFY(end > 0);
    // In the box, 0 gives the break itself, 1 the first character after it, and 2 is ten
    // characters further on. In the whole document these are end, end and end + 10. For example,
    // with end = 5000, "at" 2 puts the box caret at 5011 and the whole caret at 5010.
    box.setSelStart(end + (at == 0 ? 0 : at == 1 ? 1 : 11));
    QTest::keyClick(&box, Qt::Key(key), Qt::NoModifier);
    QTextCursor cursor(&whole);
    cursor.setPosition(end + (at == 2 ? 10 : 0));
    // The same key is replayed on the whole paragraph, so the stored form of the box must match an
    // edit made without pieces.
    if (key == Qt::Key_Return)
        cursor.insertBlock();
    else if (key == Qt::Key_Backspace)
        cursor.deletePreviousChar();
    else if (key == Qt::Key_Delete)
        cursor.deleteChar();
    else
        cursor.insertText(text);
    QCOMPARE(box.TextRTF(), storedOf(whole));

    // A single undo must take back the whole key's effect, including any pieces it split or
    // joined.
    box.undo();
    QCOMPARE(box.TextRTF(), before);
}

// Text typed into a piece emptied of its text, and a paragraph end typed after it, are the user's
// text and paragraph end; a paragraph aligned from one piece is aligned whole; text copied across
// a piece break has no line end there; a long paragraph pasted is shown in pieces.
void RichTextBoxTest::emptiedPieceAndPastedParagraph() {
    const QString rtf = pieceSample();
    RichTextBox box;
    box.setTextRTF(rtf);
    QTextDocument whole;
    rtf::readRtf(rtf, whole);
    const int end = firstPieceEnd(box);
    // PieceBreaks(false) counts the breaks in the whole text, and PieceBreaks(true) counts those
    // in the selection. The selection [end - 1, end + 2) contains the one break.
    QCOMPARE(box.Text().size() - box.PieceBreaks(false), whole.toPlainText().size());
    select(box, end - 1, 3);
    QCOMPARE(box.PieceBreaks(true), 1);
    // Found across a piece break, and selected with it; words after it at their places.
    const QString across = whole.toPlainText().mid(end - 4, 8);
    QCOMPARE(box.Find(across, 0, 0), end - 4);
    QCOMPARE(box.SelLength(), 9);
    const QString after = whole.toPlainText().mid(end + 40, 12);
    // A word 40 characters after the break in the whole text sits at end + 41 in the box, shifted
    // by the break.
    QCOMPARE(box.Find(after, end - 4, 0), end + 41);
    QCOMPARE(box.SelText(), after);
    const QTextBlock second = box.document()->findBlock(end + 1);
    const int secondLength = second.length() - 1;

    // Emptying the second piece and typing into it must give the same stored form as the same edit
    // made at end in the whole text.
    select(box, end + 1, secondLength);
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, QStringLiteral("ab"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("cd"));
    QTextCursor cursor(&whole);
    cursor.setPosition(end);
    cursor.setPosition(end + secondLength, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(QStringLiteral("ab"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("cd"));
    QCOMPARE(box.TextRTF(), storedOf(whole));

    box.setTextRTF(rtf);
    whole.clear();
    rtf::readRtf(rtf, whole);
    // The caret at end + 5 is inside the second piece, yet the whole paragraph, including the
    // first piece at end, becomes centred.
    box.setSelStart(end + 5);
    box.setSelAlignment(2);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor = QTextCursor(&whole);
    cursor.setPosition(end);
    cursor.mergeBlockFormat(centred);
    QCOMPARE(box.TextRTF(), storedOf(whole));
    QCOMPARE(box.document()->findBlock(end).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);

    // The copied text includes the break, but the clipboard holds the 8 characters of the whole
    // text with no line end.
    select(box, end - 4, 9); // with the piece break
    box.copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), whole.toPlainText().mid(end - 4, 8));
    QVERIFY(!data->text().contains(u'\n'));

    // Pasted as RTF (the clipboard of a copy) and as plain text.
    select(box, 0, int(box.Text().size()));
    box.copy();
    RichTextBox target;
    target.paste();
    QCOMPARE(target.document()->blockCount(), box.document()->blockCount());
    QCOMPARE(target.TextRTF(), box.TextRTF());
    // Pasting the whole text as plain text also splits the long paragraph into the same number of
    // blocks. The texts match once line ends are ignored.
    auto plain = std::make_unique<QMimeData>();
    plain->setText(whole.toPlainText());
    QGuiApplication::clipboard()->setMimeData(plain.release());
    target.clear();
    target.paste();
    QCOMPARE(target.document()->blockCount(), box.document()->blockCount());
    QCOMPARE(target.Text().remove(u'\n'), whole.toPlainText().remove(u'\n'));
}

// Only RTF and HTML carry bold, so a bold "from" shows that one of them was pasted, and the
// expected text shows which.
void RichTextBoxTest::pastePrefersRtfThenHtmlThenText() {
    struct Case {
        const char* name;
        QString rtf;
        QString html;
        QString text;
        QString expected;
        bool bold;
    };
    const QList<Case> cases = {
        {"rtf first", QStringLiteral("{\\rtf1\\ansi {\\b from rtf}}"), QStringLiteral("<b>from html</b>"),
         QStringLiteral("from text"), QStringLiteral("from rtf"), true},
        {"then html", QString(), QStringLiteral("<b>from html</b>"), QStringLiteral("from text"),
         QStringLiteral("from html"), true},
        {"then text", QString(), QString(), QStringLiteral("from text"), QStringLiteral("from text"), false},
    };
    for (const Case& c : cases) {
        auto data = std::make_unique<QMimeData>();
        if (!c.rtf.isEmpty())
            data->setData(QStringLiteral("text/rtf"), c.rtf.toLatin1());
        if (!c.html.isEmpty())
            data->setHtml(c.html);
        data->setText(c.text);
        QGuiApplication::clipboard()->setMimeData(data.release());

        RichTextBox box;
        QVERIFY2(box.canPaste(), c.name);
        box.paste();
        QVERIFY2(box.Text() == c.expected, c.name);
        select(box, 0, 4);
        QVERIFY2(box.SelBold() == std::optional<bool>(c.bold), c.name);
    }
}

// Dragging from one table cell into the next selects whole cells, not the run
// of text between the two ends: every property and the clipboard must carry
// the content of both cells, and cut then paste must lose none of it.
void RichTextBoxTest::cellSelectionKeepsEveryCell() {
    // Dragging from inside "alpha" to inside "beta" crosses a cell, which makes the selection
    // cover whole cells.
    RichTextBox box;
    box.setTextRTF(QStringLiteral(
        "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\intbl alpha\\cell beta gamma\\cell\\row}"));
    const int alpha = box.Text().indexOf(QStringLiteral("alpha"));
    const int beta = box.Text().indexOf(QStringLiteral("beta"));
    QVERIFY(alpha >= 0 && beta > alpha);
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(alpha + 2);
    cursor.setPosition(beta + 2, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    QVERIFY(box.textCursor().hasComplexSelection());

    // The selection starts at the start of "alpha" and ends after "beta gamma", which is beta +
    // 10.
    QCOMPARE(box.SelStart(), alpha);
    QCOMPARE(box.SelLength(), beta + 10 - alpha);
    QCOMPARE(box.SelText(), QStringLiteral("alpha\nbeta gamma"));
    // The selected text is the stretch of Text() given by the start and the length, with the cells
    // joined by "\n".
    QCOMPARE(box.SelText(), box.Text().mid(box.SelStart(), box.SelLength()));
    {
        RichTextBox reader;
        reader.setTextRTF(box.SelRTF());
        QVERIFY2(reader.Text().contains(QStringLiteral("alpha")), qPrintable(reader.Text()));
        QVERIFY2(reader.Text().contains(QStringLiteral("beta gamma")), qPrintable(reader.Text()));
    }

    // Cutting removes both cells' text and puts both on the clipboard, as plain text and as HTML.
    // The paste below reads that same clipboard.
    box.cut();
    QVERIFY(!box.Text().contains(QStringLiteral("alpha")));
    QVERIFY(!box.Text().contains(QStringLiteral("beta gamma")));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("alpha\nbeta gamma"));
    QVERIFY(data->html().contains(QStringLiteral("beta gamma")));

    RichTextBox target;
    target.paste();
    QVERIFY2(target.Text().contains(QStringLiteral("alpha")), qPrintable(target.Text()));
    QVERIFY2(target.Text().contains(QStringLiteral("beta gamma")), qPrintable(target.Text()));
}

// gotFocus and lostFocus follow focus changes for any focus reason.
void RichTextBoxTest::focusAndMouseSignals() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new RichTextBox(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    other->setFocus();
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(other->hasFocus());

    QSignalSpy gained(box, &RichTextBox::gotFocus);
    QSignalSpy lost(box, &RichTextBox::lostFocus);
    box->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(gained.count(), 1);
    other->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(lost.count(), 1);
    box->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(gained.count(), 2);
    QCOMPARE(lost.count(), 1);

    // Another window becoming active leaves the editor its window's focus widget.
    QWidget dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(lost.count(), 1);
    // A focus moved by program meanwhile is reported when the window is back.
    other->setFocus();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(lost.count(), 2);
    QCOMPARE(gained.count(), 2);

    // mouseDown carries the pressed button and the press position in viewport coordinates.
    QSignalSpy presses(box, &RichTextBox::mouseDown);
    QTest::mousePress(box->viewport(), Qt::RightButton, {}, QPoint(5, 6));
    QCOMPARE(presses.count(), 1);
    QCOMPARE(presses.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(presses.at(0).at(1).toPoint(), QPoint(5, 6));
    QTest::mouseRelease(box->viewport(), Qt::RightButton, {}, QPoint(5, 6));
}

// QTEST_MAIN creates the QApplication that widgets and the clipboard need, then runs every private
// slot. The moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(RichTextBoxTest)
#include "tst_richtextbox.moc"
