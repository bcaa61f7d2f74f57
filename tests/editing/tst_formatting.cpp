// The editor's formatting commands as the user meets them: toggles, the font
// and colour windows, size steps, the date stamp, and what reaches the
// database after each of them.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "editing/Editing.h"
#include "editing/FontDialog.h"
#include "editor/RichTextBox.h"
#include "window/Window.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QtTest>

// Drives the editor's formatting commands through the command dispatcher, the editor keys and the
// font and colour windows. Each test then checks the result both in the live editor and in a
// second editor loaded from the stored RTF. The Formatting helper builds one source from kText and
// starts the window with the editor focused and unchanged; its saved() call pushes pending edits
// to the database before reloading them. Ranges index the plain text, where plain is 0-4, bold
// 6-9, big 11-13, red 15-17, it 19-20 and tiny 22-25, so each data row's start and length pick out
// runs with one format or mixed formats. The stamp tests fix the clock and the locale so the
// inserted text is known in advance.
Q_DECLARE_METATYPE(Command)

namespace {

// "plain bold big red it tiny": "plain bold" in Courier New 10 with "bold"
// bold, "big" in Times New Roman 14, "red it" red with "it" italic, "tiny" of
// one point. Neither face is installed on the test machines.
const QString kText = QStringLiteral(
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fmodern Courier New;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "\\pard\\f1\\fs20 plain \\b bold\\b0  \\f0\\fs28 big\\fs20  \\cf1 red \\i it\\i0\\cf0  \\fs2 "
    "tiny\\fs20\\par}");

constexpr int kRed = 0x0000ff; // red in the low byte

// Positions count characters of the plain text; a length of 0 is a bare caret.
struct Range {
    int start;
    int length;
};

class Formatting {
public:
    // Each test builds its own database and window, so no format carries over from one row to the
    // next; QTRY_VERIFY polls until the workspace reports the editor focus before any command
    // runs.
    Formatting() {
        f.createDatabase();
        key = f.addSource(QStringLiteral("0"), QStringLiteral("Formats"), QString(), kText);
        f.start();
        QCOMPARE(box().Text(), QStringLiteral("plain bold big red it tiny"));
        box().setFocus();
        QTRY_VERIFY(f.ws().EditorHasFocus);
        QVERIFY(!f.ws().SiteChanged);
    }

    RichTextBox& box() { return *f.w().txtSiteDesc; }
    void select(Range r) {
        box().setSelStart(r.start);
        box().setSelLength(r.length);
    }
    // The font and colour windows take their presets from this shared state, which is why the font
    // and colour tests set its fields before opening them.
    CommonDialog& dialog() { return CommonDialog::of(f.window.get()); }

    // The research information as stored, loaded into an editor of its own
    // with the same range selected.
    RichTextBox& saved(Range r) {
        // Saving first makes the stored row match the editor. Each call reloads and reselects the
        // same m_saved, so a reference kept from an earlier call then shows the newer range.
        SavePendingEdits(*f.app);
        m_saved.setTextRTF(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), key,
                                    QStringLiteral("WebSiteInfo")));
        m_saved.setSelStart(r.start);
        m_saved.setSelLength(r.length);
        return m_saved;
    }

    MainFixture f;
    QString key;

private:
    RichTextBox m_saved;
};

} // namespace

class FormattingTest : public QObject {
    Q_OBJECT
private slots:
    void togglesFollowTheWholeSelection_data();
    void togglesFollowTheWholeSelection();
    void toggleOnTheCaretFormatsWhatIsTypedNext();
    void editorKeysRunTheToggles_data();
    void editorKeysRunTheToggles();
    void sizeStepsChangeOneSizeByOnePoint_data();
    void sizeStepsChangeOneSizeByOnePoint();
    void fontWindowPresetsFromTheSelection_data();
    void fontWindowPresetsFromTheSelection();
    void fontWindowAppliesAllSevenProperties();
    void fontWindowKeepsWhatTheUserLeftAlone();
    void colourWindow_data();
    void colourWindow();
    void stampText_data();
    void stampText();
    void stampIsBoldBlackAndTypingGoesOnPlain_data();
    void stampIsBoldBlackAndTypingGoesOnPlain();
};

void FormattingTest::togglesFollowTheWholeSelection_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("after");

    // Worked example: 6,4 is "bold", bold throughout, so the toggle turns bold off; 0,10 is "plain
    // bold", bold only in part, so the toggle turns the whole range bold.
    QTest::newRow("bold throughout loses it") << Command::ToggleBold << 6 << 4 << false;
    QTest::newRow("partly bold becomes bold") << Command::ToggleBold << 0 << 10 << true;
    QTest::newRow("plain becomes bold") << Command::ToggleBold << 0 << 5 << true;
    // 15,6 "red it" is italic only on "it" and becomes all italic; 19,2 "it" alone loses italic;
    // 11,3 "big" has no underline and gains it.
    QTest::newRow("partly italic becomes italic") << Command::ToggleItalic << 15 << 6 << true;
    QTest::newRow("italic throughout loses it") << Command::ToggleItalic << 19 << 2 << false;
    QTest::newRow("underline") << Command::ToggleUnderline << 11 << 3 << true;
}

void FormattingTest::togglesFollowTheWholeSelection() {
    QFETCH(Command, command);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, after);

    Formatting t;
    const Range range{start, length};
    t.select(range);
    DispatchCommand(*t.f.app, command);
    QVERIFY(t.f.ws().SiteChanged);
    // An engaged optional equal to after means the whole range now reads one value, in the editor
    // and again in the stored copy.
    auto value = [command](RichTextBox& box) {
        return command == Command::ToggleBold     ? box.SelBold()
               : command == Command::ToggleItalic ? box.SelItalic()
                                                  : box.SelUnderline();
    };
    QCOMPARE(value(t.box()), std::optional<bool>(after));
    QCOMPARE(value(t.saved(range)), std::optional<bool>(after));
    // A toggle changes formats only, so the plain text survives the round trip unchanged.
    QCOMPARE(t.saved(range).Text(), QStringLiteral("plain bold big red it tiny"));
}

void FormattingTest::toggleOnTheCaretFormatsWhatIsTypedNext() {
    Formatting t;
    // A caret at 2 sits between "pl" and "ain". The toggle alone marks the text changed, and only
    // the "x" typed at 2 takes bold while the "a" now at 3 stays plain.
    t.select({2, 0});
    DispatchCommand(*t.f.app, Command::ToggleBold);
    QVERIFY(t.f.ws().SiteChanged);
    QTest::keyClicks(&t.box(), QStringLiteral("x"));
    QCOMPARE(t.box().Text(), QStringLiteral("plxain bold big red it tiny"));
    QCOMPARE(t.saved({2, 1}).SelBold(), std::optional<bool>(true));
    QCOMPARE(t.saved({3, 1}).SelBold(), std::optional<bool>(false));
}

void FormattingTest::editorKeysRunTheToggles_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Command>("command");
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << Command::ToggleBold;
    QTest::newRow("Ctrl+I") << int(Qt::Key_I) << Command::ToggleItalic;
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << Command::ToggleUnderline;
}

void FormattingTest::editorKeysRunTheToggles() {
    QFETCH(int, key);
    QFETCH(Command, command);
    Formatting t;
    const Range range{0, 5};
    t.select(range);
    // The Ctrl chord must run the toggle rather than type a letter, which the unchanged plain text
    // two lines down confirms.
    QTest::keyClick(&t.box(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(t.f.ws().SiteChanged);
    QCOMPARE(t.box().Text(), QStringLiteral("plain bold big red it tiny"));
    RichTextBox& saved = t.saved(range);
    const std::optional<bool> value = command == Command::ToggleBold     ? saved.SelBold()
                                      : command == Command::ToggleItalic ? saved.SelItalic()
                                                                         : saved.SelUnderline();
    QCOMPARE(value, std::optional<bool>(true));
}

void FormattingTest::sizeStepsChangeOneSizeByOnePoint_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("entry"); // a menu entry, or "F6"/"F7" typed in the editor
    QTest::addColumn<double>("after");  // 0: the text stays as it was

    // "plain" at 10 points goes to 11 one step up or to 9 one step down; "big" at 14 goes to 13.
    // F7 and F6 in the editor do the same steps as the up and down entries.
    QTest::newRow("one size up") << 0 << 5 << "mEditorFontUp" << 11.0;
    QTest::newRow("one size down") << 11 << 3 << "mEditorFontDown" << 13.0;
    QTest::newRow("F7 in the editor") << 0 << 5 << "F7" << 11.0;
    QTest::newRow("F6 in the editor") << 0 << 5 << "F6" << 9.0;
    // 6,8 "bold big" holds both 10 and 14 points, so it has no single size to step. 22,4 "tiny" is
    // at 1 point, where a step down would reach 0. Both rows leave the RTF untouched and the text
    // unchanged.
    QTest::newRow("mixed sizes") << 6 << 8 << "mEditorFontUp" << 0.0;
    QTest::newRow("down to nothing") << 22 << 4 << "mEditorFontDown" << 0.0;
}

void FormattingTest::sizeStepsChangeOneSizeByOnePoint() {
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, entry);
    QFETCH(double, after);

    Formatting t;
    const Range range{start, length};
    t.select(range);
    const QString before = t.box().TextRTF();
    if (entry.startsWith(u'F'))
        QTest::keyClick(&t.box(), entry == QLatin1String("F7") ? Qt::Key_F7 : Qt::Key_F6);
    else
        RunMenuEntry(*t.f.app, entry);
    // No step raises a message, including the refused ones.
    QVERIFY(t.f.prompts.boxes().isEmpty());
    if (after == 0) {
        QCOMPARE(t.box().TextRTF(), before);
        QVERIFY(!t.f.ws().SiteChanged);
        return;
    }
    // The step marks nothing itself; the editor reports the change of format.
    QVERIFY(t.f.ws().SiteChanged);
    QCOMPARE(t.box().SelFontSize(), std::optional<double>(after));
    QCOMPARE(t.saved(range).SelFontSize(), std::optional<double>(after));
}

void FormattingTest::fontWindowPresetsFromTheSelection_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("color");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("sizeZero"); // the selection's size made 0 first

    // Before each row the window holds "Last Face", 33 points, bold, green,
    // italic: a preset the selection has no single value for keeps these.
    QTest::newRow("one face") << 0 << 5 << "Courier New" << false << 10.0 << 0 << false << false;
    // "plain bold" is all one face at 10 points, yet its mixed bold gives the name Arial and
    // leaves bold at the preset true.
    QTest::newRow("partly bold gives Arial") << 0 << 10 << "Arial" << true << 10.0 << 0 << false << false;
    // " big" spans both faces and both 10 and 14 points, so the name becomes Arial and the size
    // keeps the preset 33.
    QTest::newRow("mixed faces give Arial") << 10 << 4 << "Arial" << false << 33.0 << 0 << false << false;
    // "big red" mixes sizes and colours: the size keeps 33, but the colour falls to 0 rather than
    // the preset green.
    QTest::newRow("mixed size and colour give black")
        << 11 << 7 << "Times New Roman" << false << 33.0 << 0 << false << false;
    QTest::newRow("red") << 15 << 3 << "Times New Roman" << false << 10.0 << kRed << false << false;
    // "red it" is all red, yet its mixed italic gives colour 0, and italic keeps its preset true.
    QTest::newRow("red, partly italic gives black")
        << 15 << 6 << "Times New Roman" << false << 10.0 << 0 << true << false;
    // "tiny" forced to 0 points shows 10, not the preset 33.
    QTest::newRow("size 0 gives 10") << 22 << 4 << "Times New Roman" << false << 10.0 << 0 << false << true;
    // A caret at 12, inside "big", shows the format there: 14 points.
    QTest::newRow("caret") << 12 << 0 << "Times New Roman" << false << 14.0 << 0 << false << false;
}

void FormattingTest::fontWindowPresetsFromTheSelection() {
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, name);
    QFETCH(bool, bold);
    QFETCH(double, size);
    QFETCH(int, color);
    QFETCH(bool, italic);
    QFETCH(bool, sizeZero);

    Formatting t;
    CommonDialog& last = t.dialog();
    last.FontName = QStringLiteral("Last Face");
    last.FontSize = 33;
    last.FontBold = true;
    last.Color = 0x00ff00;
    last.FontItalic = true;
    if (sizeZero) {
        // A text whose size the editor reports as 0, as no RTF text gives.
        QTextCursor cursor(t.box().document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        QTextCharFormat zero;
        zero.setFontPointSize(0);
        cursor.mergeCharFormat(zero);
    }
    t.select({start, length});
    // Confirms the forced size reads 0 and that the rows without it never do.
    QCOMPARE(t.box().SelFontSize().value_or(-1) == 0, sizeZero);
    const QString before = t.box().TextRTF();

    // What the window showed, read while it is open; checked once it has closed.
    struct Shown {
        QString title;
        QString name;
        bool bold = false;
        double size = 0;
        int color = -1;
        bool italic = false;
        bool strikeThru = false;
        bool underline = false;
        QFont font;
        int windowColor = -1;
    };
    // Stays empty unless a modal window opens and the callback runs, which the QVERIFY after the
    // dispatch catches.
    std::optional<Shown> shown;
    whenModal([&](QWidget* window) {
        const CommonDialog& d = t.dialog();
        shown = Shown{window->windowTitle(), d.FontName,       d.FontBold,      d.FontSize, d.Color,
                      d.FontItalic,          d.FontStrikethru, d.FontUnderline, QFont(),    -1};
        // Both lookups are guarded, so reading another kind of window still finishes and the
        // checks below then fail on the default values.
        if (auto* fonts = child<QFontDialog>(window, "fontChooser"))
            shown->font = fonts->currentFont();
        if (auto* fontWindow = qobject_cast<FontDialog*>(window))
            shown->windowColor = fontWindow->color();
        click(window, "cmdCancel");
    });
    // Moving the focus away first lets the last check show that the font window hands the focus
    // back to the editor.
    t.f.w().URLList->setFocus();
    QTRY_VERIFY(!t.f.ws().EditorHasFocus);
    // shown is checked right after this call, so the window must have opened, been read and been
    // cancelled within the dispatch.
    DispatchCommand(*t.f.app, Command::ChooseFont);
    QVERIFY(shown);
    QCOMPARE(shown->title, QStringLiteral("Set All Desired Font Properties."));
    QCOMPARE(shown->name, name);
    QCOMPARE(shown->bold, bold);
    QCOMPARE(shown->size, size);
    QCOMPARE(shown->color, color);
    QCOMPARE(shown->italic, italic);
    QVERIFY(!shown->strikeThru && !shown->underline);
    // The window's own controls show the same.
    QCOMPARE(shown->font.pointSizeF(), size);
    QCOMPARE(shown->font.bold(), bold);
    QCOMPARE(shown->windowColor, color);

    // Cancel changes nothing, yet the text counts as changed and the editor has the focus.
    QCOMPARE(t.box().TextRTF(), before);
    // Even a cancelled font window marks the text changed, unlike the cancelled colour window
    // below.
    QVERIFY(t.f.ws().SiteChanged);
    QCOMPARE(t.f.w().focusWidget(), &t.box());
}

void FormattingTest::fontWindowAppliesAllSevenProperties() {
    Formatting t;
    const Range range{0, 5};
    t.select(range);
    // Sets all seven properties through the window's own controls: face, size, bold, italic,
    // underline, strike-through and colour.
    whenModal([](QWidget* window) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(16);
        font.setBold(true);
        font.setItalic(true);
        font.setUnderline(true);
        font.setStrikeOut(true);
        child<QFontDialog>(window, "fontChooser")->setCurrentFont(font);
        // 0xff0000 has its high byte set, which under the low-byte-red order of kRed is blue.
        qobject_cast<FontDialog*>(window)->setColor(0xff0000);
        click(window, "cmdOK");
    });
    DispatchCommand(*t.f.app, Command::ChooseFont);
    QVERIFY(t.f.ws().SiteChanged);
    // The editor and the stored copy must both show every property.
    for (RichTextBox* box : {&t.box(), &t.saved(range)}) {
        QCOMPARE(box->SelFontName(), std::optional<QString>(QStringLiteral("DejaVu Serif")));
        QCOMPARE(box->SelFontSize(), std::optional<double>(16));
        QCOMPARE(box->SelBold(), std::optional<bool>(true));
        QCOMPARE(box->SelItalic(), std::optional<bool>(true));
        QCOMPARE(box->SelUnderline(), std::optional<bool>(true));
        QCOMPARE(box->SelStrikeThru(), std::optional<bool>(true));
        QCOMPARE(box->SelColor(), std::optional<int>(0xff0000));
    }
    // The text beside the selection keeps its own format.
    QCOMPARE(t.saved({5, 2}).SelFontName(), std::optional<QString>(QStringLiteral("Courier New")));
    QCOMPARE(t.saved({6, 4}).SelBold(), std::optional<bool>(true));
}

void FormattingTest::fontWindowKeepsWhatTheUserLeftAlone() {
    // Times New Roman is not installed and the window knows no half sizes:
    // it shows a stand-in face and 14 points, and OK without picking another
    // face or size keeps the name and the size the text had.
    Formatting t;
    const Range range{11, 3};
    t.select(range);
    t.box().setSelFontSize(14.5);
    whenModal([](QWidget* window) { click(window, "cmdOK"); });
    DispatchCommand(*t.f.app, Command::ChooseFont);
    QCOMPARE(t.saved(range).SelFontName(), std::optional<QString>(QStringLiteral("Times New Roman")));
    QCOMPARE(t.saved(range).SelFontSize(), std::optional<double>(14.5));
}

void FormattingTest::colourWindow_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void FormattingTest::colourWindow() {
    QFETCH(bool, ok);
    Formatting t;
    // Green sits in the middle byte in either byte order, so the window must open on
    // QColor(0,255,0).
    t.dialog().Color = 0x00ff00; // what the window chose last time
    const Range range{0, 5};
    t.select(range);
    const QString before = t.box().TextRTF();
    QColor shown;
    whenModal([ok, &shown](QWidget* window) {
        auto* colors = qobject_cast<QColorDialog*>(window);
        // A window that is not a QColorDialog is rejected and shown stays invalid, so the check
        // after the dispatch fails.
        if (colors) {
            shown = colors->currentColor();
            // Picks blue, which is stored as 0xff0000, so the OK row can tell the new colour from
            // the green preset.
            colors->setCurrentColor(QColor(0, 0, 255));
        }
        if (ok && colors)
            colors->accept();
        else
            qobject_cast<QDialog*>(window)->reject();
    });
    DispatchCommand(*t.f.app, Command::ChooseColor);
    QCOMPARE(shown, QColor(0, 255, 0));
    // Cancel leaves the RTF as it was and, unlike the font window, does not mark the text changed.
    if (!ok) {
        QCOMPARE(t.box().TextRTF(), before);
        QVERIFY(!t.f.ws().SiteChanged);
        return;
    }
    QVERIFY(t.f.ws().SiteChanged);
    QCOMPARE(t.saved(range).SelColor(), std::optional<int>(0xff0000));
    // {5,5} is " bold", outside the selection, and stays black.
    QCOMPARE(t.saved({5, 5}).SelColor(), std::optional<int>(0));
}

void FormattingTest::stampText_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    // Every row uses the same day. Hours run on a 12-hour clock padded to two digits, midnight
    // shows as 12 AM and noon as 12 PM, seconds are dropped without rounding, and a space ends the
    // stamp.
    QTest::newRow("evening") << QTime(21, 5) << "Monday, October 26, 1998 @ 09:05 PM ";
    QTest::newRow("after midnight") << QTime(0, 30) << "Monday, October 26, 1998 @ 12:30 AM ";
    QTest::newRow("noon") << QTime(12, 0) << "Monday, October 26, 1998 @ 12:00 PM ";
    QTest::newRow("morning") << QTime(9, 59, 59) << "Monday, October 26, 1998 @ 09:59 AM ";
}

void FormattingTest::stampText() {
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QCOMPARE(DateTimeStampText(QDate(1998, 10, 26), time, QLocale(QLocale::English, QLocale::UnitedStates)),
             expected);
}

void FormattingTest::stampIsBoldBlackAndTypingGoesOnPlain_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    // At 15,3 the stamp replaces "red"; at caret 18 it goes after "red" and before the space. In
    // both rows the typed "x" follows the stamp's trailing space.
    QTest::newRow("replaces the selection")
        << 15 << 3 << "plain bold big Monday, October 26, 1998 @ 09:05 PM x it tiny";
    QTest::newRow("at the caret in red")
        << 18 << 0 << "plain bold big redMonday, October 26, 1998 @ 09:05 PM x it tiny";
}

void FormattingTest::stampIsBoldBlackAndTypingGoesOnPlain() {
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, text);

    Formatting t;
    t.select({start, length});
    int reads = 0;
    // The callback counts how often the clock is read; the stamp must read it exactly twice.
    InsertDateTimeStamp(*t.f.app, QLocale(QLocale::English, QLocale::UnitedStates), [&reads] {
        ++reads;
        return QDateTime(QDate(1998, 10, 26), QTime(21, 5));
    });
    QCOMPARE(reads, 2);
    QVERIFY(t.f.ws().SiteChanged);
    QTest::keyClicks(&t.box(), QStringLiteral("x"));
    QCOMPARE(t.box().Text(), text);

    const int stampLength = int(QStringLiteral("Monday, October 26, 1998 @ 09:05 PM ").size());
    // stamp and typed refer to the same reused editor, so stamp is checked in full before the next
    // saved() call reloads it for the typed letter.
    RichTextBox& stamp = t.saved({start, stampLength});
    // The stamp is bold and black even at 18, where the text around it is red; the "x" typed after
    // it is plain and black.
    QCOMPARE(stamp.SelBold(), std::optional<bool>(true));
    QCOMPARE(stamp.SelColor(), std::optional<int>(0));
    RichTextBox& typed = t.saved({start + stampLength, 1});
    QCOMPARE(typed.SelBold(), std::optional<bool>(false));
    QCOMPARE(typed.SelColor(), std::optional<int>(0));
}

QTEST_MAIN(FormattingTest)
#include "tst_formatting.moc"
