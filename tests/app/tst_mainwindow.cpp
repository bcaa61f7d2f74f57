// The main window as a user meets it: start-up, shutdown, categories, the
// source and note lists, the editing state and the dispatcher's save step.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "store/CategoryNames.h"

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "notes/Notes.h"
#include "window/CommandBar.h"
#include "window/ImageButton.h"
#include "window/Twips.h"
#include "window/Window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

namespace {
// Mouse events for a list go to its viewport, so the click point is the row's centre in viewport
// coordinates.
void clickRow(ListBox* list, int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}
} // namespace

// Every slot builds its own MainFixture, so the database rows, settings and prompt answers of one
// test never carry into another.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsCentredOnFirstCategoryWithEmptySettings();
    void restoresStoredGeometry_data();
    void restoresStoredGeometry();
    void absurdStoredValuesGiveAUsableWindow_data();
    void absurdStoredValuesGiveAUsableWindow();
    void startsWithoutCategoriesRecord_data();
    void startsWithoutCategoriesRecord();
    void endsAtOnceWithoutDatabaseFile();
    void shutdownStoresNamesAndGeometry();
    void minimizedShutdownKeepsGeometry();
    void listPairKeepsKeysForEqualTitlesAndRemovedRows();
    void selectionLoadsWithoutMarkingAndTypingMarks();
    void editsGoToTheRowThatWasShown();
    void dispatcherSaveStepAndItsExceptions_data();
    void dispatcherSaveStepAndItsExceptions();
    void saveNowWritesEvenWithoutChanges();
    void cancelChangesReloadsAndClearsFlags();
    void pasteAlwaysMarksCutWithoutSelectionDoesNothing();
    void enablingFollowsSourceAndNoteSelection();
    void popupMenuActsOnTheSelectedRow();
    void categoryDialogRenamesAndSetsDefault_data();
    void categoryDialogRenamesAndSetsDefault();
    void emptyCategoryLeavesListsAndEditorEmpty();
    void searchResultsModeListsOnlyHits();
    void listClicksAndFocusAsInAListBox();
    void enterPressesVisitSiteOutsideTheEditor();
    void editorPopupOpensAtThePointer();
    void keyboardMenuKeepsTheParagraphFormat();
};

// "beta" is added before "Alpha" and a decoy goes into category 1, so the list order below shows
// sorting by title rather than by insertion, and the decoy shows that only the checked category is
// listed.
void MainWindowTest::startsCentredOnFirstCategoryWithEmptySettings() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("beta"), QStringLiteral("http://b.example"),
                rtfOf(QStringLiteral("Beta text")));
    f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QStringLiteral("http://a.example"),
                rtfOf(QStringLiteral("Alpha text")));
    f.addSource(QStringLiteral("1"), QStringLiteral("Other"), QString(), rtfOf(QStringLiteral("decoy")));
    // Each time the editor comes to show a source's text is one read of it.
    QMap<QString, int> shown;
    // The Change connection is made inside start, before the first source is shown, so the count
    // of 1 for "Alpha text" shows that start-up reads the first source once rather than twice.
    f.start([&shown](frmMain& w) {
        QObject::connect(w.txtSiteDesc, &RichTextBox::Change, w.txtSiteDesc,
                         [&shown, editor = w.txtSiteDesc] { ++shown[editor->Text()]; });
    });
    QCOMPARE(shown.value(QStringLiteral("Alpha text")), 1);

    QCOMPARE(f.w().windowTitle(), QStringLiteral("Quellmark v1.0"));
    QCOMPARE(f.w().optCategory[0]->text(), QStringLiteral("Zero."));
    QCOMPARE(f.w().optCategory[8]->text(), QStringLiteral("Eight"));
    QVERIFY(f.w().optCategory[0]->isChecked());
    QCOMPARE(rowsOf(*f.w().URLList), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    QCOMPARE(f.w().URLList->ListIndex(), 0);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("Alpha text"));
    QCOMPARE(f.w().lblActualURL->text(), QStringLiteral("http://a.example"));
    QVERIFY(f.ws().EditingSite);
    QVERIFY(!f.ws().SiteChanged);

    const QRect screen = f.w().screen()->geometry();
    const QRect outer = f.w().frameGeometry();
    // One pixel of tolerance covers the rounding that comes from halving an odd difference between
    // screen and window sizes.
    QVERIFY(qAbs(outer.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(outer.center().y() - screen.center().y()) <= 1);
    QVERIFY(f.prompts.boxes().isEmpty());

    // A category switch shows its first source once, with its notes.
    f.w().optCategory[1]->click();
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("decoy"));
    QCOMPARE(shown.value(QStringLiteral("decoy")), 1);
}

// Geometry values are stored as text so the rows can hold what a settings file may contain; an
// expected coordinate of -1 skips that check.
void MainWindowTest::restoresStoredGeometry_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QRect>("expectedTwips"); // -1 where the value is not checked

    QTest::newRow("all stored") << "1440"
                                << "720"
                                << "10000"
                                << "7000" << false << QRect(1440, 720, 10000, 7000);
    // A window that fits the screen lies wholly on it, its title bar in reach
    // (the test screen is 800 x 600 pixels, 12000 x 9000 twips).
    QTest::newRow("off the top left") << "-3000"
                                      << "-3000"
                                      << "10000"
                                      << "7000" << false << QRect(0, 0, 10000, 7000);
    // Traced clamp: a left of 10000 plus a width of 10000 passes the 12000-twip screen edge, so
    // the window is pulled back to 12000 - 10000 = 2000; the top is left unchecked.
    QTest::newRow("beyond the bottom right") << "10000"
                                             << "8000"
                                             << "10000"
                                             << "7000" << false << QRect(2000, -1, 10000, -1);
    // Only a stored "0" centres the window; the rows below show that empty or non-numeric text
    // reads as a left edge of 0 without centring.
    QTest::newRow("left 0 centres with stored size") << "0"
                                                     << "720"
                                                     << "12000"
                                                     << "8000" << true << QRect(-1, -1, 12000, 8000);
    QTest::newRow("empty left is a left edge of 0") << ""
                                                    << "300"
                                                    << "0"
                                                    << "0" << false << QRect(0, 300, -1, -1);
    // Leading digits count, so "15x" reads as 15 and "abc" as 0; a width and height of 0 leave the
    // size unchecked.
    QTest::newRow("text that is no number reads as 0") << "abc"
                                                       << "15x"
                                                       << "0"
                                                       << "0" << false << QRect(0, 15, -1, -1);
}

void MainWindowTest::restoresStoredGeometry() {
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(bool, centred);
    QFETCH(QRect, expectedTwips);

    MainFixture f;
    f.createDatabase();
    // Written and synced before start, because the window reads its geometry only while it starts.
    Settings s(f.settingsFile());
    s.SaveSetting(QStringLiteral("Main"), QStringLiteral("ScreenLeft"), left);
    s.SaveSetting(QStringLiteral("Main"), QStringLiteral("ScreenTop"), top);
    s.SaveSetting(QStringLiteral("Main"), QStringLiteral("ScreenWidth"), width);
    s.SaveSetting(QStringLiteral("Main"), QStringLiteral("ScreenHeight"), height);
    s.sync();
    f.start();

    const QRect outer = f.w().frameGeometry();
    // Converts the expected twips to pixels and allows one pixel, since twips do not map to whole
    // pixels in general.
    auto near = [](int pixels, int twips, bool x) {
        const int expected = x ? twipsToPixelsX(twips) : twipsToPixelsY(twips);
        return qAbs(pixels - expected) <= 1;
    };
    if (expectedTwips.x() >= 0)
        QVERIFY(near(outer.x(), expectedTwips.x(), true));
    if (expectedTwips.y() >= 0)
        QVERIFY(near(outer.y(), expectedTwips.y(), false));
    if (expectedTwips.width() >= 0)
        QVERIFY(near(outer.width(), expectedTwips.width(), true));
    if (expectedTwips.height() >= 0)
        QVERIFY(near(outer.height(), expectedTwips.height(), false));
    // A window that was not centred must lie wholly inside the available area, which is what keeps
    // its title bar in reach.
    if (!centred)
        QVERIFY(f.w().screen()->availableGeometry().contains(outer));
    if (centred) {
        const QRect screen = f.w().screen()->geometry();
        QVERIFY(qAbs(outer.center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(outer.center().y() - screen.center().y()) <= 1);
    }
}

void MainWindowTest::startsWithoutCategoriesRecord_data() {
    QTest::addColumn<bool>("addRecord");
    QTest::newRow("declined") << false;
    QTest::newRow("added") << true;
}

void MainWindowTest::startsWithoutCategoriesRecord() {
    QFETCH(bool, addRecord);
    MainFixture f;
    // The database is built without its Categories record, so start-up has to ask the user.
    f.createDatabase(false);
    f.addSource(QStringLiteral("0"), QStringLiteral("Listed only with names"));
    f.prompts.nextAnswer(addRecord ? PromptAnswer::Yes : PromptAnswer::No);
    f.start();
    // The user is told why no category shows, and offered the record.
    QCOMPARE(f.prompts.boxes().size(), 1);
    QVERIFY(
        f.prompts.texts().first().startsWith("The research database has no record of its category names"));
    QCOMPARE(f.prompts.boxes().first().buttons, PromptButtons::YesNo);
    // With the record added, all nine initial names show, the source listed only under its
    // category key appears, and shutdown stores the encoded names.
    if (addRecord) {
        for (std::size_t i = 0; i < 9; ++i)
            QCOMPARE(f.w().optCategory[i]->text(), kInitialCategoryNames[i]);
        QCOMPARE(rowsOf(*f.w().URLList), QStringList{"Listed only with names"});
        f.stop();
        QCOMPARE(f.stored("WebSites", "NodeKeyValue", "Categories", "WebSiteInfo"),
                 EncodeCategoryNames(kInitialCategoryNames));
        return;
    }
    // Declining leaves every caption at "Search Engines" and both lists empty, even though a
    // source exists in category 0.
    for (QRadioButton* button : f.w().optCategory)
        QCOMPARE(button->text(), QStringLiteral("Search Engines"));
    QVERIFY(f.w().optCategory[0]->isChecked());
    QCOMPARE(f.w().URLList->ListCount(), 0);
    QCOMPARE(f.w().lstNotes->ListCount(), 0);

    // Shutdown finds no record and writes nothing, geometry included.
    f.stop();
    // The "none" default coming back shows that the ScreenWidth key was never written.
    QVERIFY(Settings(f.settingsFile())
                .GetSetting(QStringLiteral("Main"), QStringLiteral("ScreenWidth"), QStringLiteral("none")) ==
            QStringLiteral("none"));
}

// With no createDatabase call the database file is missing, so start-up shows a single Information
// box titled with the program name, sets endProgram and never shows the window.
void MainWindowTest::endsAtOnceWithoutDatabaseFile() {
    MainFixture f;
    f.prompts.nextAnswer(PromptAnswer::Ok);
    f.start();
    QVERIFY(f.app->endProgram);
    QVERIFY(!f.w().isVisible());
    QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral(
                                    "Critical DB Failure ... WebSites.mdb ... not found ... terminating!")});
    QCOMPARE(f.prompts.boxes().first().title, QStringLiteral("Quellmark v1.0"));
    QCOMPARE(f.prompts.boxes().first().icon, PromptIcon::Information);
}

void MainWindowTest::shutdownStoresNamesAndGeometry() {
    MainFixture f;
    f.createDatabase();
    f.start();
    // Caption 2 is renamed and caption 4 emptied, so the stored record shows how both lengths are
    // encoded.
    f.w().optCategory[2]->setText(QStringLiteral("1998 Elections"));
    f.w().optCategory[4]->setText(QString());
    f.w().move(0, twipsToPixelsY(1440));
    f.stop();

    // Each of the nine names is a two-digit length followed by its text: "Zero." gives "05Zero.",
    // "1998 Elections" with 14 characters gives "141998 Elections", and the empty caption gives
    // "00".
    QCOMPARE(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"),
                      QStringLiteral("Categories"), QStringLiteral("WebSiteInfo")),
             QStringLiteral("05Zero.03One141998 Elections05Three0004Five03Six05Seven05Eight"));
    Settings s(f.settingsFile());
    // A left edge of 0 is stored as empty text rather than "0"; the top is compared after a round
    // trip through pixels, because the move happened in whole pixels.
    QCOMPARE(s.GetSetting(QStringLiteral("Main"), QStringLiteral("ScreenLeft"), QStringLiteral("x")),
             QString());
    QCOMPARE(s.GetSetting(QStringLiteral("Main"), QStringLiteral("ScreenTop"), QStringLiteral("x")),
             QString::number(pixelsToTwipsY(twipsToPixelsY(1440))));
    QCOMPARE(s.GetSetting(QStringLiteral("Main"), QStringLiteral("ScreenWidth"), QStringLiteral("x")),
             QString::number(pixelsToTwipsX(f.w().frameGeometry().width())));
}

void MainWindowTest::minimizedShutdownKeepsGeometry() {
    MainFixture f;
    f.createDatabase();
    Settings s(f.settingsFile());
    // A size no smaller than the window at creation, which the layout would raise and store at once.
    const std::array<std::pair<const char*, QString>, 4> stored{{{"ScreenLeft", QStringLiteral("7")},
                                                                 {"ScreenTop", QStringLiteral("7")},
                                                                 {"ScreenWidth", QStringLiteral("10507")},
                                                                 {"ScreenHeight", QStringLiteral("8007")}}};
    for (const auto& [key, value] : stored)
        s.SaveSetting(QStringLiteral("Main"), QString::fromLatin1(key), value);
    s.sync();
    f.start();
    f.w().showMinimized();
    // Minimizing goes through the window system, so the state is polled rather than read at once.
    QTRY_VERIFY(f.w().isMinimized());
    f.stop();
    Settings after(f.settingsFile());
    // All four values come back unchanged, so shutdown takes no geometry from the minimized
    // window.
    for (const auto& [key, value] : stored)
        QCOMPARE(after.GetSetting(QStringLiteral("Main"), QString::fromLatin1(key), QString()), value);
}

void MainWindowTest::listPairKeepsKeysForEqualTitlesAndRemovedRows() {
    MainFixture f;
    f.createDatabase();
    // "Same" and "same" differ only in case, and "Aardvark" sorts before both, so the two equal
    // titles sit in rows 1 and 2 in an order the test does not fix.
    const QString first = f.addSource(QStringLiteral("3"), QStringLiteral("Same"), QStringLiteral("u1"),
                                      rtfOf(QStringLiteral("first")));
    const QString second = f.addSource(QStringLiteral("3"), QStringLiteral("same"), QStringLiteral("u2"),
                                       rtfOf(QStringLiteral("second")));
    f.addSource(QStringLiteral("3"), QStringLiteral("Aardvark"), QStringLiteral("u0"),
                rtfOf(QStringLiteral("zero")));
    f.start();
    f.w().optCategory[3]->click();
    QCOMPARE(f.ws().CurrentCategory, QStringLiteral("3"));
    QCOMPARE(f.w().URLList->ListCount(), 3);
    QCOMPARE(f.w().URLList->List(0), QStringLiteral("Aardvark"));

    // Take the visible row of the first "Same" out; the other still reaches its own key.
    int firstRow = -1;
    // The row of the first "Same" is found through its key, because its title alone cannot tell it
    // from the other.
    for (int row = 1; row < 3; ++row) {
        if (f.w().Sources.keyOf(row) == first)
            firstRow = row;
    }
    QVERIFY(firstRow > 0);
    // After the removal, row 1 must still map to the second source's key, which shows that keys
    // move along with their rows.
    f.w().URLList->RemoveItem(firstRow);
    QCOMPARE(f.w().URLList->ListCount(), 2);
    QCOMPARE(f.w().Sources.keyOf(1), second);
    // Selecting the remaining row loads that source's own text and URL.
    f.w().URLList->setListIndex(1);
    QCOMPARE(f.ws().CurrentSiteKey, second);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("second"));
    QCOMPARE(f.ws().CurrentURL, QStringLiteral("u2"));
}

void MainWindowTest::selectionLoadsWithoutMarkingAndTypingMarks() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("A"), QString(), rtfOf(QStringLiteral("one")));
    // The second source's RTF is centred with \qc, so the alignment check after the editor gains
    // focus has something to lose.
    f.addSource(QStringLiteral("0"), QStringLiteral("B"), QString(), rtfOf(QStringLiteral("\\qc two")));
    f.start();
    f.w().URLList->setFocus();
    // Loading a source by a click must leave both change flags clear.
    clickRow(f.w().URLList, 1);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("two"));
    QVERIFY(!f.ws().SiteChanged && !f.ws().NoteChanged);

    // Entering the editor changes nothing of the text, its alignment included.
    f.w().txtSiteDesc->setFocus();
    // Focus is delivered through the event loop, so the flag is polled until it is set.
    QTRY_VERIFY(f.ws().EditorHasFocus);
    QCOMPARE(f.w().txtSiteDesc->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(!f.ws().SiteChanged);

    // Typing while a source is shown marks only SiteChanged.
    f.typeInEditor(QStringLiteral("!"));
    QVERIFY(f.ws().SiteChanged);
    QVERIFY(!f.ws().NoteChanged);
}

void MainWindowTest::editsGoToTheRowThatWasShown() {
    MainFixture f;
    f.createDatabase();
    const QString a =
        f.addSource(QStringLiteral("0"), QStringLiteral("A"), QString(), rtfOf(QStringLiteral("alpha")));
    const QString b =
        f.addSource(QStringLiteral("0"), QStringLiteral("B"), QString(), rtfOf(QStringLiteral("beta")));
    const QString note = f.addNote(a, QStringLiteral("Note of A"), rtfOf(QStringLiteral("note text")));
    f.addSource(QStringLiteral("1"), QStringLiteral("C"), QString(), rtfOf(QStringLiteral("gamma")));
    f.start();

    // Research information, then a note of the same source.
    f.typeInEditor(QStringLiteral(" edited"));
    f.w().lstNotes->setListIndex(0);
    QCOMPARE(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), a,
                              QStringLiteral("WebSiteInfo"))),
             QStringLiteral("alpha edited"));
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("note text"));
    QVERIFY(!f.ws().EditingSite);

    // The note, then another source.
    f.typeInEditor(QStringLiteral(" more"));
    QVERIFY(f.ws().NoteChanged && !f.ws().SiteChanged);
    f.w().URLList->setListIndex(1);
    QCOMPARE(plainOf(f.stored(QStringLiteral("Notes"), QStringLiteral("NoteKeyValue"), note,
                              QStringLiteral("NoteInfo"))),
             QStringLiteral("note text more"));
    QCOMPARE(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), b,
                              QStringLiteral("WebSiteInfo"))),
             QStringLiteral("beta"));

    // That source, then another category.
    f.typeInEditor(QStringLiteral("!"));
    f.w().optCategory[1]->click();
    QCOMPARE(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), b,
                              QStringLiteral("WebSiteInfo"))),
             QStringLiteral("beta!"));
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("gamma"));
    QVERIFY(!f.ws().SiteChanged && !f.ws().NoteChanged);
}

// Each row gives the command, whether the edit is made in a note, and whether the typed "X" must
// be stored after dispatch.
void MainWindowTest::dispatcherSaveStepAndItsExceptions_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("onNote");
    QTest::addColumn<bool>("saved");
    QTest::newRow("alignment saves the source") << Command::AlignLeft << false << true;
    // A deletion saves the edits itself before it asks (answered No here).
    QTest::newRow("source deletion leaves the source to the deletion")
        << Command::DeleteSite << false << true;
    QTest::newRow("note deletion saves the source") << Command::DeleteNote << false << true;
    QTest::newRow("cancel saves nothing (source)") << Command::CancelChanges << false << false;
    QTest::newRow("alignment saves the note") << Command::AlignLeft << true << true;
    QTest::newRow("note deletion leaves the note to the deletion") << Command::DeleteNote << true << true;
    QTest::newRow("source deletion saves the note") << Command::DeleteSite << true << true;
    QTest::newRow("cancel saves nothing (note)") << Command::CancelChanges << true << false;
}

void MainWindowTest::dispatcherSaveStepAndItsExceptions() {
    QFETCH(Command, command);
    QFETCH(bool, onNote);
    QFETCH(bool, saved);
    MainFixture f;
    f.createDatabase();
    const QString site =
        f.addSource(QStringLiteral("0"), QStringLiteral("S"), QString(), rtfOf(QStringLiteral("site")));
    const QString note = f.addNote(site, QStringLiteral("N"), rtfOf(QStringLiteral("note")));
    f.start();
    if (onNote)
        f.w().lstNotes->setListIndex(0);
    f.typeInEditor(QStringLiteral("X"));
    // The No answer is queued only for the deletions, which are the commands here that ask the
    // user.
    if (command == Command::DeleteSite || command == Command::DeleteNote)
        f.prompts.nextAnswer(PromptAnswer::No);
    DispatchCommand(*f.app, command);
    const QString stored = onNote
                               ? plainOf(f.stored(QStringLiteral("Notes"), QStringLiteral("NoteKeyValue"),
                                                  note, QStringLiteral("NoteInfo")))
                               : plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"),
                                                  site, QStringLiteral("WebSiteInfo")));
    // Expected text is "site" or "note", with "X" appended when the row expects a save, for
    // example "siteX".
    QCOMPARE(stored, QString((onNote ? QStringLiteral("note") : QStringLiteral("site")) +
                             (saved ? QStringLiteral("X") : QString())));
}

// The stored text is plain words rather than RTF, so a rewrite shows up as an RTF header while the
// plain text stays the same.
void MainWindowTest::saveNowWritesEvenWithoutChanges() {
    MainFixture f;
    f.createDatabase();
    // A stored text the editor writes back in its own form: save now rewrites it.
    const QString site =
        f.addSource(QStringLiteral("0"), QStringLiteral("S"), QString(), QStringLiteral("plain words"));
    f.start();
    QVERIFY(!f.ws().SiteChanged);
    // SiteChanged is clear here, yet SaveNow still writes.
    DispatchCommand(*f.app, Command::SaveNow);
    const QString stored = f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), site,
                                    QStringLiteral("WebSiteInfo"));
    QVERIFY2(stored.startsWith(QStringLiteral("{\\rtf")), qPrintable(stored));
    QCOMPARE(plainOf(stored), QStringLiteral("plain words"));
}

// Cancel reloads from storage for a source and then for a note, and clears both flags each time.
void MainWindowTest::cancelChangesReloadsAndClearsFlags() {
    MainFixture f;
    f.createDatabase();
    const QString site =
        f.addSource(QStringLiteral("0"), QStringLiteral("S"), QString(), rtfOf(QStringLiteral("kept")));
    f.addNote(site, QStringLiteral("N"), rtfOf(QStringLiteral("note kept")));
    f.start();
    f.typeInEditor(QStringLiteral(" dropped"));
    DispatchCommand(*f.app, Command::CancelChanges);
    QVERIFY(!f.ws().SiteChanged && !f.ws().NoteChanged);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("kept"));
    QCOMPARE(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), site,
                              QStringLiteral("WebSiteInfo"))),
             QStringLiteral("kept"));

    f.w().lstNotes->setListIndex(0);
    f.typeInEditor(QStringLiteral(" dropped"));
    DispatchCommand(*f.app, Command::CancelChanges);
    QVERIFY(!f.ws().SiteChanged && !f.ws().NoteChanged);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("note kept"));
}

void MainWindowTest::pasteAlwaysMarksCutWithoutSelectionDoesNothing() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("S"), QString(), rtfOf(QStringLiteral("text")));
    f.start();
    f.w().txtSiteDesc->setFocus();
    QTRY_VERIFY(f.ws().EditorHasFocus);

    // Cut with nothing selected leaves the text and SiteChanged as they were; the events are
    // processed before the checks so any queued editor work has run.
    DispatchCommand(*f.app, Command::EditorCut);
    QCoreApplication::processEvents();
    QVERIFY(!f.ws().SiteChanged);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("text"));

    // With the clipboard emptied, Paste marks SiteChanged anyway, even though it has nothing to
    // insert.
    QApplication::clipboard()->clear();
    DispatchCommand(*f.app, Command::EditorPaste);
    QVERIFY(f.ws().SiteChanged);
    QCoreApplication::processEvents();

    // Cut of a selection takes it out and marks.
    f.ws().SiteChanged = false;
    // Cutting the first two characters of "text" leaves "xt"; the text is polled because the
    // change may arrive through the event loop.
    f.w().txtSiteDesc->setSelStart(0);
    f.w().txtSiteDesc->setSelLength(2);
    DispatchCommand(*f.app, Command::EditorCut);
    QVERIFY(f.ws().SiteChanged);
    QTRY_COMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("xt"));
}

void MainWindowTest::enablingFollowsSourceAndNoteSelection() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    f.addNote(site, QStringLiteral("N"));
    f.start();
    CommandBar& bar = *f.w().commands;
    // Both helpers return false at the first command or entry whose enabled state differs from the
    // expected one.
    auto images = [&bar](std::initializer_list<Command> commands, bool enabled) {
        for (Command command : commands) {
            if (bar.image(command)->isEnabled() != enabled)
                return false;
        }
        return true;
    };
    auto entries = [&f](std::initializer_list<const char*> names, bool enabled) {
        for (const char* name : names) {
            if (f.w().menuEntry(QString::fromLatin1(name))->isEnabled() != enabled)
                return false;
        }
        return true;
    };
    using C = Command;
    // Note commands and source commands swap their enabled state when a note is selected; New
    // Note, New Source and Note Paste stay enabled in both states.
    const auto noteImages = {C::CutNote, C::CopyNote, C::DeleteNote, C::EditNoteTitle};
    const auto sourceImages = {C::EditSiteTitle, C::DeleteSite, C::PasteSite, C::CopySite, C::CutSite};
    const auto noteEntries = {"mNotesEdit", "mNotesCut", "mNotesCopy", "mNotesDelete", "mNotesProperties"};
    const auto sourceEntries = {"mWebSitesEdit",  "mWebSiteCut",     "mWebSitesCopy",
                                "mWebSitesPaste", "mWebSitesDelete", "mWebSitesProperties"};

    QVERIFY(images(noteImages, false) && images(sourceImages, true));
    QVERIFY(entries(noteEntries, false) && entries(sourceEntries, true));
    f.w().lstNotes->setListIndex(0);
    QVERIFY(images(noteImages, true) && images(sourceImages, false));
    QVERIFY(entries(noteEntries, true) && entries(sourceEntries, false));
    QVERIFY(entries({"mWebSitesNew", "mNotesNew", "mNotesPaste"}, true));
    QVERIFY(images({C::PasteNote, C::NewNote}, true));
    // Going through -1 makes selecting row 0 a real change of index, since row 0 is still the
    // selected source while the note is shown.
    f.w().URLList->setListIndex(-1);
    f.w().URLList->setListIndex(0);
    QVERIFY(images(noteImages, false) && images(sourceImages, true));
    QVERIFY(entries(noteEntries, false) && entries(sourceEntries, true));
}

void MainWindowTest::popupMenuActsOnTheSelectedRow() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("A"), QString(), rtfOf(QStringLiteral("one")));
    f.addSource(QStringLiteral("0"), QStringLiteral("B"), QString(), rtfOf(QStringLiteral("two")));
    f.start();
    QCOMPARE(f.w().URLList->ListIndex(), 0);
    const QRect other = f.w().URLList->visualItemRect(f.w().URLList->item(1));
    // A right press on row 1 opens the source menu without selecting that row, so the shown source
    // stays "A".
    QTest::mousePress(f.w().URLList->viewport(), Qt::RightButton, {}, other.center());
    QMenu* popup = nullptr;
    // The popup opens through the event loop, so the active popup is polled until it appears.
    QTRY_VERIFY((popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QCOMPARE(popup->objectName(), QStringLiteral("mWebSites"));
    popup->close();
    QCOMPARE(f.w().URLList->ListIndex(), 0);
    QCOMPARE(f.ws().CurrentSiteTitle, QStringLiteral("A"));
}

// Each row gives the typed name, OK or Cancel, the default tick, the expected caption, and the
// stored DefaultCategory, where "none" means the key was never written.
void MainWindowTest::categoryDialogRenamesAndSetsDefault_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("defaultCategory");
    QTest::newRow("renamed and default") << "News" << true << true << "News"
                                         << "2";
    QTest::newRow("empty name accepted") << "" << true << false << ""
                                         << "none";
    // Typing exactly "Canceled" keeps the old name "Two" but still stores the default, while
    // "canceled" in lower case renames the category.
    QTest::newRow("Canceled typed keeps the name") << "Canceled" << true << true << "Two"
                                                   << "2";
    QTest::newRow("other case renames") << "canceled" << true << false << "canceled"
                                        << "none";
    // Cancel keeps the name and stores no default, even with the box ticked.
    QTest::newRow("cancel saves nothing") << "Ignored" << false << true << "Two"
                                          << "none";
}

void MainWindowTest::categoryDialogRenamesAndSetsDefault() {
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(bool, tick);
    QFETCH(QString, caption);
    QFETCH(QString, defaultCategory);
    MainFixture f;
    f.createDatabase();
    f.start();
    // Selecting category 2 makes the dialog edit the caption "Two".
    f.w().optCategory[2]->click();
    QString shownName;
    // The shown name is read before the callback types over it.
    whenModal([&](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit Category Description"));
        shownName = child<QLineEdit>(dialog, "txtDescription")->text();
        fill(dialog, "txtDescription", typed);
        setChecked(dialog, "chkDefault", tick);
        click(dialog, ok ? "cmdOK" : "cmdCancel");
    });
    DispatchCommand(*f.app, Command::EditCategory);
    QCOMPARE(shownName, QStringLiteral("Two"));
    QCOMPARE(f.w().optCategory[2]->text(), caption);
    QVERIFY(f.ws().DialogJustClosed);
    QCOMPARE(
        Settings(f.settingsFile())
            .GetSetting(QStringLiteral("Main"), QStringLiteral("DefaultCategory"), QStringLiteral("none")),
        defaultCategory);
}

void MainWindowTest::emptyCategoryLeavesListsAndEditorEmpty() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"), QStringLiteral("http://s"),
                                     rtfOf(QStringLiteral("text")));
    f.addNote(site, QStringLiteral("N"));
    f.start();
    QCOMPARE(f.w().lstNotes->ListCount(), 1);
    // Category 5 has no sources, so both lists and the editor end up empty, and no prompt appears.
    f.w().optCategory[5]->click();
    QCOMPARE(f.w().URLList->ListCount(), 0);
    QCOMPARE(f.w().lstNotes->ListCount(), 0);
    QCOMPARE(f.w().txtSiteDesc->Text(), QString());
    QVERIFY(f.prompts.boxes().isEmpty());
}

void MainWindowTest::searchResultsModeListsOnlyHits() {
    MainFixture f;
    f.createDatabase();
    const QString hitInNote = f.addSource(QStringLiteral("0"), QStringLiteral("Hit in a note"));
    const QString hitNote = f.addNote(hitInNote, QStringLiteral("Matching note"));
    f.addNote(hitInNote, QStringLiteral("Other note"));
    const QString hitInText = f.addSource(QStringLiteral("0"), QStringLiteral("Hit in its text"));
    f.addSource(QStringLiteral("0"), QStringLiteral("No hit"));
    // One source is a hit through a note, the other through its own text, which is keyed "WebSite"
    // where a note key would go; the third source has no hit.
    f.database->addHit(hitNote, hitInNote, QStringLiteral("0"));
    f.database->addHit(QStringLiteral("WebSite"), hitInText, QStringLiteral("0"));
    f.start();
    QCOMPARE(f.w().URLList->ListCount(), 3);

    // With the search entry hidden, clicking the category again lists only the hit sources,
    // selects the first one, and limits its notes to the matching note.
    f.w().menuEntry(QStringLiteral("mFileSearch"))->setVisible(false);
    f.w().optCategory[0]->click();
    QCOMPARE(rowsOf(*f.w().URLList),
             (QStringList{QStringLiteral("Hit in a note"), QStringLiteral("Hit in its text")}));
    QCOMPARE(f.ws().CurrentSiteKey, hitInNote);
    QCOMPARE(rowsOf(*f.w().lstNotes), QStringList{QStringLiteral("Matching note")});
    QCOMPARE(f.w().Notes.keyOf(0), hitNote);
}

void MainWindowTest::listClicksAndFocusAsInAListBox() {
    MainFixture f;
    f.createDatabase();
    const QString site =
        f.addSource(QStringLiteral("0"), QStringLiteral("S"), QString(), rtfOf(QStringLiteral("site text")));
    f.addNote(site, QStringLiteral("N"), rtfOf(QStringLiteral("note text")));
    f.start();

    // Tabbing into the note list selects no note.
    f.w().lstNotes->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.w().lstNotes->ListIndex(), -1);
    QVERIFY(f.ws().EditingSite);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("site text"));

    // A note is shown; a click on the source row that is still selected brings the source back.
    clickRow(f.w().lstNotes, 0);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("note text"));
    // The source row is still selected while the note is shown; clicking it anyway brings the
    // source back, even though the index does not change.
    clickRow(f.w().URLList, 0);
    QVERIFY(f.ws().EditingSite);
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("site text"));

    // A click below the last row changes nothing.
    QTest::mouseClick(f.w().URLList->viewport(), Qt::LeftButton, {},
                      QPoint(5, f.w().URLList->viewport()->height() - 3));
    QCOMPARE(f.w().URLList->ListIndex(), 0);
    QVERIFY(f.w().URLList->item(0)->isSelected());
}

void MainWindowTest::enterPressesVisitSiteOutsideTheEditor() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("S"), QStringLiteral("http://s.example"));
    f.start();
    int visits = 0;
    QObject::connect(f.w().cmdVisit, &QPushButton::clicked, [&visits] { ++visits; });
    // Return pressed outside the editor clicks the Visit button once.
    QTest::keyClick(f.w().lblActualURL, Qt::Key_Return);
    QCOMPARE(visits, 1);

    f.w().txtSiteDesc->setFocus();
    QTRY_VERIFY(f.ws().EditorHasFocus);
    // Return inside the editor does not click it again, so the count stays at 1, and the button is
    // not the default button at this point.
    QTest::keyClick(f.w().txtSiteDesc, Qt::Key_Return);
    QCOMPARE(visits, 0 + 1);
    QVERIFY(!f.w().cmdVisit->isDefault());
}

void MainWindowTest::editorPopupOpensAtThePointer() {
    MainFixture f;
    f.createDatabase();
    f.start();
    const QPoint at(40, 30);
    QTest::mousePress(f.w().txtSiteDesc->viewport(), Qt::RightButton, {}, at);
    QMenu* popup = nullptr;
    QTRY_VERIFY((popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QCOMPARE(popup->objectName(), QStringLiteral("mEditor"));
    // The popup's corner must sit exactly at the press point, mapped from viewport to global
    // coordinates.
    QCOMPARE(popup->pos(), f.w().txtSiteDesc->viewport()->mapToGlobal(at));
    popup->close();
}

// Opening the menus from the keyboard takes the focus to the menu bar and
// back; the editor has not lost it, so nothing of its focus handling runs.
void MainWindowTest::keyboardMenuKeepsTheParagraphFormat() {
    MainFixture f;
    f.createDatabase();
    const QString site =
        f.addSource(QStringLiteral("0"), QStringLiteral("S"), QString(), rtfOf(QStringLiteral("Heading")));
    f.start();
    RichTextBox& editor = *f.w().txtSiteDesc;
    editor.setFocus();
    QTRY_VERIFY(f.ws().EditorHasFocus);
    const auto centred = [&editor] {
        return (editor.textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
    };
    // Gaining the focus sets the paragraph to the left; the user centres it.
    DispatchCommand(*f.app, Command::AlignCenter);
    QVERIFY(centred());

    // Alt moves the focus to the menu bar, and Escape hands it back to the editor.
    QTest::keyClick(&editor, Qt::Key_Alt);
    QTRY_VERIFY(f.w().menuBar()->hasFocus());
    QTest::keyClick(f.w().menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(editor.hasFocus());
    // Alt+E opens a menu popup; if its Escape leaves the focus on the menu bar, a second Escape
    // returns it to the editor.
    QTest::keyClick(&editor, Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    if (!editor.hasFocus())
        QTest::keyClick(f.w().menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(editor.hasFocus());

    QVERIFY(f.ws().EditorHasFocus);
    QVERIFY(centred());
    // The typed "!" marks the text as changed, and the \qc found in the stored RTF shows that the
    // centring survived the menu round trip.
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("!"));
    DispatchCommand(*f.app, Command::SaveNow);
    const QString stored = f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), site,
                                    QStringLiteral("WebSiteInfo"));
    QVERIFY2(stored.contains(QStringLiteral("\\qc")), qPrintable(stored));
}

void MainWindowTest::absurdStoredValuesGiveAUsableWindow_data() {
    QTest::addColumn<QString>("value");
    // The values cover negatives, fractions, huge integers, values beyond double range, nan, inf
    // and plain text.
    for (const char* value : {"-3000", "0.5", "1000000000", "-1e300", "1e300", "nan", "inf", "lots"})
        QTest::newRow(value) << QString::fromLatin1(value);
}

// A hand-edited settings file: every geometry key and the default category hold the same value.
void MainWindowTest::absurdStoredValuesGiveAUsableWindow() {
    QFETCH(QString, value);
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("First"), QString(), rtfOf(QStringLiteral("first")));
    Settings s(f.settingsFile());
    for (const char* key : {"ScreenLeft", "ScreenTop", "ScreenWidth", "ScreenHeight", "DefaultCategory"})
        s.SaveSetting(QStringLiteral("Main"), QString::fromLatin1(key), value);
    s.sync();
    f.start();

    // The window must meet the available area, fit inside it, and be no smaller than the client
    // size or the whole available size, whichever is smaller; the default category falls back to
    // category 0, whose first source is shown.
    const QRect available = f.w().screen()->availableVirtualGeometry();
    const QRect outer = f.w().frameGeometry();
    QVERIFY2(outer.intersects(available), qPrintable(QStringLiteral("%1,%2").arg(outer.x()).arg(outer.y())));
    QVERIFY(outer.width() <= available.width() && outer.height() <= available.height());
    QVERIFY(f.w().width() >= qMin(twipsToPixelsX(frmMain::kClientWidth), available.width()));
    QVERIFY(f.w().height() >= qMin(twipsToPixelsY(frmMain::kClientHeight), available.height()));
    QVERIFY(f.w().optCategory[0]->isChecked());
    QCOMPARE(f.w().txtSiteDesc->Text(), QStringLiteral("first"));
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
