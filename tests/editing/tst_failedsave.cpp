// A save the database refuses (another program holds it locked) keeps the
// user's text: on screen, still marked changed, and the selection where it was.

#include "support/ExclusiveLock.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "editor/RichTextBox.h"
#include "store/Database.h"
#include "window/Window.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <functional>

namespace {
using Action = std::function<void(MainFixture&)>;
} // namespace

// Checks that when the database file is held under an exclusive lock, an action that would save
// the editor's text shows exactly one message and then leaves everything as it was: the same text,
// the changed flag still set, and the same source, category, note and URL label, with no command
// run. Each data row pairs a starting editor (a source or a note) with one action. The action runs
// once while the file is locked and once after the lock is released, when it must store the typed
// text and then carry on. A second test covers closing the window while the file is locked.
Q_DECLARE_METATYPE(Action)

class FailedSaveTest : public QObject {
    Q_OBJECT
private slots:
    void textStaysAndSelectionStays_data();
    void textStaysAndSelectionStays();
    void quittingWithAnUnsavedTextAsks();
};

void FailedSaveTest::textStaysAndSelectionStays_data() {
    QTest::addColumn<bool>("onNote");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("shownAfter"); // the editor once the action could run
    // Each action picks row 1, option 1 or note 0, never the row being edited, so any move away
    // from Alpha, its category or its note shows up in the checks below.
    const Action otherSource = [](MainFixture& f) { f.w().URLList->setListIndex(1); };
    const Action otherNote = [](MainFixture& f) { f.w().lstNotes->setListIndex(1); };
    const Action clickOtherSource = [](MainFixture& f) {
        ListBox* list = f.w().URLList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    };
    const Action firstNote = [](MainFixture& f) { f.w().lstNotes->setListIndex(0); };
    const Action otherCategory = [](MainFixture& f) { f.w().optCategory[1]->click(); };
    // CopySite does not switch the editor, so its row expects the typed Alpha text after the
    // unlocked run; had it run while locked, heldSource would have a title.
    const Action command = [](MainFixture& f) { DispatchCommand(*f.app, Command::CopySite); };
    QTest::newRow("source, another source") << false << otherSource << "Beta info";
    // The action picks note 0, yet while locked the notes list must read -1 for this row, because
    // the source is still the text being edited.
    QTest::newRow("source, a note") << false << firstNote << "Note one";
    QTest::newRow("source, a mouse click on another source") << false << clickOtherSource << "Beta info";
    QTest::newRow("source, another category") << false << otherCategory << "Gamma info";
    QTest::newRow("source, a command") << false << command << "Alpha info typed";
    QTest::newRow("note, another note") << true << otherNote << "Note two";
    QTest::newRow("note, another source") << true << otherSource << "Beta info";
}

void FailedSaveTest::textStaysAndSelectionStays() {
    QFETCH(bool, onNote);
    QFETCH(Action, action);
    QFETCH(QString, shownAfter);
    MainFixture f;
    f.createDatabase();
    const QString alpha = f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"),
                                      QStringLiteral("http://a"), rtfOf(QStringLiteral("Alpha info")));
    f.addSource(QStringLiteral("0"), QStringLiteral("Beta"), QStringLiteral("http://b"),
                rtfOf(QStringLiteral("Beta info")));
    f.addSource(QStringLiteral("1"), QStringLiteral("Gamma"), QString(), rtfOf(QStringLiteral("Gamma info")));
    const QString one = f.addNote(alpha, QStringLiteral("N1"), rtfOf(QStringLiteral("Note one")));
    f.addNote(alpha, QStringLiteral("N2"), rtfOf(QStringLiteral("Note two")));
    f.start();
    // Starting on a note means the save goes to the Notes table under key one and NoteChanged is
    // the flag to watch; otherwise the save goes to WebSites under alpha and SiteChanged is
    // watched.
    if (onNote)
        f.w().lstNotes->setListIndex(0);
    const QString before = onNote ? QStringLiteral("Note one") : QStringLiteral("Alpha info");
    QCOMPARE(f.w().txtSiteDesc->Text(), before);
    f.typeInEditor(QStringLiteral(" typed"));
    const QString typed = before + QStringLiteral(" typed");

    {
        const ExclusiveLock locked(f.database->path());
        // Queues the answer for the single message the failed save shows; the count check below
        // fails if the action raises no message or more than one.
        f.prompts.nextAnswer(PromptAnswer::Ok);
        action(f);
        QCOMPARE(f.prompts.boxes().size(), 1);
        const QString message = f.prompts.boxes().first().text;
        QVERIFY2(message.contains(QStringLiteral("database is locked")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("will be saved at the next chance")), qPrintable(message));

        QCOMPARE(f.w().txtSiteDesc->Text(), typed);
        QCOMPARE(onNote ? f.ws().NoteChanged : f.ws().SiteChanged, true);
        QCOMPARE(f.w().URLList->ListIndex(), 0);
        // The highlight is on the row whose text the editor holds, and on no other.
        QCOMPARE(f.w().URLList->selectedItems(), QList<QListWidgetItem*>{f.w().URLList->item(0)});
        QCOMPARE(f.ws().CurrentSiteKey, alpha);
        QVERIFY(f.w().optCategory[0]->isChecked());
        QCOMPARE(f.w().lstNotes->ListIndex(), onNote ? 0 : -1);
        QCOMPARE(f.w().lblActualURL->text(), QStringLiteral("http://a"));
        QVERIFY(f.app->heldSource.Title.isEmpty()); // no command ran
    }

    // Once the lock is gone, the same action saves the text where it belongs and goes on.
    action(f);
    // The count is still 1, so the unlocked run saved without asking anything.
    QCOMPARE(f.prompts.boxes().size(), 1);
    // The stored RTF is turned back into plain text so that the check ignores formatting, e.g.
    // "Alpha info typed" for a source row.
    const QString stored = onNote ? f.stored(QStringLiteral("Notes"), QStringLiteral("NoteKeyValue"), one,
                                             QStringLiteral("NoteInfo"))
                                  : f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"),
                                             alpha, QStringLiteral("WebSiteInfo"));
    QCOMPARE(plainOf(stored), typed);
    // For the rows that move, the editor has gone on to the chosen item; for the command row it
    // still holds the typed Alpha text.
    QCOMPARE(f.w().txtSiteDesc->Text(), shownAfter);
}

void FailedSaveTest::quittingWithAnUnsavedTextAsks() {
    MainFixture f;
    f.createDatabase();
    const QString alpha = f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QString(),
                                      rtfOf(QStringLiteral("Alpha info")));
    f.start();
    f.typeInEditor(QStringLiteral(" typed"));
    {
        // The first queued answer dismisses the failed-save message and the second answers the
        // Yes/No quit question with No, so the window must stay open with the edit kept.
        const ExclusiveLock locked(f.database->path());
        f.prompts.nextAnswer(PromptAnswer::Ok); // the failed save
        f.prompts.nextAnswer(PromptAnswer::No); // do not quit
        f.w().close();
        QCOMPARE(f.prompts.boxes().size(), 2);
        QCOMPARE(f.prompts.boxes().last().buttons, PromptButtons::YesNo);
        QVERIFY(f.w().isVisible());
        QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("Alpha info typed"));
        QVERIFY(f.ws().SiteChanged);
    }
    // With the lock gone, closing again saves the text and hides the window, and the stored row
    // then holds the typed text.
    f.w().close();
    QVERIFY(!f.w().isVisible());
    QCOMPARE(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), alpha,
                              QStringLiteral("WebSiteInfo"))),
             QStringLiteral("Alpha info typed"));
}

QTEST_MAIN(FailedSaveTest)
#include "tst_failedsave.moc"
