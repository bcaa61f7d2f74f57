// Cataloguing notes through the real windows: the note title dialog, new,
// retitled and deleted notes, and moving notes between sources.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "editor/RichTextBox.h"
#include "store/Database.h"
#include "window/Window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {
using C = Command;

// Stored notes of a source: key, title, category, text; by title.
QList<QStringList> notesOf(MainFixture& f, const QString& siteKey) {
    // Opens the fixture's database file by its path, so the rows come straight from the Notes
    // table and not from what the windows show.
    Database file(f.database->path());
    // Titles are ordered without regard to case and then by key, so "alpha", "Bravo" and "Charlie"
    // come back in that order and equal titles keep a fixed order; each row holds key, title,
    // category and text at indexes 0 to 3.
    return file.Rows(QStringLiteral("Select NoteKeyValue, NoteTitle, Category, NoteInfo From Notes "
                                    "Where NodeKeyValue = ? Order By NoteTitle Collate NoCase, NoteKeyValue"),
                     {siteKey});
}

} // namespace

// Each slot builds its own MainFixture and database, so no test relies on rows or held notes left
// by another.
class NoteCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void newNoteIsStoredListedAndEditable();
    void newNoteWithoutSourceShowsNoDialog();
    void dialogEndings_data();
    void dialogEndings();
    void retitleRebuildsListAndSelectsFirst();
    void closeBoxOnRetitleWritesTheTitleUnchanged();
    void deleteAsksAndSelectsFirstRemaining();
    void copyPasteIntoTheSameSource();
    void cutAndPasteAcrossCategories();
    void pasteRefusals();
};

void NoteCommandsTest::newNoteIsStoredListedAndEditable() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    // These notes are added straight to the database, and the first title is lower case, so the
    // expected list order shows that sorting ignores case: "Bravo" must land between "alpha" and
    // "Charlie".
    f.database->addNote(QStringLiteral("K200001"), site, QStringLiteral("0"), QStringLiteral("alpha"));
    f.database->addNote(QStringLiteral("K200002"), site, QStringLiteral("0"), QStringLiteral("Charlie"));
    f.start();
    QString caption;
    // The handler is registered before the command is dispatched because the dialog opens during
    // DispatchCommand, and the checks below rely on the handler having filled it and pressed OK.
    whenModal([&caption](QWidget* dialog) {
        caption = dialog->windowTitle();
        fill(dialog, "txtNoteTitle", QStringLiteral("Bravo"));
        click(dialog, "cmdOK");
    });
    DispatchCommand(*f.app, C::NewNote);
    QCOMPARE(caption, QStringLiteral("Note Title"));
    QCOMPARE(rowsOf(*f.w().lstNotes), (QStringList{"alpha", "Bravo", "Charlie"}));
    // Index 1 is the new "Bravo" row, so the new note is selected at its sorted place and not at
    // the end.
    QCOMPARE(f.w().lstNotes->ListIndex(), 1);
    const QList<QStringList> stored = notesOf(f, site);
    QCOMPARE(stored.size(), 3);
    // notesOf sorts the same way, so the added note is row 1 there too.
    const QStringList& added = stored[1];
    // Title, the source's category "0" and empty text.
    QCOMPARE(added.mid(1, 3), (QStringList{"Bravo", "0", ""}));
    // The key's exact value isn't fixed, so only its form, K and six or seven digits, is checked
    // before it is matched against the current note key.
    QVERIFY(QRegularExpression(QStringLiteral("^K\\d{6,7}$")).match(added[0]).hasMatch());
    QCOMPARE(f.ws().CurrentNoteKey, added[0]);
    QVERIFY(!f.ws().EditingSite);
    // After creation, focus is in the note editor, ready for typing.
    QCOMPARE(f.w().focusWidget(), f.w().txtSiteDesc);
    QVERIFY(f.prompts.boxes().isEmpty());
}

void NoteCommandsTest::newNoteWithoutSourceShowsNoDialog() {
    MainFixture f;
    f.createDatabase();
    f.start();
    bool shown = false;
    // Any dialog that opens is recorded and closed so that the command can return and the check
    // below can fail cleanly.
    whenModal(
        [&shown](QWidget* dialog) {
            shown = true;
            dialog->close();
        },
        0);
    DispatchCommand(*f.app, C::NewNote);
    // Pending events are processed so that a dialog posted for later would still reach the handler
    // before the check.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
    QCOMPARE(f.database->count(QStringLiteral("Notes")), 0);
}

// Each row names how the dialog ends and the titles stored afterwards, in list order; Cancel and
// the close box leave only "Old", while OK stores the title in the box even when it is blank or
// cut short.
void NoteCommandsTest::dialogEndings_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("Cancel") << "cmdCancel" << QStringList{"Old"};
    QTest::newRow("close box") << "close" << QStringList{"Old"};
    // Three spaces sort before "Old" because a space sorts below any letter.
    QTest::newRow("blanks accepted") << "blanks" << QStringList{"   ", "Old"};
    // Forty characters are typed but thirty are stored, and because 'n' sorts before 'O' when case
    // is ignored, the long title comes first.
    QTest::newRow("limit of 30") << "long" << QStringList{QString(30, QLatin1Char('n')), "Old"};
}

void NoteCommandsTest::dialogEndings() {
    QFETCH(QString, ending);
    QFETCH(QStringList, titles);
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    f.addNote(site, QStringLiteral("Old"));
    f.start();
    bool escapeIgnored = false;
    whenModal([&](QWidget* dialog) {
        fill(dialog, "txtNoteTitle", QStringLiteral("Typed"));
        // Escape is pressed in every row, and the dialog must still be visible afterwards, so
        // Escape never ends it; only then is the row's ending applied.
        QTest::keyClick(dialog, Qt::Key_Escape);
        escapeIgnored = dialog->isVisible();
        if (ending == QLatin1String("close")) {
            dialog->close();
        } else if (ending == QLatin1String("cmdCancel")) {
            click(dialog, "cmdCancel");
        } else {
            // For the OK endings, the "Typed" text is replaced first.
            fill(dialog, "txtNoteTitle",
                 ending == QLatin1String("long") ? QString(40, QLatin1Char('n')) : "   ");
            click(dialog, "cmdOK");
        }
    });
    DispatchCommand(*f.app, C::NewNote);
    QVERIFY(escapeIgnored);
    // However the dialog ends, the window state records that a dialog has just closed.
    QVERIFY(f.ws().DialogJustClosed);
    QStringList stored;
    for (const QStringList& row : notesOf(f, site))
        stored << row[1];
    QCOMPARE(stored, titles);
    // The list shows exactly as many rows as were stored.
    QCOMPARE(f.w().lstNotes->ListCount(), titles.size());
}

void NoteCommandsTest::retitleRebuildsListAndSelectsFirst() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    f.addNote(site, QStringLiteral("Alpha"));
    const QString bravo = f.addNote(site, QStringLiteral("Bravo"));
    f.start();
    // Selects "Bravo", the second row.
    f.w().lstNotes->setListIndex(1);
    QString shown;
    bool emptyRefused = false;
    whenModal([&](QWidget* dialog) {
        // Read before the box is cleared, so the dialog must open holding the current title.
        shown = child<QLineEdit>(dialog, "txtNoteTitle")->text();
        fill(dialog, "txtNoteTitle", QString());
        // The prompts are scripted, so the answer to the empty-title refusal is queued before OK
        // is clicked.
        f.prompts.nextAnswer(PromptAnswer::Ok);
        click(dialog, "cmdOK");
        // After OK with an empty title, the dialog must stay open with focus back in the title
        // box.
        emptyRefused = dialog->isVisible() && dialog->focusWidget() == child<QWidget>(dialog, "txtNoteTitle");
        // "0 First" sorts before "Alpha" because the digit sorts below letters, so the retitled
        // note moves to row 0.
        fill(dialog, "txtNoteTitle", QStringLiteral("0 First"));
        click(dialog, "cmdOK");
    });
    DispatchCommand(*f.app, C::EditNoteTitle);
    QCOMPARE(shown, QStringLiteral("Bravo"));
    QVERIFY(emptyRefused);
    QCOMPARE(f.prompts.texts(), QStringList{"Title must be supplied."});
    QCOMPARE(f.stored("Notes", "NoteKeyValue", bravo, "NoteTitle"), QStringLiteral("0 First"));
    QCOMPARE(rowsOf(*f.w().lstNotes), (QStringList{"0 First", "Alpha"}));
    // Row 0 is selected after the rebuild, which here is the retitled note itself, as the current
    // key confirms.
    QCOMPARE(f.w().lstNotes->ListIndex(), 0);
    QCOMPARE(f.ws().CurrentNoteKey, bravo);

    // Cancel changes nothing.
    f.w().lstNotes->setListIndex(1);
    // The list is now "0 First", "Alpha", and row 1 ("Alpha") is retitled and then cancelled.
    whenModal([](QWidget* dialog) {
        fill(dialog, "txtNoteTitle", QStringLiteral("Ignored"));
        click(dialog, "cmdCancel");
    });
    DispatchCommand(*f.app, C::EditNoteTitle);
    QCOMPARE(f.database->count(QStringLiteral("Notes"), QStringLiteral("NoteTitle = 'Ignored'")), 0);
    // Cancel leaves the selection where it was, unlike OK, which selects row 0.
    QCOMPARE(f.w().lstNotes->ListIndex(), 1);
}

void NoteCommandsTest::closeBoxOnRetitleWritesTheTitleUnchanged() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    f.addNote(site, QStringLiteral("A"));
    const QString b = f.addNote(site, QStringLiteral("B"));
    f.start();
    // Selects "B".
    f.w().lstNotes->setListIndex(1);
    whenModal([](QWidget* dialog) {
        fill(dialog, "txtNoteTitle", QStringLiteral("Typed"));
        dialog->close();
    });
    DispatchCommand(*f.app, C::EditNoteTitle);
    // The typed text is dropped, and the stored title stays "B".
    QCOMPARE(f.stored("Notes", "NoteKeyValue", b, "NoteTitle"), QStringLiteral("B"));
    // The selection still moves to row 0 as it does after OK, so the close box takes the retitle
    // path with the old title, unlike Cancel in the test above.
    QCOMPARE(f.w().lstNotes->ListIndex(), 0);
}

void NoteCommandsTest::deleteAsksAndSelectsFirstRemaining() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    // Only "A" gets text, so the editor content shows which note is loaded after "B" is deleted.
    const QString a = f.addNote(site, QStringLiteral("A"), rtfOf(QStringLiteral("first")));
    const QString b = f.addNote(site, QStringLiteral("B"));
    f.start();
    f.w().lstNotes->setListIndex(1);

    // The first question is answered No.
    f.prompts.nextAnswer(PromptAnswer::No);
    DispatchCommand(*f.app, C::DeleteNote);
    const ScriptedPrompts::Box question = f.prompts.boxes().last();
    QCOMPARE(question.text, QStringLiteral("Delete 'B' ... Are You Sure?"));
    QCOMPARE(question.icon, PromptIcon::Question);
    QCOMPARE(question.buttons, PromptButtons::YesNo);
    // After No, focus returns to the note list and both notes remain.
    QCOMPARE(f.w().focusWidget(), f.w().lstNotes);
    QCOMPARE(notesOf(f, site).size(), 2);

    // Yes deletes "B", and "A", the first remaining note, becomes current with its text in the
    // editor.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::DeleteNote);
    QCOMPARE(f.database->count(QStringLiteral("Notes"), QStringLiteral("NoteKeyValue = ?"), {b}), 0);
    QCOMPARE(rowsOf(*f.w().lstNotes), QStringList{"A"});
    QCOMPARE(f.ws().CurrentNoteKey, a);
    QCOMPARE(f.w().txtSiteDesc->Text().trimmed(), QStringLiteral("first"));

    // The last note: an empty editor that belongs to no note.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::DeleteNote);
    QCOMPARE(f.database->count(QStringLiteral("Notes")), 0);
    QCOMPARE(f.w().lstNotes->ListCount(), 0);
    QCOMPARE(f.w().txtSiteDesc->Text(), QString());
    QVERIFY(!f.ws().EditingSite && !f.ws().NoteChanged);
    // Deleting a source's last note leaves the source's own row in WebSites.
    QCOMPARE(f.database->count(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue = ?"), {site}), 1);
}

void NoteCommandsTest::copyPasteIntoTheSameSource() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    const QString note = f.addNote(site, QStringLiteral("N"), rtfOf(QStringLiteral("words")));
    f.start();
    f.w().lstNotes->setListIndex(0);
    // Copying asks nothing, so the two Yes answers queued next go to the two pastes.
    DispatchCommand(*f.app, C::CopyNote);
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::PasteNote);
    // Two pastes into the same source give three rows.
    DispatchCommand(*f.app, C::PasteNote);
    const ScriptedPrompts::Box question = f.prompts.boxes().last();
    QCOMPARE(question.text,
             QStringLiteral("You are about to paste ... N ... from ... Zero./S ... Continue?"));
    // The paste question has no icon, unlike the delete question.
    QCOMPARE(question.icon, PromptIcon::None);
    const QList<QStringList> stored = notesOf(f, site);
    QCOMPARE(stored.size(), 3);
    QSet<QString> keys;
    // Every row is a full copy with the same title and text.
    for (const QStringList& row : stored) {
        keys.insert(row[0]);
        QCOMPARE(row[1], QStringLiteral("N"));
        QCOMPARE(plainOf(row[3]).trimmed(), QStringLiteral("words"));
    }
    // Three distinct keys, including the original, so each paste makes a new key.
    QCOMPARE(keys.size(), 3);
    QVERIFY(keys.contains(note));
    QCOMPARE(f.w().lstNotes->ListCount(), 3);
    // A pasted copy becomes current instead of the original, and focus goes to the editor.
    QVERIFY(f.ws().CurrentNoteKey != note);
    QCOMPARE(f.w().focusWidget(), f.w().txtSiteDesc);

    // A No to the paste question leaves the count at three.
    f.prompts.nextAnswer(PromptAnswer::No);
    DispatchCommand(*f.app, C::PasteNote);
    QCOMPARE(notesOf(f, site).size(), 3);
}

void NoteCommandsTest::cutAndPasteAcrossCategories() {
    MainFixture f;
    f.createDatabase();
    const QString from = f.addSource(QStringLiteral("0"), QStringLiteral("From"));
    const QString note = f.addNote(from, QStringLiteral("Moving"), rtfOf(QStringLiteral("text")));
    // The target source is in category "1", apart from the note's own category.
    const QString to = f.addSource(QStringLiteral("1"), QStringLiteral("To"));
    f.start();
    f.w().lstNotes->setListIndex(0);

    // No keeps the note in its source, still held.
    f.prompts.nextAnswer(PromptAnswer::No);
    // No keeps the row in the database, yet the note is already held for pasting.
    DispatchCommand(*f.app, C::CutNote);
    QCOMPARE(f.database->count(QStringLiteral("Notes"), QStringLiteral("NoteKeyValue = ?"), {note}), 1);
    QCOMPARE(f.app->heldNote.Title, QStringLiteral("Moving"));

    f.w().lstNotes->setListIndex(0);
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::CutNote);
    // Yes removes the row.
    QCOMPARE(f.database->count(QStringLiteral("Notes"), QStringLiteral("NoteKeyValue = ?"), {note}), 0);

    // Category 0's button is renamed after the cut, and the question below shows "Renamed", so the
    // label is read at paste time.
    f.w().optCategory[0]->setText(QStringLiteral("Renamed"));
    // Clicking category 1 lists source "To", which becomes the paste target.
    f.w().optCategory[1]->click();
    f.prompts.nextAnswer(PromptAnswer::Yes);
    DispatchCommand(*f.app, C::PasteNote);
    QCOMPARE(f.prompts.boxes().last().text,
             QStringLiteral("You are about to paste ... Moving ... from ... Renamed/From ... Continue?"));
    const QList<QStringList> moved = notesOf(f, to);
    QCOMPARE(moved.size(), 1);
    // The moved note takes the target's category "1".
    QCOMPARE(moved[0].mid(1, 2), (QStringList{"Moving", "1"}));
    QCOMPARE(plainOf(moved[0][3]).trimmed(), QStringLiteral("text"));
    QCOMPARE(rowsOf(*f.w().lstNotes), QStringList{"Moving"});
    // The moved note is the only row left, so the cut left no copy behind.
    QCOMPARE(f.database->count(QStringLiteral("Notes")), 1);
}

void NoteCommandsTest::pasteRefusals() {
    MainFixture f;
    f.createDatabase();
    const QString site = f.addSource(QStringLiteral("0"), QStringLiteral("S"));
    f.addNote(site, QStringLiteral("N"));
    f.start();
    // Nothing held yet; a held source is no held note.
    DispatchCommand(*f.app, C::CopySite);
    QCOMPARE(f.app->heldSource.Title, QStringLiteral("S"));
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::PasteNote);
    // No source listed: refused although a note is held.
    f.w().lstNotes->setListIndex(0);
    DispatchCommand(*f.app, C::CopyNote);
    // The category 6 list shows no source, so the second paste is refused even though a note is
    // now held.
    f.w().optCategory[6]->click();
    f.prompts.nextAnswer(PromptAnswer::Ok);
    DispatchCommand(*f.app, C::PasteNote);
    // Both refusals appear in order, one per paste.
    QCOMPARE(f.prompts.texts(), (QStringList{"You must first Copy or Cut a note before you can Paste.",
                                             "You must have a Source entry before you can Paste a Note."}));
    // Each box uses the information icon and the same application title.
    for (const ScriptedPrompts::Box& box : f.prompts.boxes()) {
        QCOMPARE(box.icon, PromptIcon::Information);
        QCOMPARE(box.title, QStringLiteral("Quellmark v1.0"));
    }
    // Both refused pastes leave the single note untouched.
    QCOMPARE(f.database->count(QStringLiteral("Notes")), 1);
}

QTEST_MAIN(NoteCommandsTest)
#include "tst_notecommands.moc"
