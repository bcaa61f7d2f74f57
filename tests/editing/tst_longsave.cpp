// Saving a long text writes it in steps, the window running between them: the text stored is
// exactly the one saved, an edit made meanwhile is stored with it, a click elsewhere on the window
// waits until the text is stored, the window closed meanwhile stores the text all the same, and a
// refused write keeps the text marked changed. The save command writes the row in the
// background, the user going on in the text; whatever turns to another text waits for that
// write, and its failure keeps the user in the text.

#include "support/ExclusiveLock.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "editor/RichTextBox.h"
#include "window/Window.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// Nearly two million characters: far above what is written at once.
QString longRtf(const QString& what) {
    QString body;
    body.reserve(2200000);
    for (int i = 0; i < 30000; ++i)
        body += QStringLiteral("%1 paragraph %2 of a long research text, with some words.\\par\r\n")
                    .arg(what)
                    .arg(i);
    return rtfOf(body + QStringLiteral("The end."));
}

struct LongText {
    MainFixture f;
    QString source;
    QString note;
    QString other; // a source with a short text, after the long one

    explicit LongText(bool onNote) {
        f.createDatabase();
        source = f.addSource(QStringLiteral("0"), QStringLiteral("Long"), QString(),
                             longRtf(QStringLiteral("Source")));
        note = f.addNote(source, QStringLiteral("N1"), longRtf(QStringLiteral("Note")));
        other = f.addSource(QStringLiteral("0"), QStringLiteral("Short"), QString(),
                            rtfOf(QStringLiteral("A short text.")));
        f.start();
        if (onNote)
            f.w().lstNotes->setListIndex(0);
        QVERIFY(f.w().txtSiteDesc->document()->characterCount() > 1500000);
    }
    QString stored(bool onNote) {
        return onNote ? f.stored(QStringLiteral("Notes"), QStringLiteral("NoteKeyValue"), note,
                                 QStringLiteral("NoteInfo"))
                      : f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), source,
                                 QStringLiteral("WebSiteInfo"));
    }
    bool changed(bool onNote) { return onNote ? f.ws().NoteChanged : f.ws().SiteChanged; }
    // The one message of a write refused by another program's lock: why, what, and that the text
    // stays in the editor.
    void verifyToldLocked(bool onNote) {
        QCOMPARE(f.prompts.boxes().size(), 1);
        const QString message = f.prompts.boxes().first().text;
        QVERIFY2(message.contains(QStringLiteral("database is locked")), qPrintable(message));
        QVERIFY2(message.contains(onNote ? QStringLiteral("The note could not be saved.")
                                         : QStringLiteral("The research information could not be saved.")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("will be saved at the next chance")), qPrintable(message));
    }
    // The text typed is still in the editor, marked changed, and the row holds what it held before.
    void verifyKeptInTheEditor(bool onNote, const QString& before) {
        QVERIFY(f.w().txtSiteDesc->Text().endsWith(QStringLiteral("The end. typed")));
        QVERIFY(changed(onNote));
        QCOMPARE(stored(onNote), before);
    }
    // Runs the window until the row of a text written in the background is written and told of.
    bool waitForStore() {
        QElapsedTimer timer;
        timer.start();
        while (f.app->db.FieldsBeingWritten() && timer.elapsed() < 20000)
            QTest::qWait(10);
        return !f.app->db.FieldsBeingWritten();
    }

    // Saves now, with `meanwhile` run by the window while the text is being written; false when
    // the text was written without the window running in between.
    bool saveWith(const std::function<void()>& meanwhile) {
        bool saving = true;
        bool ranDuringSave = false;
        QTimer::singleShot(0, f.w().txtSiteDesc, [&] {
            ranDuringSave = saving;
            meanwhile();
        });
        DispatchCommand(*f.app, Command::SaveNow);
        saving = false;
        return ranDuringSave;
    }
};

// A key the window hands the editor while it runs (a key typed on the keyboard waits until the
// save is over; a posted key event does not).
void postKey(QWidget* to, QChar c) {
    const int key = c.toUpper().unicode(); // Qt::Key_A... are the capital letters
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
}

// A click on a widget as the window system hands it on: to the window, which finds the widget.
void postClick(QWidget* widget, QPoint at) {
    QWidget* top = widget->window();
    const QPointF local(widget->mapTo(top, at));
    const QPointF global(widget->mapToGlobal(at));
    QWindow* window = top->windowHandle();
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace

class LongSaveTest : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void storedExactlyWhileTheWindowRuns_data() { texts_data(); }
    void storedExactlyWhileTheWindowRuns();
    void editedMeanwhileStoresTheEditedText_data() { texts_data(); }
    void editedMeanwhileStoresTheEditedText();
    void clickElsewhereWaitsForTheText();
    void closingMeanwhileStoresTheText();
    void refusedWriteKeepsTheTextMarked_data() { texts_data(); }
    void refusedWriteKeepsTheTextMarked();
    void saveCommandLeavesTheUserInTheText_data() { texts_data(); }
    void saveCommandLeavesTheUserInTheText();
    void turningAwayWaitsForTheBackgroundWrite();
    void refusedWriteOnTurningAwayKeepsTheUserInTheText();
};

void LongSaveTest::texts_data() {
    QTest::addColumn<bool>("onNote");
    QTest::newRow("research information") << false;
    QTest::newRow("note") << true;
}

void LongSaveTest::storedExactlyWhileTheWindowRuns() {
    QFETCH(bool, onNote);
    LongText t(onNote);
    t.f.typeInEditor(QStringLiteral(" typed"));
    QVERIFY(t.changed(onNote));
    QVERIFY(t.saveWith([] {}));
    QVERIFY(t.waitForStore());
    RichTextBox& editor = *t.f.w().txtSiteDesc;
    QCOMPARE(t.stored(onNote), editor.TextRTF());
    QVERIFY(plainOf(t.stored(onNote)).endsWith(QStringLiteral("The end. typed")));
    QVERIFY(!t.f.ws().SiteChanged);
    QVERIFY(!t.f.ws().NoteChanged);
}

void LongSaveTest::editedMeanwhileStoresTheEditedText() {
    QFETCH(bool, onNote);
    LongText t(onNote);
    t.f.typeInEditor(QStringLiteral(" typed"));
    RichTextBox& editor = *t.f.w().txtSiteDesc;
    QVERIFY(t.saveWith([&] {
        postKey(&editor, u'x');
        postKey(&editor, u'y');
        // Handled in this step, as keys typed meanwhile are (a posted event comes in the next).
        QCoreApplication::processEvents();
    }));
    // What was written in steps is not the text any more: the text as it is now is stored.
    QVERIFY2(editor.Text().endsWith(QStringLiteral("The end. typedxy")), qPrintable(editor.Text().right(40)));
    QVERIFY(t.waitForStore());
    QCOMPARE(t.stored(onNote), editor.TextRTF());
    QVERIFY(!t.changed(onNote));
}

void LongSaveTest::clickElsewhereWaitsForTheText() {
    LongText t(false);
    t.f.typeInEditor(QStringLiteral(" typed"));
    RichTextBox& editor = *t.f.w().txtSiteDesc;
    ListBox& list = *t.f.w().URLList;
    QCOMPARE(list.ListIndex(), 0);
    const int other = t.f.w().Sources.rowOf(t.other);
    QVERIFY(other > 0);
    QVERIFY(t.saveWith([&] {
        postClick(list.viewport(), list.visualItemRect(list.item(other)).center());
        postKey(&editor, u'x');
        QCoreApplication::processEvents();
    }));
    // The key after the click reached the editor while the text was written, and is stored
    // with it; the click came only once the text was stored.
    QCOMPARE(list.ListIndex(), 0);
    QVERIFY(!t.f.ws().SiteChanged);
    QVERIFY(t.waitForStore());
    QVERIFY(plainOf(t.stored(false)).endsWith(QStringLiteral("The end. typedx")));
    QTRY_COMPARE(list.ListIndex(), other);
    QTRY_COMPARE(editor.Text(), QStringLiteral("A short text."));
    // As a click on the list would, it gave the list the focus.
    QVERIFY(list.hasFocus());
    QVERIFY(plainOf(t.stored(false)).endsWith(QStringLiteral("The end. typedx")));
    QVERIFY(t.f.prompts.boxes().isEmpty());
}

void LongSaveTest::closingMeanwhileStoresTheText() {
    LongText t(false);
    t.f.typeInEditor(QStringLiteral(" typed"));
    const QString typed = t.f.w().txtSiteDesc->TextRTF();
    // The session ending while the text is written: the window closes as it does then.
    QVERIFY(t.saveWith([&] { t.f.w().close(); }));
    QVERIFY(!t.f.w().isVisible());
    QCOMPARE(t.stored(false), typed);
    QVERIFY(t.f.prompts.boxes().isEmpty());
}

void LongSaveTest::refusedWriteKeepsTheTextMarked() {
    QFETCH(bool, onNote);
    LongText t(onNote);
    const QString before = t.stored(onNote);
    t.f.typeInEditor(QStringLiteral(" typed"));
    {
        const ExclusiveLock locked(t.f.database->path());
        t.f.prompts.nextAnswer(PromptAnswer::Ok);
        QVERIFY(t.saveWith([] {}));
        QVERIFY(t.waitForStore());
        t.verifyToldLocked(onNote);
        if (QTest::currentTestFailed())
            return;
    }
    t.verifyKeptInTheEditor(onNote, before);
    if (QTest::currentTestFailed())
        return;
    // The next save stores it.
    DispatchCommand(*t.f.app, Command::SaveNow);
    QVERIFY(t.waitForStore());
    QVERIFY(plainOf(t.stored(onNote)).endsWith(QStringLiteral("The end. typed")));
    QVERIFY(!t.changed(onNote));
}

void LongSaveTest::saveCommandLeavesTheUserInTheText() {
    QFETCH(bool, onNote);
    LongText t(onNote);
    t.f.typeInEditor(QStringLiteral(" typed"));
    {
        // Another program's lock keeps the row from being written for a moment.
        const ExclusiveLock locked(t.f.database->path());
        DispatchCommand(*t.f.app, Command::SaveNow);
        // Back before the row is written; the user goes on typing meanwhile.
        QVERIFY(t.f.app->db.WritingFields());
        QVERIFY(!t.changed(onNote));
        t.f.typeInEditor(QStringLiteral(" more"));
        QVERIFY(t.changed(onNote));
    }
    QVERIFY(t.waitForStore());
    // The row holds the text as it was saved; what came after is still to be saved.
    QVERIFY(plainOf(t.stored(onNote)).endsWith(QStringLiteral("The end. typed")));
    QVERIFY(t.changed(onNote));
    QVERIFY(t.f.prompts.boxes().isEmpty());
    DispatchCommand(*t.f.app, Command::SaveNow);
    QVERIFY(t.waitForStore());
    QVERIFY(plainOf(t.stored(onNote)).endsWith(QStringLiteral("The end. typed more")));
    QVERIFY(!t.changed(onNote));
    QVERIFY(t.f.prompts.boxes().isEmpty());
}

void LongSaveTest::turningAwayWaitsForTheBackgroundWrite() {
    LongText t(false);
    RichTextBox& editor = *t.f.w().txtSiteDesc;
    ListBox& list = *t.f.w().URLList;
    const int other = t.f.w().Sources.rowOf(t.other);
    const QString before = t.stored(false);
    t.f.typeInEditor(QStringLiteral(" typed"));
    {
        // The write is refused; the user turns to another source before it has ended.
        const ExclusiveLock locked(t.f.database->path());
        t.f.prompts.nextAnswer(PromptAnswer::Ok);
        DispatchCommand(*t.f.app, Command::SaveNow);
        QVERIFY(t.f.app->db.WritingFields());
        list.setListIndex(other);
        t.verifyToldLocked(false);
        if (QTest::currentTestFailed())
            return;
    }
    // The user stays in the text, which waits for the next save.
    QCOMPARE(list.ListIndex(), 0);
    t.verifyKeptInTheEditor(false, before);
    if (QTest::currentTestFailed())
        return;
    // Turning away once the file is free saves it first, then shows the other source.
    list.setListIndex(other);
    QCOMPARE(list.ListIndex(), other);
    QCOMPARE(editor.Text(), QStringLiteral("A short text."));
    QVERIFY(plainOf(t.stored(false)).endsWith(QStringLiteral("The end. typed")));
    QVERIFY(!t.f.ws().SiteChanged);
    QCOMPARE(t.f.prompts.boxes().size(), 1);
}

// Turning to another source writes the long text in steps and its row at once; refused, the
// user stays in the text.
void LongSaveTest::refusedWriteOnTurningAwayKeepsTheUserInTheText() {
    LongText t(false);
    ListBox& list = *t.f.w().URLList;
    const QString before = t.stored(false);
    t.f.typeInEditor(QStringLiteral(" typed"));
    {
        const ExclusiveLock locked(t.f.database->path());
        t.f.prompts.nextAnswer(PromptAnswer::Ok);
        list.setListIndex(t.f.w().Sources.rowOf(t.other));
        QVERIFY(!t.f.app->db.FieldsBeingWritten());
        t.verifyToldLocked(false);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(list.ListIndex(), 0);
    t.verifyKeptInTheEditor(false, before);
}

QTEST_MAIN(LongSaveTest)
#include "tst_longsave.moc"
