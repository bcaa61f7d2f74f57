// The message boxes quote the user's own titles, URLs and category names: those are text, never
// markup.

#include "support/DialogDriver.h"

#include "window/MessageBoxPrompts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

class MessageBoxPromptsTest : public QObject {
    Q_OBJECT
private slots:
    void userTextIsShownAsTyped();
};

// The title holds both an ampersand and a tag, so that a markup reading of the text would change
// what the box shows.
void MessageBoxPromptsTest::userTextIsShownAsTyped() {
    const QString title = QStringLiteral("AT&T <b>deal</b>");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // whenModal is handed the box that YesNo opens. The callback records the box's format and text
    // and then clicks Yes, so YesNo returns true.
    whenModal([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        format = box->textFormat();
        shown = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    MessageBoxPrompts prompts;
    QVERIFY(prompts.YesNo("Delete '" + title + "' ... Are You Sure?", QStringLiteral("Quellmark v1.0")));
    // With PlainText, "AT&T" and "<b>" stay literal characters; AutoText could show the tag as
    // bold.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, "Delete '" + title + "' ... Are You Sure?");
}

QTEST_MAIN(MessageBoxPromptsTest)
#include "tst_messageboxprompts.moc"
