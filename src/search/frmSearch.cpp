/*
 * Builds a fixed-size modal dialog laid out in twips. Its Find button is enabled only while the
 * text box holds something. Clicking Find writes the text, options and hit colour into the app's
 * shared WorkingState, then runs SearchAllTexts with callbacks that show progress in the status
 * label. With hits, it hands them to the optional callback and accepts; with none, it reports that
 * and stays open. SearchCanceled starts true and is cleared only before that accept, so Cancel and
 * the close button both leave it set. done() marks DialogJustClosed on every way out.
 */
#include "search/frmSearch.h"

#include "window/App.h"
#include "window/Twips.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// 16776960: cyan as the window system writes it, blue-green-red.
const QColor kHitColor = QColor(0, 255, 255);
// How long preparing may take before the status line counts the rows.
constexpr qint64 kQuietMs = 500;

// The style hint lets font matching fall back to some sans serif family where the named one is not
// installed.
QFont sansSerif(double points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

frmSearch::frmSearch(App& app, QWidget* owner, EnterResultsMode enterResultsMode)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_app(app), m_enterResultsMode(std::move(enterResultsMode)) {
    setObjectName(QStringLiteral("frmSearch"));
    setModal(true);
    if (owner)
        setWindowIcon(owner->windowIcon());
    setWindowTitle(QStringLiteral("Text Search"));
    setFont(sansSerif(8.25, true));
    // The window is fixed in size and also carries the fixed-size hint, so the twip layout below
    // never has to stretch.
    setFixedSize(twipsToPixelsX(4335), twipsToPixelsY(1350));

    const QFont plain = sansSerif(8.25, false);
    // Arguments are left, top, width and height in twips. The plain font set here overrides the
    // bold one the dialog gave itself, so only the dialog's own title font stays bold.
    auto place = [&plain](QWidget* w, const char* name, int l, int t, int wd, int h) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(twipsRect(l, t, wd, h));
        w->setFont(plain);
    };
    Label1 = new QLabel(QStringLiteral("Fi&nd:"), this);
    place(Label1, "Label1", 90, 30, 750, 255);
    Text1 = new QLineEdit(this);
    place(Text1, "Text1", 510, 30, 2445, 285);
    Text1->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
    // With the buddy set, the mnemonic in "Fi&nd:" moves focus into the text box.
    Label1->setBuddy(Text1);
    cmdFind = new QPushButton(QStringLiteral("Find"), this);
    place(cmdFind, "cmdFind", 3200, 30, 1020, 280);
    // As the default button, Find is triggered by Enter in the text box.
    cmdFind->setDefault(true);
    lblStatus = new QLabel(this);
    // Plain text, so a status line carrying the user's search text is never read as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    place(lblStatus, "lblStatus", 180, 390, 4035, 225);
    lblStatus->setFont(sansSerif(9.75, false));
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette status = lblStatus->palette();
    status.setColor(QPalette::WindowText, QColor(128, 0, 0)); // 128: dark red
    lblStatus->setPalette(status);
    chkCase = new QCheckBox(QStringLiteral("Check Case"), this);
    place(chkCase, "chkCase", 510, 690, 1380, 255);
    chkwhole = new QCheckBox(QStringLiteral("Find Whole Word Only"), this);
    place(chkwhole, "chkwhole", 510, 990, 2325, 285);
    Command3 = new QPushButton(QStringLiteral("Cancel"), this);
    place(Command3, "Command3", 3180, 990, 1020, 280);
    // Without this, Cancel would become the Enter target whenever it had focus.
    Command3->setAutoDefault(false);

    setTabOrder(Text1, cmdFind);
    setTabOrder(cmdFind, chkCase);
    setTabOrder(chkCase, chkwhole);
    setTabOrder(chkwhole, Command3);

    // Disabled because the text box starts empty; the textChanged handler below enables it.
    cmdFind->setEnabled(false);
    // Set from the start, so every close except a successful find leaves the search marked
    // canceled.
    m_app.ws.SearchCanceled = true;

    // Blanks are a text like any other.
    connect(Text1, &QLineEdit::textChanged, this,
            [this](const QString& text) { cmdFind->setEnabled(!text.isEmpty()); });
    connect(cmdFind, &QPushButton::clicked, this, &frmSearch::cmdFind_Click);
    connect(Command3, &QPushButton::clicked, this, &frmSearch::Command3_Click);
}

frmSearch::~frmSearch() = default;

void frmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    Text1->setFocus();
}

void frmSearch::done(int result) {
    // Set for accept, reject and the close button alike. frmMain_Activate skips its layout pass
    // when it sees this flag.
    m_app.ws.DialogJustClosed = true;
    QDialog::done(result);
}

void frmSearch::showStatus(const QString& text) {
    lblStatus->setText(text);
    // An immediate repaint, because the search runs on this thread and the event loop does not get
    // a chance to paint.
    lblStatus->repaint();
}

void frmSearch::Command3_Click() {
    m_app.ws.SearchCanceled = true;
    reject();
}

void frmSearch::cmdFind_Click() {
    // Enter reaches the default button even while it is disabled.
    if (!cmdFind->isEnabled())
        return;
    WorkingState& ws = m_app.ws;
    ws.HitColor = kHitColor;
    ws.SearchText = Text1->text();
    // Case adds 4 and whole word adds 2, so both checked gives 6 and neither gives 0.
    ws.SearchFindOptions = (chkCase->isChecked() ? 4 : 0) + (chkwhole->isChecked() ? 2 : 0);

    QElapsedTimer preparing;
    QString status;
    SearchReport report;
    // Each new phase restarts the quiet timer and keeps its text, so progress lines can be
    // prefixed with it.
    report.status = [this, &preparing, &status](const QString& text) {
        preparing.start();
        status = text;
        showStatus(text);
    };
    // A first search over a large file derives every text once, and a search with many rows to
    // confirm reads their texts: the status line counts the rows then, and the window paints.
    report.progress = [this, &preparing, &status](int done, int total) {
        // Progress in the first 500 ms of a phase is dropped. For example, with status S set at 0
        // ms, a call at 600 ms with 120 of 400 shows "S 120 of 400".
        if (preparing.elapsed() < kQuietMs)
            return;
        showStatus(QStringLiteral("%1 %2 of %3").arg(status).arg(done).arg(total));
        // User input is excluded, so the window paints but clicks and keys cannot re-enter the
        // dialog mid-search.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const SearchHits hits =
        SearchAllTexts(m_app.db, m_app.prompts, ws.SearchText, ws.SearchFindOptions, report);
    // A stopped search leaves the dialog open and the last status line as it was.
    if (hits.stopped)
        return;
    if (hits.rows == 0) {
        showStatus(QStringLiteral("Search Text Not Found"));
        return;
    }
    // The callback defaults to empty, so the check is needed.
    if (m_enterResultsMode)
        m_enterResultsMode(hits);
    ws.SearchCanceled = false;
    accept();
}
