// Search-results mode through the main window: the search command enters it, the lists show only
// hits with the first match selected, and returning restores the window.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "editor/RichTextBox.h"
#include "search/Search.h"
#include "window/CommandBar.h"
#include "window/ImageButton.h"
#include "window/ListBox.h"
#include "window/Window.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

namespace {

QColor textColor(const QRadioButton* button) {
    return button->palette().color(QPalette::WindowText);
}

QColor backColor(const QWidget* list) {
    return list->palette().color(QPalette::Base);
}

const QColor kCyan(0, 255, 255);

struct Catalog {
    MainFixture f;
    QString twoHit, twoOther, fiveSite, fiveNote, fiveNoteOther, zeroSite;

    // With many, a source of category 8 with thousands of matching notes: so many hit rows that
    // the search leaves them to be written once the results are shown.
    explicit Catalog(bool many = false) {
        f.createDatabase();
        if (many) {
            const QString site = f.addSource("8", "Eight site", {}, rtfOf("nothing"));
            f.database->execute(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2099)"
                " INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo)"
                " SELECT printf('K5%05d', i), ?, '8', 'Filler', ? FROM n",
                {site, rtfOf("okapi")});
        }
        zeroSite = f.addSource("0", "Zero site", {}, rtfOf("nothing here"));
        twoHit = f.addSource("2", "Two hit", {}, rtfOf("a wild Okapi appears"));
        twoOther = f.addSource("2", "Two other", {}, rtfOf("a zebra"));
        fiveSite = f.addSource("5", "Five site", {}, rtfOf("no match in the text"));
        // Notes carry their source's category.
        fiveNote = "K400001";
        fiveNoteOther = "K400002";
        f.database->addNote(fiveNote, fiveSite, "5", "Matching note", rtfOf("the okapi note"));
        f.database->addNote(fiveNoteOther, fiveSite, "5", "Other note", rtfOf("unrelated"));
        f.start();
    }

    // The search command with the dialog answered by typing text and pressing Find (and Cancel
    // when the search finds nothing).
    void search(const QString& text) {
        whenModal([text](QWidget* dialog) {
            fill(dialog, "Text1", text);
            click(dialog, "cmdFind");
            if (dialog->isVisible())
                click(dialog, "Command3");
        });
        DispatchCommand(*f.app, Command::Search);
    }

    bool modeSignsOn() {
        frmMain& w = f.w();
        return w.searchResultsMode() && w.menuEntry("mFileRestoreNotes")->isVisible() &&
               w.commands->image(Command::Search)->toolTip() == "Return From Search Results" &&
               backColor(w.URLList) == kCyan && backColor(w.lstNotes) == kCyan;
    }
    bool modeSignsOff() {
        frmMain& w = f.w();
        return !w.searchResultsMode() && !w.menuEntry("mFileRestoreNotes")->isVisible() &&
               w.commands->image(Command::Search)->toolTip() == "Text Search" &&
               backColor(w.URLList) != kCyan && backColor(w.lstNotes) != kCyan;
    }
};

} // namespace

class TestResultsMode : public QObject {
    Q_OBJECT

private slots:
    void searchEntersModeAndReturnRestores_data() {
        QTest::addColumn<bool>("byMenuEntry");
        QTest::addColumn<bool>("many");
        QTest::newRow("return by the menu entry") << true << false;
        QTest::newRow("return by the search command") << false << false;
        QTest::newRow("hit rows written once shown") << false << true;
    }

    void searchEntersModeAndReturnRestores() {
        QFETCH(bool, byMenuEntry);
        QFETCH(bool, many);
        Catalog c(many);
        frmMain& w = c.f.w();
        QVERIFY(c.modeSignsOff());
        c.search("okapi");
        // Until the window has painted the results, the hit rows are answered from the search.
        QCOMPARE(c.f.app->db.HasPendingSearchHits(), many);

        // Hits in categories 2 and 5: the lower is selected, only hits listed, first match selected.
        QVERIFY(c.modeSignsOn());
        QVERIFY(!c.f.ws().SearchCanceled);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(textColor(w.optCategory[std::size_t(i)]) == kCyan, i == 2 || i == 5 || (many && i == 8));
        QVERIFY(w.optCategory[2]->isChecked());
        QCOMPARE(c.f.ws().CurrentCategory, "2");
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Two hit"});
        QCOMPARE(w.txtSiteDesc->SelText(), "Okapi");

        // A source listed for its note alone: nothing highlighted, only the matching note.
        w.optCategory[5]->click();
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Five site"});
        QCOMPARE(w.txtSiteDesc->SelText(), "");
        QCOMPARE(rowsOf(*w.lstNotes), QStringList{"Matching note"});
        w.optCategory[0]->click();
        QCOMPARE(w.URLList->ListCount(), 0);
        QCOMPARE(c.f.app->db.HasPendingSearchHits(), many);
        QTRY_VERIFY(!c.f.app->db.HasPendingSearchHits());
        w.optCategory[5]->click();
        QCOMPARE(rowsOf(*w.lstNotes), QStringList{"Matching note"});

        if (byMenuEntry)
            w.menuEntry("mFileRestoreNotes")->trigger();
        else
            DispatchCommand(*c.f.app, Command::Search);
        QVERIFY(c.modeSignsOff());
        QVERIFY(w.menuEntry("mFileSearch")->isVisible());
        for (QRadioButton* button : w.optCategory)
            QCOMPARE(textColor(button), QColor(0, 0, 0));
        QVERIFY(w.optCategory[0]->isChecked());
        QCOMPARE(c.f.ws().CurrentCategory, "0");
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Zero site"});
        QCOMPARE(c.f.ws().SearchText, "");
        // The hits stay in the file for nobody to list.
        QCOMPARE(c.f.database->count("SearchNotes"), many ? 2102 : 2);
        w.optCategory[2]->click();
        QCOMPARE(rowsOf(*w.URLList), (QStringList{"Two hit", "Two other"}));
        QVERIFY(c.f.prompts.boxes().isEmpty());
    }

    // The window closed before it painted the results: the hit rows are written on the way out.
    void hitsLeftPendingAreWrittenAtExit() {
        Catalog c(true);
        c.search("okapi");
        QVERIFY(c.f.app->db.HasPendingSearchHits());
        QVERIFY(frmMain_Unload(*c.f.app));
        QVERIFY(!c.f.app->db.HasPendingSearchHits());
        QCOMPARE(c.f.database->count("SearchNotes"), 2102);
        QVERIFY(c.f.prompts.boxes().isEmpty());
    }

    // A source or a note made while the mode is on has no hit row: it is listed at once, and
    // missing from the next fill of its list until the mode is left.
    void rowsMadeInTheModeLastUntilTheNextFill() {
        Catalog c;
        frmMain& w = c.f.w();
        c.search("okapi");
        QGuiApplication::clipboard()->clear();
        whenModal([](QWidget* dialog) {
            fill(dialog, "txtSiteTitle", "New site");
            fill(dialog, "txtSiteURL", "http://new.example/");
            click(dialog, "cmdOK");
        });
        DispatchCommand(*c.f.app, Command::NewSite);
        QCOMPARE(rowsOf(*w.URLList), (QStringList{"New site", "Two hit"}));

        // The hit source copied and pasted into category 5: the pasted row is no hit row.
        w.optCategory[5]->click();
        w.optCategory[2]->click();
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Two hit"});
        DispatchCommand(*c.f.app, Command::CopySite);
        w.optCategory[5]->click();
        c.f.prompts.nextAnswer(PromptAnswer::Yes);
        DispatchCommand(*c.f.app, Command::PasteSite);
        QCOMPARE(rowsOf(*w.URLList), (QStringList{"Five site", "Two hit"}));

        // A new note of the note-only hit source.
        w.optCategory[2]->click();
        w.optCategory[5]->click();
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Five site"});
        whenModal([](QWidget* dialog) {
            fill(dialog, "txtNoteTitle", "New note");
            click(dialog, "cmdOK");
        });
        DispatchCommand(*c.f.app, Command::NewNote);
        QCOMPARE(rowsOf(*w.lstNotes), (QStringList{"Matching note", "New note"}));
        w.optCategory[5]->click();
        QCOMPARE(rowsOf(*w.lstNotes), QStringList{"Matching note"});

        // Out of the mode every row is back.
        ReturnFromSearchResults(*c.f.app);
        w.optCategory[5]->click();
        QCOMPARE(rowsOf(*w.URLList), (QStringList{"Five site", "Two hit"}));
        QVERIFY(c.f.prompts.boxes().size() == 1);
    }

    // The search command saves the text being typed first, so the search finds what is on screen.
    void searchFindsTheTextBeingTyped() {
        Catalog c;
        frmMain& w = c.f.w();
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Zero site"});
        c.f.typeInEditor(" quagga");
        c.search("quagga");
        QVERIFY(c.modeSignsOn());
        QVERIFY(w.optCategory[0]->isChecked());
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Zero site"});
        QCOMPARE(w.txtSiteDesc->SelText(), "quagga");
        QVERIFY(c.f.prompts.boxes().isEmpty());
    }

    // A list filled in the mode reads which sources have hits once; when that read fails, its
    // message shows once and the list is empty.
    void hitsThatCannotBeReadLeaveTheListEmpty() {
        Catalog c;
        frmMain& w = c.f.w();
        c.search("okapi");
        c.f.database->execute("DROP TABLE SearchNotes");
        c.f.prompts.nextAnswer(PromptAnswer::Ok);
        w.optCategory[5]->click();
        QCOMPARE(w.URLList->ListCount(), 0);
        QCOMPARE(c.f.prompts.texts(), QStringList{"no such table: SearchNotes ... Critical Failure while "
                                                  "checking search notes.  Please notify Corvane!"});
    }

    // Hits in category 0 alone: the search lists that category once, as it enters the mode, and
    // shows its first hit.
    void hitsInTheFirstCategoryAreListedOnce() {
        Catalog c;
        frmMain& w = c.f.w();
        int loads = 0;
        QObject::connect(w.lblActualURL, &QLineEdit::textChanged,
                         [&loads](const QString& text) { loads += text == "** Loading Sources"; });
        c.search("nothing");
        QVERIFY(c.modeSignsOn());
        QVERIFY(w.optCategory[0]->isChecked());
        QCOMPARE(rowsOf(*w.URLList), QStringList{"Zero site"});
        QCOMPARE(w.txtSiteDesc->SelText(), "nothing");
        QCOMPARE(loads, 1);
        QVERIFY(c.f.prompts.boxes().isEmpty());
    }

    void searchWithoutHitsChangesNothing() {
        Catalog c;
        frmMain& w = c.f.w();
        w.optCategory[2]->click();
        c.search("gnu");
        QVERIFY(c.f.ws().SearchCanceled);
        QVERIFY(c.modeSignsOff());
        QVERIFY(w.optCategory[2]->isChecked());
        QCOMPARE(rowsOf(*w.URLList), (QStringList{"Two hit", "Two other"}));
        for (QRadioButton* button : w.optCategory)
            QVERIFY(textColor(button) != kCyan);
    }
};

QTEST_MAIN(TestResultsMode)
#include "tst_resultsmode.moc"
