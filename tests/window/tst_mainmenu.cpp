/*
 * Tests MainMenu, which fills a given menu bar with six menus and reports each entry in one of two
 * ways: through sendCommand with a Command, or through entryTriggered with the entry's object
 * name. The tests check the menus' names, titles, captions and separators in order, and the
 * starting visible and enabled state. They also check which signal each entry uses, that F6 and F7
 * reach their entries while a child widget has the focus, and that popUpMenu shows the bar's own
 * menu object at a given point. Each test builds its own MainMenu, so no spy counts signals from
 * another test.
 */
#include "window/MainMenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

namespace {
// An empty optional marks entries that send no Command; for these, entries() expects
// entryTriggered carrying the entry's object name.
constexpr std::optional<Command> kOwnHandler;

// The captions of a menu as the user reads them, "-" for a separator.
QStringList captions(const QMenu* menu) {
    // Captions keep their "&" mnemonic markers, so the expected lists spell them out, for example
    // "E&xit".
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
} // namespace

class TestMainMenu : public QObject {
    Q_OBJECT

private slots:
    void menuBarReadsAsDesigned();
    void entries_data();
    void entries();
    void fontSizeKeys_data();
    void fontSizeKeys();
    void popUpIsTheSameMenuAtThePointer();
};

// The bar's top-level actions are read in order, each as its menu's object name joined to its
// title, so both a rename and a reorder fail the comparison.
void TestMainMenu::menuBarReadsAsDesigned() {
    QMenuBar bar;
    MainMenu menus(&bar);
    QStringList titles;
    for (const QAction* a : bar.actions())
        titles << a->menu()->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(titles, QStringList({"mFile=&File", "mWebSites=&Sources", "mNotes=&Notes", "mEditor=&Editor",
                                  "mTools=&Tools", "mHelp=&Help"}));

    // Menus are looked up by object name, so an entry moved from one menu to another changes two
    // of these lists.
    QCOMPARE(captions(menus.menu("mFile")),
             QStringList({"&Text Search", "&Return From Search Results", "-", "&Print Research Information",
                          "Print Research Information (No &Header)", "Printer Set&up", "Page Set&up...", "-",
                          "Edit &Category Description", "-", "Check &Size of Research Database",
                          "Co&mpact Research Database", "-", "E&xit"}));
    QCOMPARE(captions(menus.menu("mWebSites")),
             QStringList({"&Visit Selected Web Site", "-", "Catalog A &New Web Site",
                          "&Edit Selected Web Site Properties", "-", "Cu&t Selected Web Site Entry",
                          "&Copy Selected Web Site Entry", "&Paste Web Site Entry", "-",
                          "&Delete Selected Entry", "-", "Research Information Pr&operties"}));
    QCOMPARE(captions(menus.menu("mNotes")),
             QStringList({"Catalog A &New Note", "&Edit Selected Note Title", "-", "Cu&t Selected Note Entry",
                          "&Copy Selected Note Entry", "&Paste Selected Note Entry", "-",
                          "&Delete Selected Note", "-", "Research Information Pr&operties"}));
    QCOMPARE(captions(menus.menu("mEditor")), QStringList({"Cu&t",
                                                           "&Copy",
                                                           "&Paste",
                                                           "-",
                                                           "Select &All",
                                                           "-",
                                                           "&Decrease Font Size for Selection",
                                                           "&Increase Font Size for Selection",
                                                           "Set C&olor for Selection",
                                                           "Set All Font &Properties for Selection",
                                                           "-",
                                                           "&Return To Default Font Properties",
                                                           "-",
                                                           "Set De&fault Font Properties",
                                                           "-",
                                                           "Save Your Information &Immediately",
                                                           "Cancel Changes Since &Last Save",
                                                           "-",
                                                           "Spell C&heck",
                                                           "-",
                                                           "Research Information Pr&operties",
                                                           "-",
                                                           "&Maximize Editor Width"}));
    QCOMPARE(captions(menus.menu("mTools")),
             QStringList({"&Import Bookmarks...", "Check &Links...", "&Restore From Backup...",
                          "Show &Backups Folder"}));
    QCOMPARE(captions(menus.menu("mHelp")),
             QStringList({"&Frequently Asked Questions", "&About", "&Help File Contents"}));

    // Everything starts enabled and visible except the way back from search results.
    for (const QMenu* menu : bar.findChildren<QMenu*>()) {
        QVERIFY(menu->isEnabled());
        for (const QAction* a : menu->actions()) {
            // mFileRestoreNotes is the only entry hidden at the start; every other entry,
            // separators included, must be visible.
            QCOMPARE(a->isVisible(), a->objectName() != QLatin1String("mFileRestoreNotes"));
            // A hidden entry may also be disabled, but a visible one must be enabled; the entry's
            // text names the failing row.
            QVERIFY2(a->isEnabled() || !a->isVisible(), qPrintable(a->text())); // hidden reads as disabled
        }
    }
}

// There is one row per entry, keyed by object name. The same caption appears under several names,
// for example "Research Information Pr&operties" in three menus, and only the name tells them
// apart.
void TestMainMenu::entries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<std::optional<Command>>("sends");
    // The row's tag doubles as the object name that entries() looks up.
    const auto row = [](const char* name, const char* caption, std::optional<Command> sends) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << sends;
    };
    row("mFileSearch", "&Text Search", Command::Search);
    row("mFileRestoreNotes", "&Return From Search Results", kOwnHandler);
    row("mFilePrint", "&Print Research Information", kOwnHandler);
    row("mFilePrintNoHeader", "Print Research Information (No &Header)", kOwnHandler);
    row("mFilePrinterSetup", "Printer Set&up", kOwnHandler);
    row("mFilePageSetup", "Page Set&up...", kOwnHandler);
    row("mFileCategory", "Edit &Category Description", Command::EditCategory);
    row("mFileSize", "Check &Size of Research Database", kOwnHandler);
    row("mFileCompact", "Co&mpact Research Database", kOwnHandler);
    row("mFileExit", "E&xit", kOwnHandler);
    row("mWebSitesVisit", "&Visit Selected Web Site", Command::Visit);
    row("mWebSitesNew", "Catalog A &New Web Site", Command::NewSite);
    row("mWebSitesEdit", "&Edit Selected Web Site Properties", Command::EditSiteTitle);
    row("mWebSiteCut", "Cu&t Selected Web Site Entry", Command::CutSite);
    row("mWebSitesCopy", "&Copy Selected Web Site Entry", Command::CopySite);
    row("mWebSitesPaste", "&Paste Web Site Entry", Command::PasteSite);
    row("mWebSitesDelete", "&Delete Selected Entry", Command::DeleteSite);
    row("mWebSitesProperties", "Research Information Pr&operties", kOwnHandler);
    row("mNotesNew", "Catalog A &New Note", Command::NewNote);
    row("mNotesEdit", "&Edit Selected Note Title", Command::EditNoteTitle);
    row("mNotesCut", "Cu&t Selected Note Entry", Command::CutNote);
    row("mNotesCopy", "&Copy Selected Note Entry", Command::CopyNote);
    row("mNotesPaste", "&Paste Selected Note Entry", Command::PasteNote);
    row("mNotesDelete", "&Delete Selected Note", Command::DeleteNote);
    row("mNotesProperties", "Research Information Pr&operties", kOwnHandler);
    row("mEditorCut", "Cu&t", Command::EditorCut);
    row("mEditorCopy", "&Copy", Command::EditorCopy);
    row("mEditorPaste", "&Paste", Command::EditorPaste);
    row("mEditorSelectAll", "Select &All", Command::SelectAll);
    row("mEditorFontDown", "&Decrease Font Size for Selection", kOwnHandler);
    row("mEditorFontUp", "&Increase Font Size for Selection", kOwnHandler);
    row("mEditorColor", "Set C&olor for Selection", Command::ChooseColor);
    row("mEditorFont", "Set All Font &Properties for Selection", Command::ChooseFont);
    row("mEditorDefaultFont", "&Return To Default Font Properties", Command::DefaultFont);
    row("mEditorSetDefaultFont", "Set De&fault Font Properties", kOwnHandler);
    row("mEditorSave", "Save Your Information &Immediately", Command::SaveNow);
    row("mEditorCancel", "Cancel Changes Since &Last Save", Command::CancelChanges);
    row("mEditorSpellCheck", "Spell C&heck", kOwnHandler);
    row("mEditorProperties", "Research Information Pr&operties", kOwnHandler);
    row("mEditorMaximize", "&Maximize Editor Width", kOwnHandler);
    row("mToolsImport", "&Import Bookmarks...", kOwnHandler);
    row("mToolsCheckLinks", "Check &Links...", kOwnHandler);
    row("mToolsRestore", "&Restore From Backup...", kOwnHandler);
    row("mToolsShowBackups", "Show &Backups Folder", kOwnHandler);
    row("mHelpFAQ", "&Frequently Asked Questions", kOwnHandler);
    row("mHelpAbout", "&About", kOwnHandler);
    row("mHelpContents", "&Help File Contents", kOwnHandler);
}

// Each row triggers one entry and expects exactly one signal. Commands go out through sendCommand;
// the other entries go out through entryTriggered.
void TestMainMenu::entries() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(std::optional<Command>, sends);
    QMenuBar bar;
    MainMenu menus(&bar);
    // Both spies are created before the trigger, so a row that fires both signals, or neither,
    // fails on a count.
    QSignalSpy sent(&menus, &MainMenu::sendCommand);
    QSignalSpy own(&menus, &MainMenu::entryTriggered);

    // If no action has this object name, the test stops here rather than dereferencing null.
    QAction* action = menus.action(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    // The counts are checked straight after trigger, so both signals are expected before it
    // returns.
    action->trigger();
    if (!sends) {
        QCOMPARE(sent.size(), 0);
        QCOMPARE(own.size(), 1);
        // The first emission's first argument is the entry's object name, for example "mFileExit".
        QCOMPARE(own.first().first().toString(), name);
    } else {
        QCOMPARE(own.size(), 0);
        QCOMPARE(sent.size(), 1);
        // The argument arrives as a QVariant and is turned back into a Command to compare with the
        // row's value.
        QCOMPARE(sent.first().first().value<Command>(), *sends);
    }
}

// F6 goes to the decrease entry and F7 to the increase entry, matching their captions.
void TestMainMenu::fontSizeKeys_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("entry");
    QTest::newRow("F6") << Qt::Key_F6 << QStringLiteral("mEditorFontDown");
    QTest::newRow("F7") << Qt::Key_F7 << QStringLiteral("mEditorFontUp");
}

// The key is sent to a focused child widget, not to the menu. This shows that the shortcut fires
// without the menu open.
void TestMainMenu::fontSizeKeys() {
    QFETCH(Qt::Key, key);
    QFETCH(QString, entry);
    QMainWindow window;
    // The menus sit on the window's own bar, so their shortcuts belong to that window.
    MainMenu menus(window.menuBar());
    auto* editor = new QWidget(&window); // the keys work wherever the focus is
    editor->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(editor);
    window.show();
    window.activateWindow();
    // Shortcuts with Qt's default context fire only in the active window, so the test waits for
    // activation before sending the key.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    // The spies start after the window is shown and focused, so only the key press is counted.
    QSignalSpy own(&menus, &MainMenu::entryTriggered);
    QSignalSpy sent(&menus, &MainMenu::sendCommand);

    QTest::keyClick(editor, key);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().first().toString(), entry);
    QCOMPARE(sent.size(), 0);
    // The shortcut must be the bare key with no modifier; QKeySequence(Qt::Key_F6) compares equal
    // only to that.
    QCOMPARE(menus.action(entry)->shortcut(), QKeySequence(key));
}

// popUpMenu is given the bar's own menu object. The test checks that the menu appears at the given
// point, that it keeps its entries' enabled state, and that its entries still send their commands.
void TestMainMenu::popUpIsTheSameMenuAtThePointer() {
    QMainWindow window;
    MainMenu menus(window.menuBar());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMenu* notes = menus.menu("mNotes");
    // The entry is disabled before the pop-up opens; the check after showing confirms that the
    // pop-up keeps that state and does not rebuild or re-enable it.
    menus.action("mNotesDelete")->setEnabled(false);

    // The point is offset into the window's frame, so the whole menu should fit on screen and the
    // menu is not expected to be moved.
    const QPoint pointer = window.geometry().topLeft() + QPoint(60, 80);
    popUpMenu(notes, pointer);
    // Showing can finish after the call returns, so the visibility check retries until it passes
    // or times out.
    QTRY_VERIFY(notes->isVisible());
    QCOMPARE(notes->geometry().topLeft(), pointer);
    QVERIFY(!menus.action("mNotesDelete")->isEnabled());

    QSignalSpy sent(&menus, &MainMenu::sendCommand);
    // The entry is triggered while the menu is popped up, and it sends the same command as it does
    // from the bar.
    menus.action("mNotesNew")->trigger();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().value<Command>(), Command::NewNote);
    // The menu is closed so it does not stay open once the window goes out of scope.
    notes->close();
}

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
