// The user's default font properties: what the settings store holds, how the
// editor takes them, and the font window that chooses them.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "editing/Editing.h"
#include "editing/FontDialog.h"
#include "editor/RichTextBox.h"
#include "window/Window.h"

#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QTextBlock>
#include <QtTest>

namespace {

using Stored = QMap<QString, QString>;

// Section name that store() writes under and that the tests read back from when they check the
// seven font keys.
const QString kMain = QStringLiteral("Main");
// The seven keys in the order used to compare the values written after choosing a font; the cancel
// test checks that each one stays absent.
const QStringList kKeys{QStringLiteral("FontName"),     QStringLiteral("FontSize"),
                        QStringLiteral("FontBold"),     QStringLiteral("FontItalic"),
                        QStringLiteral("FontColor"),    QStringLiteral("FontStrikeThru"),
                        QStringLiteral("FontUnderline")};

// Two words in a face and format of their own, so that every default shows.
const QString kText = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}"
                                     "{\\colortbl ;\\red0\\green128\\blue0;}\r\n"
                                     "\\pard\\f0\\fs28\\b\\i\\ul\\strike\\cf1 green words\\par}");

// Flat record of the seven properties, so that the editor's selection, the dialog's fields and the
// expected values compare in one QCOMPARE; size is a double so that 10.5 can be held.
struct Font {
    QString name;
    double size;
    bool bold;
    bool italic;
    int color;
    bool strikeThru;
    bool underline;
};

// Where the editor returns no value for a property, a marker is used instead: "<mixed>" for the
// name, -1 for size and color, and false for each flag, so an absent flag reads the same as an
// explicit false.
Font selectionOf(const RichTextBox& box) {
    return {box.SelFontName().value_or(QStringLiteral("<mixed>")),
            box.SelFontSize().value_or(-1),
            box.SelBold().value_or(false),
            box.SelItalic().value_or(false),
            box.SelColor().value_or(-1),
            box.SelStrikeThru().value_or(false),
            box.SelUnderline().value_or(false)};
}

// Called inside the modal callback, so it records what the open window was given rather than what
// it holds after closing.
Font dialogOf(const CommonDialog& d) {
    return {d.FontName, d.FontSize, d.FontBold, d.FontItalic, d.Color, d.FontStrikethru, d.FontUnderline};
}

// Sizes compare with == on doubles; the values used here, such as 10.5 and 16, are exactly
// representable.
bool operator==(const Font& a, const Font& b) {
    return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
           a.color == b.color && a.strikeThru == b.strikeThru && a.underline == b.underline;
}

// QTest finds this overload for Font, so a failing QCOMPARE prints both records; the returned
// string comes from QTest::toString, which QTest frees.
char* toString(const Font& f) {
    return QTest::toString(QStringLiteral("%1 %2 bold=%3 italic=%4 color=%5 strike=%6 underline=%7")
                               .arg(f.name)
                               .arg(f.size)
                               .arg(f.bold)
                               .arg(f.italic)
                               .arg(f.color)
                               .arg(f.strikeThru)
                               .arg(f.underline));
}

// Runs before f.start(), so the application finds these values when it starts; an empty map writes
// nothing and leaves every key absent, and sync() flushes the file.
void store(MainFixture& f, const Stored& values) {
    Settings s(f.settingsFile());
    for (auto it = values.begin(); it != values.end(); ++it)
        s.SaveSetting(kMain, it.key(), it.value());
    s.sync();
}

} // namespace

// Needed before Font can be used in QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Font)

class DefaultFontTest : public QObject {
    Q_OBJECT
private slots:
    void storedKeysAppliedAndPreset_data();
    void storedKeysAppliedAndPreset();
    void choosingStoresAllSevenAndAppliesThem();
    void cancelWritesNothingAndChangesNothing();
    void unreadableStoredSizeIsSaidAndReplaced();
    void enterAndEscapeCloseTheFontWindow_data();
    void enterAndEscapeCloseTheFontWindow();
    void emptyEditorTakesTheDefaultOnFocus_data();
    void emptyEditorTakesTheDefaultOnFocus();
    void textKeepsItsFormatOnFocus();
};

// Each row gives the stored keys, the font that Command::DefaultFont gives the selected "green
// words", and the fields the set-default window opens with.
void DefaultFontTest::storedKeysAppliedAndPreset_data() {
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<Font>("applied"); // by command 13 to "green words"
    QTest::addColumn<Font>("preset");  // in the window of "Set Default Font Properties"

    // With an empty store, both the applied and the preset values fall back to Arial 10 with every
    // flag off and color 0; this replaces kText's Courier New at 14 pt (\fs28 is in half-points)
    // and its green.
    const Font arial10{QStringLiteral("Arial"), 10, false, false, 0, false, false};
    QTest::newRow("empty store") << Stored{} << arial10 << arial10;
    // The color is stored as zero-padded decimal digits: "00000255" is read as 255.
    QTest::newRow("all seven as written")
        << Stored{{QStringLiteral("FontName"), QStringLiteral("DejaVu Serif")},
                  {QStringLiteral("FontSize"), QStringLiteral("10.5")},
                  {QStringLiteral("FontBold"), QStringLiteral("True")},
                  {QStringLiteral("FontItalic"), QStringLiteral("True")},
                  {QStringLiteral("FontColor"), QStringLiteral("00000255")},
                  {QStringLiteral("FontStrikeThru"), QStringLiteral("True")},
                  {QStringLiteral("FontUnderline"), QStringLiteral("True")}}
        << Font{QStringLiteral("DejaVu Serif"), 10.5, true, true, 255, true, true}
        << Font{QStringLiteral("DejaVu Serif"), 10.5, true, true, 255, true, true};
    // The window takes "true" and "TRUE" as set, while the applied font keeps bold and underline
    // off, so the editor honours only "True" as written.
    QTest::newRow("true in lower case")
        << Stored{{QStringLiteral("FontBold"), QStringLiteral("true")},
                  {QStringLiteral("FontUnderline"), QStringLiteral("TRUE")}}
        << arial10 << Font{QStringLiteral("Arial"), 10, true, false, 0, false, true};
    // The editor takes the leading number; the window a number or nothing.
    QTest::newRow("size with a unit")
        << Stored{{QStringLiteral("FontSize"), QStringLiteral("12pt")}}
        << Font{QStringLiteral("Arial"), 12, false, false, 0, false, false} << arial10;
    // Values the editor refuses leave those properties of the text alone, and
    // the window opens as with an empty store so that the user can mend them.
    QTest::newRow("refused values")
        << Stored{{QStringLiteral("FontName"), QStringLiteral("No Such Face")},
                  {QStringLiteral("FontSize"), QStringLiteral("none")},
                  {QStringLiteral("FontBold"), QStringLiteral("maybe")},
                  {QStringLiteral("FontColor"), QStringLiteral("99999999999")}}
        << Font{QStringLiteral("No Such Face"), 14, false, false, 0x008000, false, false}
        << Font{QStringLiteral("No Such Face"), 10, false, false, 0, false, false};
}

// The flow is: seed the database and settings, start, select the 11 characters of "green words",
// open the set-default window and cancel it, then dispatch the command and check both the live
// selection and the saved copy.
void DefaultFontTest::storedKeysAppliedAndPreset() {
    QFETCH(Stored, stored);
    QFETCH(Font, applied);
    QFETCH(Font, preset);

    MainFixture f;
    f.createDatabase();
    const QString key = f.addSource(QStringLiteral("0"), QStringLiteral("Words"), QString(), kText);
    store(f, stored);
    f.start();
    RichTextBox& box = *f.w().txtSiteDesc;
    box.setFocus();
    // Focus arrives through the event loop, so the test polls until the editor reports it.
    QTRY_VERIFY(f.ws().EditorHasFocus);
    box.setSelStart(0);
    box.setSelLength(11);
    const QString before = box.TextRTF();

    // What the font window last showed does not matter to the default's window.
    CommonDialog& dialog = CommonDialog::of(f.window.get());
    dialog.FontName = QStringLiteral("Last Face");
    dialog.FontSize = 33;
    dialog.FontBold = !preset.bold;
    dialog.Color = 0x123456;
    std::optional<Font> shown;
    // RunMenuEntry blocks while the window is modal, so the checks run in this callback; the
    // snapshot is taken before Cancel closes the window.
    whenModal([&](QWidget* window) {
        shown = dialogOf(dialog);
        click(window, "cmdCancel");
    });
    RunMenuEntry(*f.app, QStringLiteral("mEditorSetDefaultFont"));
    // An empty snapshot means the window never opened.
    QVERIFY(shown);
    QCOMPARE(*shown, preset);
    QCOMPARE(box.TextRTF(), before);

    // This applies the stored default to the selection without opening any window.
    DispatchCommand(*f.app, Command::DefaultFont);
    QCOMPARE(selectionOf(box), applied);
    QCOMPARE(box.Text(), QStringLiteral("green words"));
    // The default marks nothing itself; the editor reports the change of format.
    QVERIFY(f.ws().SiteChanged);
    // Reloading the saved RTF into a fresh box and selecting 11 characters shows that the applied
    // format survives the write to the database.
    SavePendingEdits(*f.app);
    RichTextBox saved;
    saved.setTextRTF(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), key,
                              QStringLiteral("WebSiteInfo")));
    saved.setSelLength(11);
    QCOMPARE(selectionOf(saved), applied);
}

// Choosing a font in the window writes all seven keys and applies them to the current selection.
void DefaultFontTest::choosingStoresAllSevenAndAppliesThem() {
    MainFixture f;
    f.createDatabase();
    const QString key = f.addSource(QStringLiteral("0"), QStringLiteral("Words"), QString(), kText);
    f.start();
    RichTextBox& box = *f.w().txtSiteDesc;
    box.setFocus();
    QTRY_VERIFY(f.ws().EditorHasFocus);
    // An unsaved edit is written before the window opens.
    box.moveCursor(QTextCursor::End);
    // Typing "!" leaves an unsaved edit; the callback reads the database while the window is open,
    // and finding "green words!" shows that the edit was saved first.
    QTest::keyClicks(&box, QStringLiteral("!"));
    box.setSelStart(0);
    box.setSelLength(5);

    QString storedWhenShown;
    whenModal([&](QWidget* window) {
        storedWhenShown = plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), key,
                                           QStringLiteral("WebSiteInfo")));
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(16);
        font.setBold(true);
        font.setUnderline(true);
        // The face, size and styles go through the embedded chooser, and the color goes through
        // FontDialog::setColor.
        child<QFontDialog>(window, "fontChooser")->setCurrentFont(font);
        qobject_cast<FontDialog*>(window)->setColor(255);
        click(window, "cmdOK");
    });
    RunMenuEntry(*f.app, QStringLiteral("mEditorSetDefaultFont"));
    QCOMPARE(storedWhenShown, QStringLiteral("green words!"));

    Settings s(f.settingsFile());
    QStringList written;
    for (const QString& k : kKeys)
        written << s.GetSetting(kMain, k, QStringLiteral("<missing>"));
    // Size 16 is written as "16", flags as "True" or "False", and color 255 as "00000255"; italic
    // and strike are False because the QFont never set them.
    QCOMPARE(written,
             (QStringList{QStringLiteral("DejaVu Serif"), QStringLiteral("16"), QStringLiteral("True"),
                          QStringLiteral("False"), QStringLiteral("00000255"), QStringLiteral("False"),
                          QStringLiteral("True")}));
    // The five selected characters ("green") now carry the chosen font.
    QCOMPARE(selectionOf(box), (Font{QStringLiteral("DejaVu Serif"), 16, true, false, 255, false, true}));
}

void DefaultFontTest::cancelWritesNothingAndChangesNothing() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Words"), QString(), kText);
    f.start();
    RichTextBox& box = *f.w().txtSiteDesc;
    // No focus is given here; after Cancel the RTF, the change flag and every settings key must be
    // untouched.
    box.setSelLength(5);
    const QString before = box.TextRTF();
    whenModal([](QWidget* window) { click(window, "cmdCancel"); });
    RunMenuEntry(*f.app, QStringLiteral("mEditorSetDefaultFont"));
    QCOMPARE(box.TextRTF(), before);
    QVERIFY(!f.ws().SiteChanged);
    Settings s(f.settingsFile());
    for (const QString& k : kKeys)
        QCOMPARE(s.GetSetting(kMain, k, QStringLiteral("<missing>")), QStringLiteral("<missing>"));
}

void DefaultFontTest::unreadableStoredSizeIsSaidAndReplaced() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Words"), QString(), kText);
    // The stored size "abc" cannot be read; while the window is open the status label explains
    // this and the window offers 10.
    store(f, {{QStringLiteral("FontSize"), QStringLiteral("abc")}});
    f.start();
    QString statusWhenShown;
    double offered = 0;
    whenModal([&](QWidget* window) {
        statusWhenShown = f.w().lblActualURL->text();
        offered = CommonDialog::of(f.window.get()).FontSize;
        click(window, "cmdOK");
    });
    RunMenuEntry(*f.app, QStringLiteral("mEditorSetDefaultFont"));
    QCOMPARE(offered, 10.0);
    QCOMPARE(statusWhenShown, QStringLiteral("The stored default font size \"abc\" could not be read: "
                                             "the font window offers 10 in its place."));
    // Pressing OK writes the offered 10 back, and the label changes to report the replacement.
    QCOMPARE(Settings(f.settingsFile()).GetSetting(kMain, QStringLiteral("FontSize"), QString()),
             QStringLiteral("10"));
    QCOMPARE(f.w().lblActualURL->text(),
             QStringLiteral("The unreadable default font size \"abc\" has been replaced by 10."));
}

void DefaultFontTest::enterAndEscapeCloseTheFontWindow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("accepted");
    // Return and keypad Enter accept the window; Escape rejects it.
    QTest::newRow("Return") << int(Qt::Key_Return) << false << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false << false;
}

void DefaultFontTest::enterAndEscapeCloseTheFontWindow() {
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(bool, accepted);
    // A bare owner widget is used without any fixture, and ShowFont is called directly.
    QWidget owner;
    owner.show();
    CommonDialog& dialog = CommonDialog::of(&owner);
    dialog.FontName = QStringLiteral("DejaVu Sans");
    dialog.FontSize = 12;
    QString focusedIn;
    bool stillOpen = false;
    bool chooserShown = true;
    whenModal([&](QWidget* window) {
        auto* chooser = child<QFontDialog>(window, "fontChooser");
        QWidget* focused = window->focusWidget();
        // The window opens with the focus in the face box, the chooser's first list.
        focusedIn = focused ? focused->metaObject()->className() : QStringLiteral("nothing");
        // The chooser's first QListView is taken as the face box; value(0) gives null when there
        // is none, which cannot match a focused widget.
        if (focused == chooser->findChildren<QListView*>().value(0))
            focusedIn = QStringLiteral("face box");
        // The key goes to the focused widget, so the test shows that the face list passes Return,
        // Enter and Escape on to the window.
        QTest::keyClick(focused ? focused : window, Qt::Key(key),
                        keypad ? Qt::KeypadModifier : Qt::NoModifier);
        // A key taken by the embedded QFontDialog would close and hide it by itself while the
        // outer window stays open.
        chooserShown = !chooser->isHidden();
        stillOpen = window->isVisible();
        // Cancelling a window that is still open lets ShowFont return, so the test fails on
        // stillOpen instead of hanging.
        if (stillOpen)
            click(window, "cmdCancel");
    });
    const bool ok = dialog.ShowFont();
    QCOMPARE(focusedIn, QStringLiteral("face box"));
    QVERIFY(!stillOpen);
    QVERIFY(chooserShown);
    QCOMPARE(ok, accepted);
    // Whether accepted or not, the size given before the window opened is kept.
    QCOMPARE(dialog.FontSize, 12.0);
}

void DefaultFontTest::emptyEditorTakesTheDefaultOnFocus_data() {
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<Font>("typed");

    QTest::newRow("stored default")
        << Stored{{QStringLiteral("FontName"), QStringLiteral("DejaVu Serif")},
                  {QStringLiteral("FontSize"), QStringLiteral("16")},
                  {QStringLiteral("FontBold"), QStringLiteral("True")},
                  {QStringLiteral("FontColor"), QStringLiteral("00000255")}}
        << Font{QStringLiteral("DejaVu Serif"), 16, true, false, 255, false, false};
    // A stored size of 0 is not applied; -2 in the expected row marks the size as not compared.
    QTest::newRow("size 0 is left out") << Stored{{QStringLiteral("FontSize"), QStringLiteral("0")}}
                                        << Font{QStringLiteral("Arial"), -2, false, false, 0, false, false};
}

// Focusing an empty editor gives its typing format the stored default without counting as an edit;
// the typed "x" is then selected so its format can be read.
void DefaultFontTest::emptyEditorTakesTheDefaultOnFocus() {
    QFETCH(Stored, stored);
    QFETCH(Font, typed);

    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Empty"));
    store(f, stored);
    f.start();
    RichTextBox& box = *f.w().txtSiteDesc;
    QVERIFY(box.Text().isEmpty());
    box.setFocus();
    QTRY_VERIFY(f.ws().EditorHasFocus);
    QVERIFY(!f.ws().SiteChanged); // taking the default is no edit
    QTest::keyClicks(&box, QStringLiteral("x"));
    QVERIFY(f.ws().SiteChanged);
    box.setSelStart(0);
    box.setSelLength(1);
    Font font = selectionOf(box);
    // The editor's own size is copied over, so the comparison ignores it for this row.
    if (typed.size == -2) // a refused size: whatever the editor had
        font.size = -2;
    QCOMPARE(font, typed);
}

void DefaultFontTest::textKeepsItsFormatOnFocus() {
    // A centred title: the caret rests in it after loading, and clicking into
    // the text must not left-align it, nor must the next keystroke store that.
    MainFixture f;
    f.createDatabase();
    const QString key = f.addSource(
        QStringLiteral("0"), QStringLiteral("Titled"), QString(),
        QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\f0\\fs20 Title\\par"
                       "\\pard\\f0\\fs20 Body\\par}"));
    f.start();
    RichTextBox& box = *f.w().txtSiteDesc;
    // After loading, the caret rests at 0, inside the centred title.
    QCOMPARE(box.SelStart(), 0);
    box.setFocus();
    QTRY_VERIFY(f.ws().EditorHasFocus);
    QVERIFY(!f.ws().SiteChanged);
    // Only the horizontal bits are compared, since the alignment may also carry vertical flags.
    QCOMPARE(box.document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    f.typeInEditor(QStringLiteral("!"));
    SavePendingEdits(*f.app);
    RichTextBox saved;
    saved.setTextRTF(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), key,
                              QStringLiteral("WebSiteInfo")));
    // The saved text shows that "!" landed after "Body", while the title is still centred after
    // the save.
    QCOMPARE(saved.Text(), QStringLiteral("Title\nBody!"));
    QCOMPARE(saved.document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
}

// QTEST_MAIN creates the application and runs every private slot in turn; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DefaultFontTest)
#include "tst_defaultfont.moc"
