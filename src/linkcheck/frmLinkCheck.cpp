/*
 * A non-modal window that checks the catalog's source addresses with a linkcheck::Checker and
 * lists the results, one row per source key. startCheck picks the targets from the chosen scope
 * and age, makes a new checker and starts it; each checked signal updates a row and hands the
 * result to a ResultsToKeep, which a one-second timer, the end of the run, closing and the
 * destructor write to the database. Rows carry the key, outcome, new address and category as item
 * data, which the filters, the buttons and the address change all read. Moved sources can take
 * their new address, dead ones open in the Internet Archive, and any row can be selected in the
 * main window.
 */
#include "frmLinkCheck.h"

#include "catalog/Catalog.h"
#include "common/Prompts.h"
#include "handoff/Handoff.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <numeric>

using linkcheck::Outcome;
using linkcheck::Result;

namespace {
// Each row keeps these on column 0: the source key, the Outcome as an int (read back by
// outcomeOf), a moved source's new address, and its category for the category filter.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kOutcomeRole = Qt::UserRole + 1;
constexpr int kMovedToRole = Qt::UserRole + 2;
constexpr int kCategoryRole = Qt::UserRole + 3;

// How often results on their way are written to the database, and how long such a write waits
// for another program's lock: what it cannot write is tried again a second later, so the window
// need not wait the full time each second.
constexpr int kKeepIntervalMs = 1000;
// With these values at most 100 ms of every 1000 ms are spent waiting on a locked file.
constexpr int kKeepWaitMs = 100;
// How often the status line tells the progress.
constexpr int kStatusIntervalMs = 200;
// The most addresses the question before changing every moved source lists.
constexpr int kListedChanges = 15;

// The title of every prompt this window shows.
const QString kTitle = QStringLiteral("Check Links");

// Every row gets this role in showResult; takeNewAddress later sets it to Alive.
Outcome outcomeOf(const QTreeWidgetItem* item) {
    return Outcome(item->data(0, kOutcomeRole).toInt());
}

// Only these rows have an address worth looking up in the archive; the archive button and
// openArchivedCopy both ask this.
bool isArchivable(const QTreeWidgetItem* item) {
    const Outcome outcome = outcomeOf(item);
    return outcome == Outcome::Dead || outcome == Outcome::BadRedirect;
}

// Not auto-default, so Enter does not press whichever of these buttons has focus; the object names
// let tests find them.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setAutoDefault(false);
    return made;
}
} // namespace

// With WA_DeleteOnClose, closing deletes the window, so closeEvent and the destructor make the
// last tries to write what is held.
frmLinkCheck::frmLinkCheck(App& app, QWidget* owner) : QDialog(owner), m_app(app) {
    setObjectName(QStringLiteral("frmLinkCheck"));
    setWindowTitle(QStringLiteral("Check Links"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(820, 480);

    auto* top = new QHBoxLayout;
    cboScope = new QComboBox(this);
    cboScope->setObjectName(QStringLiteral("cboScope"));
    // Each scope entry carries its Scope value as data; the category entry appears only when there
    // is a current category, and the search entry only while the main window shows search results.
    cboScope->addItem(QStringLiteral("All sources"), AllSources);
    const QString category = app.ws.CurrentCategory;
    if (!category.isEmpty())
        cboScope->addItem(QStringLiteral("The category %1").arg(CategoryCaption(app, category)),
                          ThisCategory);
    if (app.main && app.main->searchResultsMode())
        cboScope->addItem(QStringLiteral("The sources of the search results"), SearchResults);
    spnOlderThan = new QSpinBox(this);
    spnOlderThan->setObjectName(QStringLiteral("spnOlderThan"));
    // 0 shows as "never" and means no age limit: startCheck then passes no olderThanDays.
    spnOlderThan->setRange(0, 3650);
    spnOlderThan->setSpecialValueText(QStringLiteral("never"));
    spnOlderThan->setSuffix(QStringLiteral(" days"));
    auto* skipLabel = new QLabel(QStringLiteral("Skip those checked within:"), this);
    cmdStart = button(this, "cmdStart", QStringLiteral("&Check"));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("C&ancel"));
    top->addWidget(new QLabel(QStringLiteral("Check:"), this));
    top->addWidget(cboScope, 1);
    top->addWidget(skipLabel);
    top->addWidget(spnOlderThan);
    top->addWidget(cmdStart);
    top->addWidget(cmdCancel);

    auto* filterRow = new QHBoxLayout;
    cboFilter = new QComboBox(this);
    cboFilter->setObjectName(QStringLiteral("cboFilter"));
    cboFilter->addItem(QStringLiteral("All results"), ShowAll);
    cboFilter->addItem(QStringLiteral("Dead (not found, gone, no such host, refused)"), ShowDead);
    cboFilter->addItem(QStringLiteral("Moved (permanent redirect)"), ShowMoved);
    cboFilter->addItem(QStringLiteral("Uncertain (denied, busy, server error, no answer in time)"),
                       ShowUncertain);
    cboFilter->addItem(QStringLiteral("Bad redirect (a loop, or nowhere to go)"), ShowBadRedirect);
    cboFilter->addItem(QStringLiteral("Alive"), ShowAlive);
    cboFilter->addItem(QStringLiteral("Not checked"), ShowNotChecked);
    cboCategoryFilter = new QComboBox(this);
    cboCategoryFilter->setObjectName(QStringLiteral("cboCategoryFilter"));
    // An empty value means any category; the others are category numbers as text, "0" upward,
    // compared with each row's category role.
    cboCategoryFilter->addItem(QStringLiteral("All categories"), QString());
    for (int i = 0; app.main && i < int(app.main->optCategory.size()); ++i)
        cboCategoryFilter->addItem(CategoryCaption(app, QString::number(i)), QString::number(i));
    prgCheck = new QProgressBar(this);
    prgCheck->setObjectName(QStringLiteral("prgCheck"));
    // A range of 0 to 1 rather than 0 to 0, which would make the bar show a busy indicator before
    // any run.
    prgCheck->setRange(0, 1);
    prgCheck->setValue(0);
    filterRow->addWidget(new QLabel(QStringLiteral("Show:"), this));
    filterRow->addWidget(cboFilter);
    filterRow->addWidget(new QLabel(QStringLiteral("in"), this));
    filterRow->addWidget(cboCategoryFilter);
    filterRow->addWidget(prgCheck, 1);

    lstResults = new QTreeWidget(this);
    lstResults->setObjectName(QStringLiteral("lstResults"));
    lstResults->setRootIsDecorated(false);
    lstResults->setUniformRowHeights(true);
    lstResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstResults->setHeaderLabels({QStringLiteral("Source"), QStringLiteral("Result"), QStringLiteral("Status"),
                                 QStringLiteral("Address"), QStringLiteral("Final or new address"),
                                 QStringLiteral("Message")});
    lstResults->header()->setStretchLastSection(true);
    lstResults->setColumnWidth(TitleColumn, 180);
    lstResults->setColumnWidth(OutcomeColumn, 80);
    lstResults->setColumnWidth(StatusColumn, 50);
    lstResults->setColumnWidth(AddressColumn, 200);
    lstResults->setColumnWidth(FinalColumn, 200);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Plain text, so error descriptions and addresses are never read as markup.
    lblStatus->setTextFormat(Qt::PlainText);

    auto* bottom = new QHBoxLayout;
    cmdUseNew = button(this, "cmdUseNew", QStringLiteral("&Use the new address"));
    cmdUseAllNew = button(this, "cmdUseAllNew", QStringLiteral("Use &all new addresses"));
    cmdArchive = button(this, "cmdArchive", QStringLiteral("Open an a&rchived copy"));
    cmdArchive->setToolTip(QStringLiteral("The copies the Internet Archive keeps of the address"));
    cmdShow = button(this, "cmdShow", QStringLiteral("&Select in main window"));
    cmdClose = button(this, "cmdClose", QStringLiteral("Close"));
    bottom->addWidget(cmdUseNew);
    bottom->addWidget(cmdUseAllNew);
    bottom->addWidget(cmdArchive);
    bottom->addWidget(cmdShow);
    bottom->addStretch(1);
    bottom->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filterRow);
    layout->addWidget(lstResults, 1);
    layout->addWidget(lblStatus);
    layout->addLayout(bottom);

    connect(cmdStart, &QPushButton::clicked, this, &frmLinkCheck::startCheck);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLinkCheck::cancelCheck);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdUseNew, &QPushButton::clicked, this, [this] { useNewAddress(false); });
    connect(cmdUseAllNew, &QPushButton::clicked, this, [this] { useNewAddress(true); });
    connect(cmdArchive, &QPushButton::clicked, this, &frmLinkCheck::openArchivedCopy);
    connect(cmdShow, &QPushButton::clicked, this, &frmLinkCheck::showInMainWindow);
    connect(lstResults, &QTreeWidget::itemDoubleClicked, this, &frmLinkCheck::showInMainWindow);
    connect(lstResults, &QTreeWidget::itemSelectionChanged, this, &frmLinkCheck::updateButtons);
    connect(cboFilter, &QComboBox::currentIndexChanged, this, &frmLinkCheck::applyFilters);
    connect(cboCategoryFilter, &QComboBox::currentIndexChanged, this, &frmLinkCheck::applyFilters);
    // Started by startCheck; each tick writes held results with the short wait, and the timer
    // stops itself once no run is going and nothing is held.
    m_keepTimer.setInterval(kKeepIntervalMs);
    connect(&m_keepTimer, &QTimer::timeout, this, [this] {
        keepResults(kKeepWaitMs);
        // After the run, only for results still waiting to be written.
        if (!isChecking() && m_toKeep.isEmpty())
            m_keepTimer.stop();
    });

    // Rows from earlier checks fill the list before any run; updateButtons then disables Cancel,
    // as no run is going.
    showStored();
    updateButtons();
}

// The checker is disconnected before it is destroyed, so nothing it signals while going away
// reaches this half-destroyed window; held results then get one write with the full busy wait, if
// a database is open, and its failure goes unreported.
frmLinkCheck::~frmLinkCheck() {
    // The checks stop with the window, and what they found so far is kept. Gone with the main
    // window, without being closed: a last try, which no one can be told of.
    if (m_checker)
        m_checker->disconnect(this);
    m_checker.reset();
    if (!m_toKeep.isEmpty() && m_app.db.hasDatabase())
        m_toKeep.keep(*m_app.db.database(), Database::kBusyTimeoutMs);
}

bool frmLinkCheck::isChecking() const {
    return m_checker && m_checker->isRunning();
}

QTreeWidgetItem* frmLinkCheck::itemOf(const QString& key) const {
    return m_items.value(key);
}

// Stored results are shown in the order SourcesToCheck gives (category, title); a source whose
// stored check was for another address, or which is no longer listed, gets no row. A DbError ends
// up in the status line.
void frmLinkCheck::showStored() {
    Database* database = m_app.db.hasDatabase() ? m_app.db.database() : nullptr;
    if (!database)
        return;
    try {
        const QHash<QString, Result> stored = linkcheck::StoredResults(*database);
        if (stored.isEmpty())
            return;
        // Only results for a source's present address tell anything about it.
        for (const linkcheck::Target& source : linkcheck::SourcesToCheck(*database)) {
            const auto found = stored.constFind(source.key);
            if (found != stored.constEnd() && found->url == source.url)
                showResult(*found, source.title, source.category);
        }
        lblStatus->setText(QStringLiteral("The results of the last checks."));
    } catch (const DbError& error) {
        lblStatus->setText(error.description());
    }
}

// A source's row is made once and found again by key in m_items, so a new result overwrites the
// old one in place. A status of 0 shows blank, and the final column falls back to the new address
// when no final address is known. The filter is applied last, after the roles it reads are set.
void frmLinkCheck::showResult(const Result& result, const QString& title, const QString& category) {
    QTreeWidgetItem* item = m_items.value(result.key);
    if (!item) {
        item = new QTreeWidgetItem(lstResults);
        m_items.insert(result.key, item);
    }
    item->setText(TitleColumn, title);
    item->setText(OutcomeColumn, linkcheck::outcomeName(result.outcome));
    item->setText(StatusColumn, result.status ? QString::number(result.status) : QString());
    item->setText(AddressColumn, result.url);
    // Where the chain of redirects ended, as the command line says; a new address is in the message.
    item->setText(FinalColumn, result.finalUrl.isEmpty() ? result.movedTo : result.finalUrl);
    item->setText(MessageColumn, result.message());
    item->setToolTip(MessageColumn, result.hops.join(u'\n'));
    item->setData(0, kKeyRole, result.key);
    item->setData(0, kOutcomeRole, int(result.outcome));
    item->setData(0, kMovedToRole, result.movedTo);
    item->setData(0, kCategoryRole, category);
    applyFilter(item);
}

// The outcome filter and the category filter both have to let a row through; an empty category
// value lets every category through.
void frmLinkCheck::applyFilter(QTreeWidgetItem* item) const {
    const auto filter = Filter(cboFilter->currentData().toInt());
    const Outcome outcome = outcomeOf(item);
    bool shown = true;
    switch (filter) {
    case ShowAll:
        break;
    case ShowDead:
        shown = outcome == Outcome::Dead;
        break;
    case ShowMoved:
        shown = outcome == Outcome::Moved;
        break;
    case ShowUncertain:
        shown = outcome == Outcome::Uncertain;
        break;
    case ShowBadRedirect:
        shown = outcome == Outcome::BadRedirect;
        break;
    case ShowAlive:
        shown = outcome == Outcome::Alive;
        break;
    case ShowNotChecked:
        shown = outcome == Outcome::NotChecked;
        break;
    }
    const QString category = cboCategoryFilter->currentData().toString();
    if (!category.isEmpty())
        shown = shown && item->data(0, kCategoryRole).toString() == category;
    item->setHidden(!shown);
}

// updateButtons follows because hiding the current row disables the archive button.
void frmLinkCheck::applyFilters() {
    for (int i = 0; i < lstResults->topLevelItemCount(); ++i)
        applyFilter(lstResults->topLevelItem(i));
    updateButtons();
}

// The targets are gathered first, so a database error leaves the previous run's rows, counts and
// checker as they were. For the search scope all sources are fetched and those without a hit
// removed; when no set of hits is given, every target is removed and the run checks nothing.
void frmLinkCheck::startCheck() {
    if (isChecking())
        return;
    Database* database = m_app.db.hasDatabase() ? m_app.db.database() : nullptr;
    if (!database) {
        lblStatus->setText(QStringLiteral("No research database is open."));
        return;
    }
    const auto scope = Scope(cboScope->currentData().toInt());
    const int days = spnOlderThan->value();
    QList<linkcheck::Target> targets;
    try {
        targets =
            linkcheck::SourcesToCheck(*database, scope == ThisCategory ? m_app.ws.CurrentCategory : QString(),
                                      days > 0 ? std::optional<int>(days) : std::nullopt);
        if (scope == SearchResults) {
            const std::optional<QSet<QString>> hits = m_app.db.SitesWithSearchHits();
            targets.removeIf([&hits](const linkcheck::Target& t) { return !hits || !hits->contains(t.key); });
        }
    } catch (const DbError& error) {
        lblStatus->setText(error.description());
        return;
    }
    // m_sources gives onChecked the title and category of each key; the counts and the unfinished
    // tally start afresh for summaryText.
    m_sources.clear();
    m_sources.reserve(targets.size());
    for (const linkcheck::Target& target : targets)
        m_sources.insert(target.key, target);
    m_runCounts.fill(0);
    m_runUnfinished = 0;

    // The old checker is disconnected before make_unique replaces and destroys it, so no late
    // signal of it counts in the new run.
    if (m_checker)
        m_checker->disconnect(this);
    m_checker = std::make_unique<linkcheck::Checker>(options);
    connect(m_checker.get(), &linkcheck::Checker::checked, this, &frmLinkCheck::onChecked);
    connect(m_checker.get(), &linkcheck::Checker::finished, this, &frmLinkCheck::onFinished);
    // At least 1, so a run of no targets still gives the bar a proper range.
    prgCheck->setRange(0, std::max(1, int(targets.size())));
    prgCheck->setValue(0);
    lblStatus->setText(QStringLiteral("Checking %1 source(s) ...").arg(QLocale().toString(targets.size())));
    m_runClock.start();
    m_statusClock.start();
    m_checker->start(targets);
    m_keepTimer.start();
    updateButtons();
}

void frmLinkCheck::cancelCheck() {
    if (m_checker)
        m_checker->cancel();
}

// The bar follows the checker's own count of done sources. An unfinished result leaves its row
// alone and is not kept; any other updates the row, joins the results to write, and counts under
// its outcome, which indexes m_runCounts. The status line is redrawn at most every 200 ms.
void frmLinkCheck::onChecked(const Result& result) {
    prgCheck->setValue(m_checker ? m_checker->done() : prgCheck->value() + 1);
    if (result.unfinished) {
        // Nothing was learned: the row keeps what an earlier check found.
        ++m_runUnfinished;
    } else {
        const linkcheck::Target source = m_sources.value(result.key);
        showResult(result, source.title, source.category);
        m_toKeep.add(result);
        ++m_runCounts.at(std::size_t(result.outcome));
    }
    if (m_statusClock.elapsed() >= kStatusIntervalMs) {
        m_statusClock.restart();
        showProgress();
    }
}

// The count still unwritten is added only after the user has been told that writing fails.
void frmLinkCheck::showProgress() {
    if (!m_checker)
        return;
    QString text = progressText(m_checker->done(), m_checker->total(), m_runClock.elapsed());
    if (m_toldUnkept && !m_toKeep.isEmpty())
        text +=
            QStringLiteral(" (%1 not yet written to the catalog)").arg(QLocale().toString(m_toKeep.size()));
    lblStatus->setText(text);
}

// The time left is the elapsed time scaled by the sources left per source done. With 50 of 200
// done after 30 s: 30000 × 150 / 50 = 90000 ms, rounded up to "about 2 min left". With 10 of 1000
// done after 60 s: 5940000 ms, 99 minutes, beyond 90, so "about 1 h 39 min left".
QString frmLinkCheck::progressText(int done, int total, qint64 elapsedMs, const QLocale& locale) {
    QString text = QStringLiteral("%1 of %2 checked").arg(locale.toString(done), locale.toString(total));
    // The first answers come too soon to tell a rate from.
    if (done <= 0 || done >= total || elapsedMs < 1000)
        return text;
    const double leftMs = double(elapsedMs) * (total - done) / done;
    if (leftMs < 60000)
        return text + QStringLiteral(", less than a minute left");
    const auto minutes = qint64(std::ceil(leftMs / 60000));
    if (minutes <= 90)
        return text + QStringLiteral(", about %1 min left").arg(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    return text + (rest ? QStringLiteral(", about %1 h %2 min left").arg(hours).arg(rest)
                        : QStringLiteral(", about %1 h left").arg(hours));
}

// checked counts only results with an outcome, so unfinished ones are left out; when the run's
// time limit left some unreached, checked falls short of total and the text says "Checked X of Y".
QString frmLinkCheck::summaryText(bool cancelled) const {
    const QLocale locale;
    const int checked = std::accumulate(m_runCounts.begin(), m_runCounts.end(), 0);
    const int total = m_checker ? m_checker->total() : checked;
    auto count = [this](Outcome outcome) { return m_runCounts.at(std::size_t(outcome)); };
    QString text = cancelled ? QStringLiteral("Cancelled after %1 of %2 source(s)")
                                   .arg(locale.toString(checked), locale.toString(total))
                   : checked == total ? QStringLiteral("Checked %1 source(s)").arg(locale.toString(checked))
                                      : QStringLiteral("Checked %1 of %2 source(s)")
                                            .arg(locale.toString(checked), locale.toString(total));
    text +=
        QStringLiteral(": %1 dead, %2 moved, %3 uncertain, %4 bad redirect(s).")
            .arg(locale.toString(count(Outcome::Dead)), locale.toString(count(Outcome::Moved)),
                 locale.toString(count(Outcome::Uncertain)), locale.toString(count(Outcome::BadRedirect)));
    if (m_runUnfinished > 0)
        text +=
            QStringLiteral(" %1 not reached within the time allowed.").arg(locale.toString(m_runUnfinished));
    if (!m_toKeep.isEmpty())
        text += QStringLiteral(" %1 result(s) not yet written to the catalog.")
                    .arg(locale.toString(m_toKeep.size()));
    return text;
}

// One write with the short wait; if results are still held, the keep timer goes on trying them
// every second.
void frmLinkCheck::onFinished(bool cancelled) {
    keepResults(kKeepWaitMs);
    // Results the catalog would not take yet are tried again every second.
    if (m_toKeep.isEmpty())
        m_keepTimer.stop();
    lblStatus->setText(summaryText(cancelled));
    updateButtons();
}

// No open database counts as a failed write. On success the told flag is reset, so a later failure
// is told again, and the main window's source list is marked only once no run is going. On failure
// the user is told once per streak of failures, never while closing, and only when tell is set.
bool frmLinkCheck::keepResults(int waitMs, bool tell) {
    if (m_toKeep.isEmpty())
        return true;
    Database* database = m_app.db.hasDatabase() ? m_app.db.database() : nullptr;
    if (database && m_toKeep.keep(*database, waitMs)) {
        m_toldUnkept = false;
        // The main window's list shows what was found, once it is all in.
        if (!isChecking())
            MarkSourceList(m_app);
        return true;
    }
    if (tell && !m_toldUnkept && !m_closing) {
        m_toldUnkept = true;
        m_app.prompts.Information(
            QStringLiteral("The results of the link check cannot be written to the catalog for now:\r\r%1"
                           "\r\rThey are kept here and written as soon as the catalog takes them.")
                .arg(database ? m_toKeep.error() : QStringLiteral("No research database is open.")),
            kTitle);
    }
    return false;
}

// Use the new address needs any selected moved row; the archive button needs the current row
// selected, shown and dead or a bad redirect; Select needs only a current row.
void frmLinkCheck::updateButtons() {
    const bool checking = isChecking();
    cmdStart->setEnabled(!checking);
    cmdCancel->setEnabled(checking);
    bool movedSelected = false;
    for (const QTreeWidgetItem* item : lstResults->selectedItems())
        movedSelected = movedSelected || outcomeOf(item) == Outcome::Moved;
    cmdUseNew->setEnabled(movedSelected);
    const QTreeWidgetItem* current = lstResults->currentItem();
    cmdArchive->setEnabled(current && current->isSelected() && !current->isHidden() && isArchivable(current));
    cmdShow->setEnabled(current != nullptr);
}

// Only a moved row with a new address is changed, and only if SetSourceURL takes it; a failed
// Forget is ignored. The row is then marked Alive, though its result column reads "updated", so it
// no longer counts as moved for either button, and under the Moved filter it disappears.
bool frmLinkCheck::takeNewAddress(QTreeWidgetItem* item) {
    const QString key = item->data(0, kKeyRole).toString();
    const QString url = item->data(0, kMovedToRole).toString();
    if (outcomeOf(item) != Outcome::Moved || url.isEmpty())
        return false;
    if (!SetSourceURL(m_app, key, url))
        return false;
    try {
        // The result was for the old address.
        if (Database* database = m_app.db.database())
            linkcheck::Forget(*database, key);
    } catch (const DbError&) {
        // The next check replaces it anyway.
    }
    item->setText(AddressColumn, url);
    item->setText(OutcomeColumn, QStringLiteral("updated"));
    item->setText(MessageColumn, QStringLiteral("now uses the new address"));
    item->setData(0, kOutcomeRole, int(Outcome::Alive));
    item->setData(0, kMovedToRole, QString());
    applyFilter(item);
    return true;
}

// With all, the shown moved rows are taken after a yes; the question lists at most 15 changes, so
// for 20 rows it lists 15 and "and 5 more". Otherwise the selected rows are taken and those not
// moved are skipped. The loop stops at the first address not taken, and the source list is marked
// even when none changed.
void frmLinkCheck::useNewAddress(bool all) {
    QList<QTreeWidgetItem*> items;
    if (all) {
        // The moved sources the filters show: those the user is looking at.
        for (int i = 0; i < lstResults->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lstResults->topLevelItem(i);
            if (!item->isHidden() && outcomeOf(item) == Outcome::Moved)
                items << item;
        }
        if (items.isEmpty()) {
            lblStatus->setText(QStringLiteral("No moved source is shown."));
            return;
        }
        QStringList changes;
        for (qsizetype i = 0; i < items.size() && i < kListedChanges; ++i)
            changes << items.at(i)->text(AddressColumn) + QStringLiteral(" -> ") +
                           items.at(i)->data(0, kMovedToRole).toString();
        if (items.size() > kListedChanges)
            changes << QStringLiteral("and %1 more").arg(QLocale().toString(items.size() - kListedChanges));
        if (!m_app.prompts.YesNo(
                QStringLiteral("Give %1 moved source(s) their new address? Each one's old "
                               "address stays at the end of its research information.\r\r%2")
                    .arg(QLocale().toString(items.size()), changes.join(QStringLiteral("\r"))),
                kTitle, PromptIcon::Question))
            return;
    } else {
        items = lstResults->selectedItems();
    }
    int changed = 0;
    {
        const BusyCursor busy;
        for (QTreeWidgetItem* item : std::as_const(items)) {
            if (outcomeOf(item) != Outcome::Moved)
                continue;
            // The user has been told why; the others would most likely fail the same way.
            if (!takeNewAddress(item))
                break;
            ++changed;
        }
    }
    MarkSourceList(m_app);
    lblStatus->setText(QStringLiteral("%1 source(s) now use their new address.").arg(changed));
    updateButtons();
}

// The address column holds the checked address; the archive's listing of its copies is opened for
// it.
void frmLinkCheck::openArchivedCopy() {
    const QTreeWidgetItem* item = lstResults->currentItem();
    if (!item || !isArchivable(item))
        return;
    const QString url = item->text(AddressColumn).trimmed();
    if (!url.isEmpty())
        VisitURL(m_app, QStringLiteral("https://web.archive.org/web/2*/") + url);
}

// The key comes from the current row; SelectSource's failure is told in the status line.
void frmLinkCheck::showInMainWindow() {
    const QTreeWidgetItem* item = lstResults->currentItem();
    if (!item || !m_app.main)
        return;
    if (!SelectSource(m_app, item->data(0, kKeyRole).toString()))
        lblStatus->setText(QStringLiteral("That source is not listed in the main window."));
}

// The check is cancelled and the timer stopped first, then each write waits the full busy time;
// each failure asks whether to try again, and No drops every held result.
void frmLinkCheck::closeEvent(QCloseEvent* event) {
    // What cannot be written now is told once, below.
    m_closing = true;
    cancelCheck();
    m_keepTimer.stop();
    // A last try, waiting as long as any write does; what is still not written is lost with the
    // window, unless the user has it tried again (once the other program lets the catalog go).
    while (!keepResults(Database::kBusyTimeoutMs, false)) {
        const QString why =
            m_app.db.hasDatabase() ? m_toKeep.error() : QStringLiteral("No research database is open.");
        if (!m_app.prompts.YesNo(QStringLiteral("%1 result(s) of the link check are still not written to the "
                                                "catalog:\r\r%2\r\rTry again? Otherwise they are lost.")
                                     .arg(QLocale().toString(m_toKeep.size()), why),
                                 kTitle, PromptIcon::Exclamation)) {
            m_toKeep = {};
            break;
        }
    }
    // Going away (deleted on close): the next Check Links makes a new window.
    setObjectName(QString());
    QWidget::closeEvent(event);
}

// QDialog's own reject only hides the dialog; going through close runs closeEvent, its last writes
// and the deletion on close, for Escape too.
void frmLinkCheck::reject() {
    close();
}

namespace linkcheck {

// An open window is shown and raised again rather than a second one being made; without a main
// window nothing opens.
void ShowLinkCheck(App& app) {
    if (!app.main)
        return;
    auto* window = qobject_cast<frmLinkCheck*>(LinkCheckWindow(app));
    if (!window)
        window = new frmLinkCheck(app, app.main); // deleted on close, or with the main window
    window->show();
    window->raise();
    window->activateWindow();
}

// Only direct children of the main window named frmLinkCheck count; a closing window has cleared
// that name, so it is not found here.
QWidget* LinkCheckWindow(App& app) {
    return app.main ? app.main->findChild<frmLinkCheck*>(QStringLiteral("frmLinkCheck"),
                                                         Qt::FindDirectChildrenOnly)
                    : nullptr;
}

} // namespace linkcheck
