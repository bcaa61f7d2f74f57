// The search dialog, shown modally as the program shows it.

#include "search/frmSearch.h"
#include "store/Database.h"
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDatabase.h"
#include "window/App.h"
#include "window/Settings.h"
#include "window/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>

namespace {

// Wraps a body in a one-font RTF document, the stored form of every text the search reads, so the
// words sit after the font table.
QString rtf(const QString& body) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ") + body +
           QStringLiteral("\\par\n}");
}

// The members are built in declaration order, so db must come first: settings takes its file path
// from db, and app takes prompts and settings.
struct Fixture {
    TempDatabase db;
    ScriptedPrompts prompts;
    Settings settings{db.filePath(QStringLiteral("settings.ini"))};
    App app{prompts, settings, DeriveSearchText};
    // Stays empty until the dialog's callback receives hits, so tests can tell whether a search
    // handed anything over.
    std::optional<SearchHits> handedOver;

    Fixture() {
        // Searching for "fox" with whole word only, any case, matches sources 2 and 5 and the note
        // in 7; "none here" never matches.
        db.addSite("K200001", "2", "Two", {}, rtf("The Fox"));
        db.addSite("K200002", "5", "Five", {}, rtf("fox trot"));
        db.addSite("K200003", "7", "Seven", {}, rtf("none here"));
        db.addNote("K300001", "K200003", "7", "Note", rtf("a FOX"));
        // A leftover hit row from an earlier search: the tests expect the hit table to hold only
        // the new search's rows, or none when nothing is found.
        db.addHit("WebSite", "K299999", "1");
        // Opened after the rows are added, so the program sees them from the start.
        app.db.OpenResearchDatabase(db.path());
    }

    // Shows the dialog modally; action runs inside it.
    int run(std::function<void(QWidget*)> action) {
        frmSearch dialog(app, nullptr, [this](const SearchHits& hits) { handedOver = hits; });
        // Registered before exec, because exec blocks until the dialog closes; registered
        // afterwards, the action would never run.
        whenModal(std::move(action));
        return dialog.exec();
    }
};

QString statusOf(QWidget* dialog) {
    return child<QLabel>(dialog, "lblStatus")->text();
}

} // namespace

class TestFrmSearch : public QObject {
    Q_OBJECT

private slots:
    void layoutAndOpening() {
        Fixture f;
        // Cleared here so that the check below shows that building the dialog sets it again.
        f.app.ws.SearchCanceled = false;
        frmSearch dialog(f.app, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Text Search"));
        QCOMPARE(dialog.size(), QSize(twipsToPixelsX(4335), twipsToPixelsY(1350)));
        QVERIFY(dialog.font().bold());
        // Each rect is in twips as x, y, width, height and is compared after conversion to pixels.
        const struct {
            const char* name;
            QRect twips;
            QString text;
        } controls[] = {
            {"Label1", {90, 30, 750, 255}, "Fi&nd:"},
            {"Text1", {510, 30, 2445, 285}, ""},
            {"cmdFind", {3200, 30, 1020, 280}, "Find"},
            {"lblStatus", {180, 390, 4035, 225}, ""},
            {"chkCase", {510, 690, 1380, 255}, "Check Case"},
            {"chkwhole", {510, 990, 2325, 285}, "Find Whole Word Only"},
            {"Command3", {3180, 990, 1020, 280}, "Cancel"},
        };
        for (const auto& c : controls) {
            QWidget* w = child<QWidget>(&dialog, c.name);
            QVERIFY2(w, c.name);
            QCOMPARE(w->geometry(), twipsRect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height()));
            QVERIFY(!w->font().bold());
            // Read through the "text" property so labels, line edits, buttons and check boxes are
            // compared the same way.
            QString text = w->property("text").toString();
            QCOMPARE(text, c.text);
        }
        QCOMPARE(dialog.lblStatus->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(dialog.lblStatus->palette().color(QPalette::WindowText), QColor(128, 0, 0));
        QCOMPARE(dialog.lblStatus->font().pointSizeF(), 9.75);
        QVERIFY(dialog.cmdFind->isDefault());
        QVERIFY(!dialog.chkCase->isChecked());
        QVERIFY(!dialog.chkwhole->isChecked());
        QVERIFY(f.app.ws.SearchCanceled);

        // Find follows the text: blanks count, the empty text does not.
        QVERIFY(!dialog.cmdFind->isEnabled());
        dialog.Text1->setText(QStringLiteral("  "));
        QVERIFY(dialog.cmdFind->isEnabled());
        dialog.Text1->setText(QString());
        QVERIFY(!dialog.cmdFind->isEnabled());
    }

    // A search with hits writes them, hands them over and closes the dialog by itself.
    void hitsCloseTheDialog() {
        Fixture f;
        const int result = f.run([](QWidget* dialog) {
            fill(dialog, "Text1", QStringLiteral("fox"));
            setChecked(dialog, "chkwhole", true);
            click(dialog, "cmdFind");
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const WorkingState& ws = f.app.ws;
        QVERIFY(!ws.SearchCanceled);
        QVERIFY(ws.DialogJustClosed);
        QCOMPARE(ws.SearchText, QStringLiteral("fox"));
        // 2 is whole word only; with match case also checked the value is 6 (see
        // notFoundStaysOpen), so match case adds 4.
        QCOMPARE(ws.SearchFindOptions, 2);
        // 16776960 as the window system writes colours, blue-green-red.
        QCOMPARE(ws.HitColor.blue() << 16 | ws.HitColor.green() << 8 | ws.HitColor.red(), 16776960);
        QVERIFY(f.handedOver);
        // Two source rows plus the note row; the leftover row is gone.
        QCOMPARE(f.handedOver->rows, 3);
        for (int c = 0; c < 9; ++c)
            QCOMPARE(f.handedOver->categories[std::size_t(c)], c == 2 || c == 5 || c == 7);
        QCOMPARE(f.db.count("SearchNotes"), 3);
        // A note hit carries both the note's key and its source's key.
        QCOMPARE(f.db.count("SearchNotes", "NoteKeyValue = 'K300001' AND NodeKeyValue = 'K200003'"), 1);
        QVERIFY(f.prompts.boxes().isEmpty());
    }

    // Nothing found: the dialog stays open and says so, the hit table is empty, the search's values
    // are kept; a second Find starts over; Cancel or the close box leave SearchCanceled set.
    void notFoundStaysOpen_data() {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    void notFoundStaysOpen() {
        QFETCH(bool, byCloseBox);
        Fixture f;
        QStringList seen;
        const int result = f.run([&](QWidget* dialog) {
            // Match case with whole word: "FOx" occurs in no text exactly, so nothing is found and
            // the options become 4 + 2 = 6.
            fill(dialog, "Text1", QStringLiteral("FOx"));
            setChecked(dialog, "chkCase", true);
            setChecked(dialog, "chkwhole", true);
            click(dialog, "cmdFind");
            seen << statusOf(dialog);
            QCOMPARE(f.app.ws.SearchFindOptions, 6);
            // The old hit row is already deleted, even though this search found nothing.
            QCOMPARE(f.db.count("SearchNotes"), 0);
            // The blanks are kept: SearchText is later compared as " okapi ", blanks included.
            fill(dialog, "Text1", QStringLiteral(" okapi "));
            setChecked(dialog, "chkCase", false);
            click(dialog, "cmdFind");
            seen << statusOf(dialog);
            QVERIFY(dialog->isVisible());
            if (byCloseBox)
                dialog->close();
            else
                click(dialog, "Command3");
        });
        // Both ways of closing reject the dialog; only a search with hits accepts it.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(seen, (QStringList{"Search Text Not Found", "Search Text Not Found"}));
        QVERIFY(f.app.ws.SearchCanceled);
        QVERIFY(f.app.ws.DialogJustClosed);
        QCOMPARE(f.app.ws.SearchText, QStringLiteral(" okapi "));
        QCOMPARE(f.app.ws.SearchFindOptions, 2);
        QVERIFY(!f.handedOver);
        QCOMPARE(f.db.count("SearchNotes"), 0);
    }

    // Without all sources nothing is searched: the message, an empty status line, the dialog open.
    void failingQueryKeepsTheDialog() {
        Fixture f;
        // Closing the database makes the query of all sources fail, which raises one critical
        // message; nextAnswer supplies the answer to that box.
        f.app.db.CloseDatabase();
        f.prompts.nextAnswer(PromptAnswer::Ok);
        QString status = QStringLiteral("unset");
        f.run([&](QWidget* dialog) {
            fill(dialog, "Text1", QStringLiteral("fox"));
            click(dialog, "cmdFind");
            status = statusOf(dialog);
            QVERIFY(dialog->isVisible());
            click(dialog, "Command3");
        });
        // The status was cleared to empty, not left as the "unset" placeholder.
        QCOMPARE(status, QString());
        QCOMPARE(f.prompts.boxes().size(), 1);
        QVERIFY(f.prompts.texts().first().endsWith(
            " ... Critical Failure while searching for web site titles.  Please notify Corvane!"));
        // The box's title is checked separately from its text.
        QCOMPARE(f.prompts.boxes().first().title, QStringLiteral("Quellmark v1.0"));
        QVERIFY(f.app.ws.SearchCanceled);
    }
};

QTEST_MAIN(TestFrmSearch)
#include "tst_frmsearch.moc"
