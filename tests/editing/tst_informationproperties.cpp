// The report on how large the text in the editor is.

#include "support/MainFixture.h"

#include "app/Application.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "window/Window.h"

#include <QtTest>

namespace {

// Checks the message that the properties menu entries show about the editor's text. The message
// gives a count of visible characters, a count of RTF characters (both grouped with commas and
// left blank when zero) and the number of pictures. kPicture is one RTF picture group used to put
// images into the text. The character counts follow the selection when there is one and the whole
// text otherwise. Each properties entry first saves pending edits, and the report also works while
// a note is in the editor.
const QString kPicture = QStringLiteral(
    "{\\pict\\pngblip\\picw4\\pich3 89504e470d0a1a0a0000000d49484452000000040000000308020000003b963991"
    "0000001049444154789c63f8cfc000470c383900f5310bf5357bfb820000000049454e44ae426082}");

// The message mixes bare carriage returns with one CR LF pair, and must match character for
// character.
QString report(const QString& visible, const QString& total, int pictures) {
    return QStringLiteral(
               "The research information contains:\r\r%1 Actual Text Characters, and ...\r\r%2 Total "
               "Characters (includes hidden formatting characters).\r\n\r\nNOTE: We also found %3 "
               "image(s).")
        .arg(visible, total)
        .arg(pictures);
}

// "##,###" with the C locale's comma.
QString grouped(qsizetype n) {
    // Zero gives an empty string, so an empty editor shows no numbers at all; 1234 gives "1,234".
    return n == 0 ? QString() : QLocale(QLocale::English).toString(qlonglong(n));
}

} // namespace

class InformationPropertiesTest : public QObject {
    Q_OBJECT
private slots:
    void reportsTheWholeTextOrTheSelection_data();
    void reportsTheWholeTextOrTheSelection();
    void everyEntrySavesFirstAndReportsOnANoteToo();
};

void InformationPropertiesTest::reportsTheWholeTextOrTheSelection_data() {
    QTest::addColumn<QString>("info");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<int>("pictures");

    QTest::newRow("empty editor") << QString() << 0 << 0 << QString() << 0;
    QTest::newRow("1234 characters") << rtfOf(QString(1234, u'a')) << 0 << 0 << "1,234" << 0;
    QTest::newRow("selection") << rtfOf(QStringLiteral("some words here")) << 5 << 5 << "5" << 0;
    // Selecting "one" at 0,3 gives 3 visible characters, while both pictures, though outside the
    // selection, are still counted.
    QTest::newRow("pictures outside the selection")
        << rtfOf(QStringLiteral("one ") + kPicture + QStringLiteral(" two ") + kPicture) << 0 << 3 << "3"
        << 2;
}

void InformationPropertiesTest::reportsTheWholeTextOrTheSelection() {
    QFETCH(QString, info);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, visible);
    QFETCH(int, pictures);

    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Text"), QString(), info);
    f.start();
    RichTextBox& box = *f.w().txtSiteDesc;
    box.setSelStart(start);
    box.setSelLength(length);
    // An empty editor stores no text: neither count shows a number.
    const QString total =
        info.isEmpty() ? QString() : grouped(length > 0 ? box.SelRTF().size() : box.TextRTF().size());

    // Queues the Ok that closes the report, the only message this entry raises.
    f.prompts.nextAnswer(PromptAnswer::Ok);
    RunMenuEntry(*f.app, QStringLiteral("mEditorProperties"));
    QCOMPARE(f.prompts.boxes().size(), 1);
    const ScriptedPrompts::Box& shown = f.prompts.boxes().first();
    QCOMPARE(shown.text, report(visible, total, pictures));
    QCOMPARE(shown.title, QStringLiteral("Quellmark v1.0"));
    QCOMPARE(shown.icon, PromptIcon::Information);
    QCOMPARE(shown.buttons, PromptButtons::Ok);
}

void InformationPropertiesTest::everyEntrySavesFirstAndReportsOnANoteToo() {
    MainFixture f;
    f.createDatabase();
    const QString site =
        f.addSource(QStringLiteral("0"), QStringLiteral("Text"), QString(), rtfOf(QStringLiteral("abc")));
    f.addNote(site, QStringLiteral("Note"), rtfOf(QStringLiteral("note")));
    f.start();
    RichTextBox& box = *f.w().txtSiteDesc;
    int typed = 0;
    // Each entry must store the typed "d" before counting, so the visible count grows by one per
    // pass: 4, 5, then 6.
    for (const char* entry : {"mWebSitesProperties", "mEditorProperties", "mNotesProperties"}) {
        box.setFocus();
        QTRY_VERIFY(f.ws().EditorHasFocus);
        box.moveCursor(QTextCursor::End);
        QTest::keyClicks(&box, QStringLiteral("d"));
        ++typed;
        f.prompts.nextAnswer(PromptAnswer::Ok);
        RunMenuEntry(*f.app, QString::fromLatin1(entry));
        // SiteChanged reads false because the entry saved the text before reporting.
        QVERIFY(!f.ws().SiteChanged);
        QCOMPARE(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), site,
                                  QStringLiteral("WebSiteInfo"))),
                 QStringLiteral("abc") + QString(typed, u'd'));
        QVERIFY(f.prompts.boxes().last().text.startsWith(
            QStringLiteral("The research information contains:\r\r%1 Actual").arg(3 + typed)));
    }

    // With note 0 in the editor, EditingSite is false, and the notes entry counts the note's own
    // four letters.
    f.w().lstNotes->setListIndex(0);
    QVERIFY(!f.ws().EditingSite);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    RunMenuEntry(*f.app, QStringLiteral("mNotesProperties"));
    QVERIFY(f.prompts.boxes().last().text.startsWith(
        QStringLiteral("The research information contains:\r\r4 Actual")));
}

QTEST_MAIN(InformationPropertiesTest)
#include "tst_informationproperties.moc"
