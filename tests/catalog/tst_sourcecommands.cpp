// Cataloguing sources through the real windows: the title dialog, new and
// retitled sources, deleting, and moving sources between categories.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editor/RichTextBox.h"
#include "store/Database.h"
#include "store/LinkChecks.h"
#include "window/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {
using C = Command;

// Rows of the file, read on a connection of their own.
QList<QStringList> query(MainFixture& f, const QString& sql, const QStringList& values = {}) {
    // A fresh Database is built on every call, so each query sees what has reached the file at
    // that moment rather than state held by the application's own connection.
    Database file(f.database->path());
    return file.Rows(sql, values);
}

// Stored sources of a category: key, title, URL, research information; by title.
QList<QStringList> sourcesOf(MainFixture& f, const QString& category) {
    // Titles are the sort key and the node key breaks ties, so tests can index rows by position
    // and compare whole lists even when titles repeat. Columns come back in the order the callers
    // index them: 0 key, 1 title, 2 URL, 3 research information.
    return query(f,
                 QStringLiteral("Select NodeKeyValue, WebSiteTitle, WebSiteURL, WebSiteInfo From WebSites "
                                "Where Category = ? Order By WebSiteTitle, NodeKeyValue"),
                 {category});
}

// Fills and confirms the next source title dialog.
void answerSiteDialog(const QString& title, const QString& url = QString()) {
    // whenModal registers the handler for the next modal dialog, so this must be called before the
    // DispatchCommand that opens it. A null url leaves the URL box as the dialog filled it. An
    // empty but non-null string is still typed in, which clears the box.
    whenModal([title, url](QWidget* dialog) {
        fill(dialog, "txtSiteTitle", title);
        if (!url.isNull())
            fill(dialog, "txtSiteURL", url);
        click(dialog, "cmdOK");
    });
}

// A modal dialog takes the keyboard only once it is the active window.
void activate(QWidget* dialog) {
    dialog->activateWindow();
    // QTRY_COMPARE keeps polling until the dialog is the active window and fails the test if that
    // never happens within its timeout.
    QTRY_COMPARE(QApplication::activeWindow(), dialog);
}

// Returns false both when no child has that name and when it exists but is hidden, so a missing
// control reads the same as a hidden one.
bool visible(QWidget* dialog, const char* name) {
    auto* widget = child<QWidget>(dialog, name);
    return widget && widget->isVisible();
}
} // namespace

// Each private slot runs as one test case. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class SourceCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void newSourceProposesBrowserAddress_data();
    void newSourceProposesBrowserAddress();
    void newSourceLandsSortedSelectedAndEditable();
    void cancelAndCloseBoxStoreNothing_data();
    void cancelAndCloseBoxStoreNothing();
    void titleMustBeSuppliedKeepsDialogOpen();
    void dialogControls();
    void retitleRebuildsListAndSelectsFirst();
    void refusedRetitleKeepsOldValues();
    void okKeepsLongStoredValuesWhole();
    void deleteAsksAndRefusesSourcesWithNotes();
    void deleteWithFailedNoteLookupDeletesNothing();
    void cutHoldsSourcePasteStoresCopies();
    void cutOfAVanishedSourceDeletesNothing();
    void failedPasteKeepsTheHeldSource();
    void pasteWithNothingHeld();
    void linkCheckMarksInTheList();
};

// Only a lower-case http or https scheme is taken over from the clipboard. Surrounding blanks and
// line breaks are trimmed, while blanks inside are kept. Every other text falls back to the fixed
// prefix the dialog offers otherwise.
void SourceCommandsTest::newSourceProposesBrowserAddress_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("http") << "http://example.org/a"
                          << "http://example.org/a";
    QTest::newRow("https") << "https://example.org/b?x=1"
                           << "https://example.org/b?x=1";
    QTest::newRow("trailing line break") << "http://example.org/a\n"
                                         << "http://example.org/a";
    QTest::newRow("blanks around") << " \thttps://example.org/b c \r\n"
                                   << "https://example.org/b c";
    // The scheme match is case-sensitive: an upper-case scheme is not recognised, so the fixed
    // prefix is proposed.
    QTest::newRow("scheme in capitals") << "HTTP://example.org"
                                        << "http://www.";
    QTest::newRow("other scheme") << "ftp://example.org"
                                  << "http://www.";
    QTest::newRow("empty") << ""
                           << "http://www.";
    QTest::newRow("no scheme") << "example.org/page"
                               << "http://www.";
}

void SourceCommandsTest::newSourceProposesBrowserAddress() {
    QFETCH(QString, clipboard);
    QFETCH(QString, proposed);
    // Each row gets a fresh fixture with its own database, so clipboard cases cannot affect each
    // other. createDatabase comes before start, and any seeding with addSource in other tests sits
    // between the two.
    MainFixture f;
    f.createDatabase();
    f.start();
    // The clipboard is set before dispatch because the dialog reads it while opening.
    QGuiApplication::clipboard()->setText(clipboard, QClipboard::Clipboard);
    QString shown, caption, label;
    // Each flag starts at the opposite of its expected value, so the checks fail if the dialog
    // handler never ran.
    bool hint = false, http = true, clear = true;
    whenModal([&](QWidget* dialog) {
        shown = child<QLineEdit>(dialog, "txtSiteURL")->text();
        caption = dialog->windowTitle();
        label = child<QLabel>(dialog, "Label1")->text();
        hint = visible(dialog, "Label4");
        http = visible(dialog, "cmdhttp");
        clear = visible(dialog, "cmdClear");
        fill(dialog, "txtSiteTitle", QStringLiteral("Page"));
        click(dialog, "cmdOK");
    });
    DispatchCommand(*f.app, C::NewSite);
    QCOMPARE(shown, proposed);
    QCOMPARE(caption, QStringLiteral("New Web Site Title / URL"));
    QCOMPARE(label, QStringLiteral("Web Site Title (Your Description)"));
    QVERIFY(hint);
    // The proposed URL is never empty here, and a non-empty URL box hides both helper buttons (see
    // dialogControls), so neither button shows for a new source.
    QVERIFY(!http && !clear);
    // No category button was clicked, so the source lands in category "0". The stored URL equals
    // the proposal, showing that OK saves the prefilled text untouched.
    const QList<QStringList> stored = sourcesOf(f, QStringLiteral("0"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][1], QStringLiteral("Page"));
    QCOMPARE(stored[0][2], proposed);
}

void SourceCommandsTest::newSourceLandsSortedSelectedAndEditable() {
    MainFixture f;
    f.createDatabase();
    // Sources are seeded after createDatabase and before start. The "Elsewhere" row belongs to
    // another category and must not appear in the category 2 list.
    f.addSource(QStringLiteral("2"), QStringLiteral("Alpha"), QStringLiteral("http://a"),
                rtfOf(QStringLiteral("a")));
    f.addSource(QStringLiteral("2"), QStringLiteral("charlie"));
    f.addSource(QStringLiteral("0"), QStringLiteral("Elsewhere"));
    f.start();
    // Clicking the third category button shows category "2"; the stored Category checked below
    // confirms that mapping.
    f.w().optCategory[2]->click();
    // Clearing the clipboard keeps the proposed address from depending on leftovers. The URL is
    // filled explicitly anyway.
    QGuiApplication::clipboard()->clear();
    answerSiteDialog(QStringLiteral("Bravo"), QStringLiteral("http://b.example"));
    DispatchCommand(*f.app, C::NewSite);

    QCOMPARE(rowsOf(*f.w().URLList), (QStringList{"Alpha", "Bravo", "charlie"}));
    // Index 1 is where "Bravo" sorts between the two seeded titles, so the new row is both
    // inserted in order and selected.
    QCOMPARE(f.w().URLList->ListIndex(), 1);
    const QList<QStringList> stored =
        query(f, QStringLiteral("Select NodeKeyValue, Category, WebSiteURL, WebSiteInfo From WebSites "
                                "Where WebSiteTitle = 'Bravo'"));
    QCOMPARE(stored.size(), 1);
    // The stored row's key must also be the one the fixture reports as current, tying the
    // selection to the database row.
    QCOMPARE(f.ws().CurrentSiteKey, stored[0][0]);
    // New keys are a K followed by six or seven digits.
    QVERIFY(QRegularExpression(QStringLiteral("^K\\d{6,7}$")).match(stored[0][0]).hasMatch());
    QCOMPARE(stored[0][1], QStringLiteral("2"));
    QCOMPARE(stored[0][2], QStringLiteral("http://b.example"));
    // A new source starts with empty research information, and QString() compares equal to an
    // empty stored value.
    QCOMPARE(stored[0][3], QString());
    QCOMPARE(f.w().txtSiteDesc->Text(), QString());
    // Focus moves to the research box and the editing flag is set, so the user can start typing at
    // once; no message box may have been raised.
    QCOMPARE(f.w().focusWidget(), f.w().txtSiteDesc);
    QCOMPARE(f.w().lblActualURL->text(), QStringLiteral("http://b.example"));
    QVERIFY(f.ws().EditingSite);
    QVERIFY(f.prompts.boxes().isEmpty());
}

// The four rows cover both commands that open the dialog, each cancelled by the Cancel button and
// by the window's close box.
void SourceCommandsTest::cancelAndCloseBoxStoreNothing_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("new, Cancel") << false << false;
    QTest::newRow("new, close box") << false << true;
    QTest::newRow("edit, Cancel") << true << false;
    QTest::newRow("edit, close box") << true << true;
}

void SourceCommandsTest::cancelAndCloseBoxStoreNothing() {
    QFETCH(bool, editing);
    QFETCH(bool, closeBox);
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Kept"), QStringLiteral("http://kept"));
    f.start();
    const QList<QStringList> before = sourcesOf(f, QStringLiteral("0"));
    // Both fields are filled first, so the test proves that typed values are discarded rather than
    // merely never entered.
    whenModal([closeBox](QWidget* dialog) {
        fill(dialog, "txtSiteTitle", QStringLiteral("Typed"));
        fill(dialog, "txtSiteURL", QStringLiteral("http://typed"));
        if (closeBox)
            dialog->close();
        else
            click(dialog, "cmdCancel");
    });
    DispatchCommand(*f.app, editing ? C::EditSiteTitle : C::NewSite);
    // Both flags are set whichever way the dialog was dismissed.
    QVERIFY(f.ws().SiteDialogCanceled);
    QVERIFY(f.ws().DialogJustClosed);
    // before is read after start, so any write by either command would show up as a difference
    // from it.
    QCOMPARE(sourcesOf(f, QStringLiteral("0")), before);
    QCOMPARE(rowsOf(*f.w().URLList), QStringList{"Kept"});
}

void SourceCommandsTest::titleMustBeSuppliedKeepsDialogOpen() {
    MainFixture f;
    f.createDatabase();
    f.start();
    bool stayedOpen = false;
    whenModal([&](QWidget* dialog) {
        // The dialog must be active for hasFocus to report true later in this handler.
        activate(dialog);
        // The answer is queued before clicking because the message box appears during the click,
        // while this handler is still running.
        f.prompts.nextAnswer(PromptAnswer::Ok);
        click(dialog, "cmdOK");
        // After the refusal the dialog is still open and focus is back in the title box.
        stayedOpen = dialog->isVisible() && child<QLineEdit>(dialog, "txtSiteTitle")->hasFocus();
        // A title of blanks only passes the check and is stored as typed, and an empty URL is
        // accepted, so only a completely empty title is refused.
        fill(dialog, "txtSiteTitle", QStringLiteral("   "));
        fill(dialog, "txtSiteURL", QString());
        click(dialog, "cmdOK");
    });
    DispatchCommand(*f.app, C::NewSite);
    QVERIFY(stayedOpen);
    // Exactly one box means the second OK raised none. The box's text, caption and information
    // icon are all checked.
    QCOMPARE(f.prompts.boxes().size(), 1);
    const ScriptedPrompts::Box& box = f.prompts.boxes().first();
    QCOMPARE(box.text, QStringLiteral("Title must be supplied."));
    QCOMPARE(box.title, QStringLiteral("Quellmark v1.0"));
    QCOMPARE(box.icon, PromptIcon::Information);
    const QList<QStringList> stored = sourcesOf(f, QStringLiteral("0"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][1], QStringLiteral("   "));
    QCOMPARE(stored[0][2], QString());
}

// The edit dialog is opened on the single seeded source, so its title box starts with "Alpha".
void SourceCommandsTest::dialogControls() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"));
    f.start();
    whenModal([](QWidget* dialog) {
        auto* title = child<QLineEdit>(dialog, "txtSiteTitle");
        auto* url = child<QLineEdit>(dialog, "txtSiteURL");
        activate(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit Web Site Title / URL"));
        QCOMPARE(child<QLabel>(dialog, "Label1")->text(),
                 QStringLiteral("Current Web Site Title (Your Description)"));
        QVERIFY(!visible(dialog, "Label4"));
        // The caret stands at the end of the title; an empty URL shows both buttons.
        QVERIFY(title->hasFocus());
        // 5 is the length of "Alpha", meaning the caret was placed at the end of the title.
        QCOMPARE(title->cursorPosition(), 5);
        QVERIFY(visible(dialog, "cmdhttp") && visible(dialog, "cmdClear"));
        // Any text in the URL box hides both the prefix button and Clear.
        QTest::keyClicks(url, QStringLiteral("x"));
        QVERIFY(!visible(dialog, "cmdhttp") && !visible(dialog, "cmdClear"));
        url->clear();
        // After the box is emptied, only the prefix button returns; Clear stays hidden, unlike the
        // state the dialog opened in.
        QVERIFY(visible(dialog, "cmdhttp") && !visible(dialog, "cmdClear"));
        // The prefix button fills in the fixed prefix, hides itself and hands focus to the URL box
        // with the caret after the text.
        click(dialog, "cmdhttp");
        QCOMPARE(url->text(), QStringLiteral("http://www."));
        QVERIFY(!visible(dialog, "cmdhttp"));
        QTRY_VERIFY(url->hasFocus());
        QCOMPARE(url->cursorPosition(), url->text().size());
        // Tabbing into the URL box leaves the caret at its end, nothing selected.
        title->setFocus();
        QTest::keyClick(title, Qt::Key_Tab);
        QTRY_VERIFY(url->hasFocus());
        QVERIFY(!url->hasSelectedText());
        QCOMPARE(url->cursorPosition(), url->text().size());
        // QLineEdit truncates setText to its maximum length, so the 40 characters shrink to 35,
        // the title box's limit.
        title->setText(QString(40, QLatin1Char('t')));
        QCOMPARE(title->text().size(), 35);
        // Enter in the title box carries out OK.
        QTest::keyClick(title, Qt::Key_Return);
    });
    DispatchCommand(*f.app, C::EditSiteTitle);
    QVERIFY(!f.ws().SiteDialogCanceled);
    QCOMPARE(f.ws().DialogSiteTitle, QString(35, QLatin1Char('t')));
    QCOMPARE(f.ws().DialogSiteURL, QStringLiteral("http://www."));
}

// Renaming a source re-sorts the list and moves the selection to the first row; the selection does
// not follow the renamed source.
void SourceCommandsTest::retitleRebuildsListAndSelectsFirst() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QStringLiteral("http://a"));
    const QString bravo =
        f.addSource(QStringLiteral("0"), QStringLiteral("Bravo"), QStringLiteral("http://b"));
    f.addSource(QStringLiteral("0"), QStringLiteral("Charlie"));
    f.start();
    // Row 1 is "Bravo", so the dialog must open prefilled with Bravo's stored title and URL.
    f.w().URLList->setListIndex(1);
    QString shownTitle, shownURL;
    whenModal([&](QWidget* dialog) {
        shownTitle = child<QLineEdit>(dialog, "txtSiteTitle")->text();
        shownURL = child<QLineEdit>(dialog, "txtSiteURL")->text();
        fill(dialog, "txtSiteTitle", QStringLiteral("Zulu"));
        fill(dialog, "txtSiteURL", QStringLiteral("https://z"));
        click(dialog, "cmdOK");
    });
    DispatchCommand(*f.app, C::EditSiteTitle);
    QCOMPARE(shownTitle, QStringLiteral("Bravo"));
    QCOMPARE(shownURL, QStringLiteral("http://b"));
    // f.stored takes table, key column, key value and the column to read, and returns that one
    // stored value.
    QCOMPARE(f.stored("WebSites", "NodeKeyValue", bravo, "WebSiteTitle"), QStringLiteral("Zulu"));
    QCOMPARE(f.stored("WebSites", "NodeKeyValue", bravo, "WebSiteURL"), QStringLiteral("https://z"));
    QCOMPARE(rowsOf(*f.w().URLList), (QStringList{"Alpha", "Charlie", "Zulu"}));
    // The renamed source now sorts last, yet index 0 is selected and the current title is the
    // first row's.
    QCOMPARE(f.w().URLList->ListIndex(), 0);
    QCOMPARE(f.ws().CurrentSiteTitle, QStringLiteral("Alpha"));
}

void SourceCommandsTest::okKeepsLongStoredValuesWhole() {
    // Written by another tool: longer than the dialog lets the user type.
    const QString title = QStringLiteral("A title of fifty characters, stored elsewhere....");
    // Together with the title above, this URL far exceeds what the dialog lets a user type, so any
    // trimming of untouched values on OK would show.
    const QString url = QStringLiteral("http://example.org/?q=") + QString(40000, u'x');
    MainFixture f;
    f.createDatabase();
    const QString key = f.addSource(QStringLiteral("0"), title, url);
    f.start();
    // OK without touching anything must write both values back whole, not cut down to the box
    // limits.
    whenModal([](QWidget* dialog) { click(dialog, "cmdOK"); });
    DispatchCommand(*f.app, C::EditSiteTitle);
    QCOMPARE(f.stored("WebSites", "NodeKeyValue", key, "WebSiteTitle"), title);
    QCOMPARE(f.stored("WebSites", "NodeKeyValue", key, "WebSiteURL"), url);
    // The user still types no more than 35 characters into an ordinary title.
    whenModal([](QWidget* dialog) {
        fill(dialog, "txtSiteTitle", QString());
        QTest::keyClicks(child<QLineEdit>(dialog, "txtSiteTitle"), QString(60, u't'));
        click(dialog, "cmdOK");
    });
    // A source added after start appears only once the category button is clicked again and the
    // list reloads.
    f.addSource(QStringLiteral("0"), QStringLiteral("Short"));
    f.w().optCategory[0]->click();
    // Chooses whichever of the two rows is not the long one: if the long source sits at row 0, row
    // 1 is taken, otherwise row 0.
    f.w().URLList->setListIndex(f.w().Sources.rowOf(key) == 0 ? 1 : 0);
    // The key is captured after selecting, so the check below reads the row that was actually
    // edited.
    const QString shortKey = f.ws().CurrentSiteKey;
    DispatchCommand(*f.app, C::EditSiteTitle);
    // 60 typed characters arrive as 35, because typing is limited by the box while OK on untouched
    // text is not.
    QCOMPARE(f.stored("WebSites", "NodeKeyValue", shortKey, "WebSiteTitle"), QString(35, u't'));
    // Both ways of visiting hand over the whole URL.
    f.w().URLList->setListIndex(f.w().Sources.rowOf(key));
    // The Visit command and the Visit button each pass one URL to the recording opener, and both
    // must carry the full length.
    DispatchCommand(*f.app, C::Visit);
    f.w().cmdVisit->click();
    QCOMPARE(f.opener->urls, (QStringList{url, url}));
}

void SourceCommandsTest::refusedRetitleKeepsOldValues() {
    MainFixture f;
    f.createDatabase();
    const QString key = f.addSource(QStringLiteral("0"), QStringLiteral("Old"), QStringLiteral("http://old"));
    // The trigger aborts only an update that sets this exact title, so other updates to the row,
    // such as the later save, still go through.
    f.database->execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON WebSites "
                       "WHEN NEW.WebSiteTitle = 'New' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    f.start();
    answerSiteDialog(QStringLiteral("New"), QStringLiteral("http://new"));
    // The queued Ok dismisses the error box, whose text must be exactly the trigger's message.
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::EditSiteTitle);
    QCOMPARE(f.prompts.texts(), QStringList{"refused"});
    QCOMPARE(f.stored("WebSites", "NodeKeyValue", key, "WebSiteTitle"), QStringLiteral("Old"));
    QCOMPARE(f.stored("WebSites", "NodeKeyValue", key, "WebSiteURL"), QStringLiteral("http://old"));
    // The failed update leaves the stored values and the list as they were.
    QCOMPARE(rowsOf(*f.w().URLList), QStringList{"Old"});
    // The row is usable afterwards: the research information still saves.
    DispatchCommand(*f.app, C::SaveNow);
    QVERIFY(f.prompts.unexpected().isEmpty());
}

void SourceCommandsTest::deleteAsksAndRefusesSourcesWithNotes() {
    MainFixture f;
    f.createDatabase();
    const QString withNotes = f.addSource(QStringLiteral("0"), QStringLiteral("A with notes"));
    f.addNote(withNotes, QStringLiteral("N"));
    // Sorted by title, "A with notes" is row 0 and "B plain" is row 1.
    const QString plain = f.addSource(QStringLiteral("0"), QStringLiteral("B plain"), {}, rtfOf("b"));
    const QString only = f.addSource(QStringLiteral("4"), QStringLiteral("Only"), {}, rtfOf("only"));
    f.start();

    // No: nothing changes and the list has the focus.
    f.w().URLList->setListIndex(1);
    // Focus is put elsewhere first, so the later focus check proves that the command moved it to
    // the list.
    f.w().txtSiteDesc->setFocus();
    f.prompts.nextAnswer(PromptAnswer::No);
    DispatchCommand(*f.app, C::DeleteSite);
    QCOMPARE(f.prompts.boxes().last().text, QStringLiteral("Delete 'B plain' ... Are You Sure?"));
    QCOMPARE(f.prompts.boxes().last().icon, PromptIcon::Question);
    QCOMPARE(f.prompts.boxes().last().buttons, PromptButtons::YesNo);
    // Answering No returns focus to the list and keeps the row.
    QCOMPARE(f.w().focusWidget(), f.w().URLList);
    QCOMPARE(f.database->count("WebSites", "NodeKeyValue = ?", {plain}), 1);

    // Yes for a source with notes: refused only after the question.
    f.w().URLList->setListIndex(0);
    // Two answers are queued: Yes for the question and Ok for the refusal that follows. The notes
    // check happens only after the user confirms.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::DeleteSite);
    QCOMPARE(f.prompts.texts().last(),
             QStringLiteral("You have Notes stored for this Web Site.\r\rYou must delete "
                            "them before you can delete the Web Site."));
    QCOMPARE(f.database->count("WebSites", "NodeKeyValue = ?", {withNotes}), 1);
    QCOMPARE(f.w().URLList->ListCount(), 2);

    // The Delete key in the list: the only source of a category goes.
    f.w().optCategory[4]->click();
    f.prompts.nextAnswer(PromptAnswer::Yes);
    QTest::keyClick(f.w().URLList, Qt::Key_Delete);
    QCOMPARE(f.database->count("WebSites", "NodeKeyValue = ?", {only}), 0);
    QCOMPARE(f.w().URLList->ListCount(), 0);
    QCOMPARE(f.w().txtSiteDesc->Text(), QString());
    // Emptying the research box after the last source goes must leave neither flag set.
    QVERIFY(!f.ws().SiteChanged && !f.ws().IgnoreNextChange);
}

void SourceCommandsTest::deleteWithFailedNoteLookupDeletesNothing() {
    MainFixture f;
    f.createDatabase();
    const QString key = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    f.start();
    // Renaming the table after start makes the note lookup fail, while the rest of the database
    // stays readable.
    f.database->execute(QStringLiteral("ALTER TABLE Notes RENAME TO NotesElsewhere"));
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::DeleteSite);
    // Two boxes appear: the question, then the failure report. The source stays in both the table
    // and the list.
    QCOMPARE(f.prompts.boxes().size(), 2);
    QVERIFY(f.prompts.texts().last().endsWith(
        QStringLiteral(" ... Critical Failure while searching for web site notes.  Please notify Corvane!")));
    QCOMPARE(f.database->count("WebSites", "NodeKeyValue = ?", {key}), 1);
    QCOMPARE(rowsOf(*f.w().URLList), QStringList{"S"});
}

void SourceCommandsTest::cutHoldsSourcePasteStoresCopies() {
    MainFixture f;
    f.createDatabase();
    const QString withNotes = f.addSource(QStringLiteral("0"), QStringLiteral("Kept"),
                                          QStringLiteral("http://k"), rtfOf("research"));
    f.addNote(withNotes, QStringLiteral("N"));
    const QString moved =
        f.addSource(QStringLiteral("1"), QStringLiteral("Moved"), QStringLiteral("http://m"));
    f.start();

    // A source with notes is held, then refused deletion: it stays.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::CutSite);
    QCOMPARE(f.database->count("WebSites", "NodeKeyValue = ?", {withNotes}), 1);

    // Pasted twice into another category, named by the source category's caption now.
    f.w().optCategory[0]->setText(QStringLiteral("Renamed"));
    f.w().optCategory[3]->click();
    // One Yes is queued for each of the two pastes.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::PasteSite);
    DispatchCommand(*f.app, C::PasteSite);
    const ScriptedPrompts::Box question = f.prompts.boxes().last();
    QCOMPARE(question.text,
             QStringLiteral("You are about to paste ... Kept ... from Category ... Renamed ... Continue?"));
    // Unlike the delete question, the paste question carries no icon.
    QCOMPARE(question.icon, PromptIcon::None);
    QCOMPARE(question.buttons, PromptButtons::YesNo);
    const QList<QStringList> pasted = sourcesOf(f, QStringLiteral("3"));
    QCOMPARE(pasted.size(), 2);
    // Each paste creates a new key, different from the other copy and from the original.
    QVERIFY(pasted[0][0] != pasted[1][0] && pasted[0][0] != withNotes);
    // Each copy takes over the title, URL and research text (compared after trimming the
    // plain-text conversion), but none of the notes; the original keeps its note.
    for (const QStringList& row : pasted) {
        QCOMPARE(row.mid(1, 2), (QStringList{"Kept", "http://k"}));
        QCOMPARE(plainOf(row[3]).trimmed(), QStringLiteral("research"));
        QCOMPARE(f.database->count("Notes", "NodeKeyValue = ?", {row[0]}), 0);
    }
    QCOMPARE(f.database->count("Notes", "NodeKeyValue = ?", {withNotes}), 1);
    QCOMPARE(f.w().URLList->ListCount(), 2);
    // After a paste the list shows both copies and focus is in the research box.
    QCOMPARE(f.w().focusWidget(), f.w().txtSiteDesc);

    // No to the paste question adds nothing.
    f.prompts.nextAnswer(PromptAnswer::No);
    DispatchCommand(*f.app, C::PasteSite);
    QCOMPARE(sourcesOf(f, QStringLiteral("3")).size(), 2);

    // A move: cut without notes deletes the source; the paste lands in the current category.
    f.w().optCategory[1]->click();
    // A source without notes is deleted by the cut itself, so cutting and pasting moves it.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::CutSite);
    QCOMPARE(f.database->count("WebSites", "NodeKeyValue = ?", {moved}), 0);
    f.w().optCategory[5]->click();
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::PasteSite);
    QCOMPARE(f.prompts.boxes().last().text,
             QStringLiteral("You are about to paste ... Moved ... from Category ... One ... Continue?"));
    // value(0) yields an empty list when there are no rows, so a missing paste fails as a mismatch
    // rather than an out-of-range access.
    QCOMPARE(sourcesOf(f, QStringLiteral("5")).value(0).mid(1, 2), (QStringList{"Moved", "http://m"}));
    QCOMPARE(rowsOf(*f.w().URLList), QStringList{"Moved"});
    // The pasted source is the only row in category 5, and it is selected.
    QCOMPARE(f.w().URLList->ListIndex(), 0);
}

void SourceCommandsTest::cutOfAVanishedSourceDeletesNothing() {
    MainFixture f;
    f.createDatabase();
    const QString key = f.addSource(QStringLiteral("0"), QStringLiteral("Gone"));
    f.addSource(QStringLiteral("0"), QStringLiteral("Other"));
    f.start();
    // The row is deleted behind the application's back while it is still listed and selected.
    f.database->execute(QStringLiteral("DELETE FROM WebSites WHERE NodeKeyValue = ?"), {key});
    DispatchCommand(*f.app, C::CutSite);
    // The cut finds nothing to hold: it shows no question, holds no title and leaves the other
    // source alone.
    QVERIFY(f.prompts.boxes().isEmpty());
    QVERIFY(f.app->heldSource.Title.isEmpty());
    QCOMPARE(f.database->count("WebSites", "WebSiteTitle = 'Other'"), 1);
}

void SourceCommandsTest::failedPasteKeepsTheHeldSource() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Held"), QStringLiteral("http://h"));
    f.start();
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::CutSite);
    // Cutting a source without notes removes it from the table, so only the held copy remains.
    QCOMPARE(f.database->count("WebSites", "WebSiteTitle = 'Held'"), 0);

    // With this trigger every insert fails, so the paste cannot create its new row.
    f.database->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON WebSites "
                                       "BEGIN SELECT RAISE(ABORT, 'full'); END"));
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::PasteSite);
    // The failure is reported by this box, and the list stays empty.
    QCOMPARE(f.prompts.texts().last(), QStringLiteral("New Key generation failure!!"));
    QCOMPARE(f.w().URLList->ListCount(), 0);

    f.database->execute(QStringLiteral("DROP TRIGGER refuse"));
    f.prompts.nextAnswer(PromptAnswer::Yes);
    // Once the trigger is gone the same held source pastes, which shows that the failed paste did
    // not drop it. It lands in category "0", the one still shown.
    DispatchCommand(*f.app, C::PasteSite);
    QCOMPARE(f.database->count("WebSites", "WebSiteTitle = 'Held' AND Category = '0'"), 1);
    QCOMPARE(rowsOf(*f.w().URLList), QStringList{"Held"});
}

void SourceCommandsTest::pasteWithNothingHeld() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    f.addNote(site, QStringLiteral("N"));
    f.start();
    // A held note is no held source.
    f.w().lstNotes->setListIndex(0);
    // Copying a note fills heldNote, a separate slot that PasteSite does not treat as a held
    // source.
    DispatchCommand(*f.app, C::CopyNote);
    QCOMPARE(f.app->heldNote.Title, QStringLiteral("N"));
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::PasteSite);
    // The only box is this information message, and the category still has its single source.
    QCOMPARE(f.prompts.texts(), QStringList{"You must first Copy or Cut a web site before you can Paste."});
    QCOMPARE(f.prompts.boxes().first().icon, PromptIcon::Information);
    QCOMPARE(f.database->count("WebSites", "Category = '0'"), 1);
}

// Each source's last link check at a glance: a mark where it found something wrong, with the date
// and message as its tool tip; only a check of the address the source has now counts.
void SourceCommandsTest::linkCheckMarksInTheList() {
    MainFixture f;
    f.createDatabase();
    // Each seeded source's URL is built from its lower-cased title, so a check row is current only
    // if its URL follows the same pattern.
    auto source = [&f](const QString& category, const QString& title) {
        return f.addSource(category, title, QStringLiteral("http://%1/").arg(title.toLower()));
    };
    const QString dead = source(QStringLiteral("0"), QStringLiteral("Dead"));
    const QString moved = source(QStringLiteral("0"), QStringLiteral("Moved"));
    const QString unsure = source(QStringLiteral("0"), QStringLiteral("Unsure"));
    const QString looping = source(QStringLiteral("0"), QStringLiteral("Looping"));
    const QString alive = source(QStringLiteral("0"), QStringLiteral("Alive"));
    const QString stale = source(QStringLiteral("0"), QStringLiteral("Stale"));
    source(QStringLiteral("0"), QStringLiteral("Never"));
    const QString elsewhere = source(QStringLiteral("1"), QStringLiteral("Elsewhere"));
    // A table written before messages were kept: the status stands in for the message.
    f.database->execute(QStringLiteral(
        "CREATE TABLE LinkChecks (NodeKeyValue TEXT NOT NULL PRIMARY KEY, CheckedAt TEXT NOT NULL DEFAULT "
        "'', "
        "CheckedURL TEXT NOT NULL DEFAULT '', Outcome TEXT NOT NULL DEFAULT '', Status INTEGER NOT NULL "
        "DEFAULT 0, Error TEXT NOT NULL DEFAULT '', FinalURL TEXT NOT NULL DEFAULT '', MovedTo TEXT NOT NULL "
        "DEFAULT '')"));
    f.database->execute(
        QStringLiteral("INSERT INTO LinkChecks (NodeKeyValue, CheckedAt, CheckedURL, Outcome, "
                       "Status) VALUES (?, '2026-03-04T10:00:00Z', 'http://dead/', 'dead', 404)"),
        {dead});
    f.start();
    // The expected date is the UTC check time converted to local time, so the tool tips are
    // compared to the local calendar date.
    const QString date =
        QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC).toLocalTime().date().toString(Qt::ISODate);
    // "title: tool tip" of every row with a mark; a row without one has no tool tip either.
    auto marks = [&f] {
        QStringList out;
        for (int row = 0; row < f.w().URLList->count(); ++row) {
            const QListWidgetItem* item = f.w().URLList->item(row);
            if (!item->icon().isNull())
                out << item->text() + QStringLiteral(": ") + item->toolTip();
            else if (!item->toolTip().isEmpty())
                out << item->text() + QStringLiteral(" without a mark: ") + item->toolTip();
        }
        return out;
    };
    // Only the one checked row is marked; rows with no check at all get neither a mark nor a tool
    // tip.
    QCOMPARE(marks(), QStringList({"Dead: Dead when checked on " + date + ": HTTP 404"}));

    auto row = [](const QString& key, const QString& url, const QString& outcome, const QString& message) {
        linkchecks::Row r;
        r.key = key;
        r.url = url;
        r.outcome = outcome;
        r.message = message;
        r.checkedAt = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
        return r;
    };
    {
        Database file(f.database->path());
        // The braces end the Database object's lifetime before MarkSourceList reads the checks.
        linkchecks::Store(file,
                          {row(dead, "http://dead/", linkchecks::kDead, "Not Found"),
                           row(moved, "http://moved/", linkchecks::kMoved, "moved permanently to http://m2/"),
                           row(unsure, "http://unsure/", linkchecks::kUncertain, "HTTP 503 (asked twice)"),
                           row(looping, "http://looping/", linkchecks::kBadRedirect, "redirect loop"),
                           row(alive, "http://alive/", linkchecks::kAlive, "OK"),
                           row(stale, "http://stale-before/", linkchecks::kDead, "Not Found"),
                           row(elsewhere, "http://elsewhere/", linkchecks::kDead, "Not Found")});
    }
    // Storing checks does not change the list by itself; marks are reapplied by this call.
    MarkSourceList(*f.app);
    QCOMPARE(marks(),
             QStringList({"Dead: Dead when checked on " + date + ": Not Found",
                          "Looping: Bad redirect when checked on " + date + ": redirect loop",
                          "Moved: Moved when checked on " + date + ": moved permanently to http://m2/",
                          "Unsure: Uncertain when checked on " + date + ": HTTP 503 (asked twice)"}));

    // A later check takes a mark away; another category has marks of its own.
    {
        Database file(f.database->path());
        // Storing a newer alive result for the dead source replaces its check, and Forget removes
        // the moved source's check, so both marks go.
        linkchecks::Store(file, {row(dead, "http://dead/", linkchecks::kAlive, "OK")});
        linkchecks::Forget(file, moved);
    }
    MarkSourceList(*f.app);
    QCOMPARE(marks(),
             QStringList({"Looping: Bad redirect when checked on " + date + ": redirect loop",
                          "Unsure: Uncertain when checked on " + date + ": HTTP 503 (asked twice)"}));
    // Switching category applies that category's marks without a further MarkSourceList call.
    f.w().optCategory[1]->click();
    QCOMPARE(marks(), QStringList({"Elsewhere: Dead when checked on " + date + ": Not Found"}));
}

// QTEST_MAIN creates the application object and runs every slot in turn. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SourceCommandsTest)
#include "tst_sourcecommands.moc"
