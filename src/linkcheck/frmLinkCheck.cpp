#include "frmLinkCheck.h"

#include "catalog/Catalog.h"
#include "common/Prompts.h"
#include "window/App.h"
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

using linkcheck::Outcome;
using linkcheck::Result;

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kOutcomeRole = Qt::UserRole + 1;
constexpr int kMovedToRole = Qt::UserRole + 2;

// How often results on their way are written to the database.
constexpr int kKeepIntervalMs = 1000;

Outcome outcomeOf(const QTreeWidgetItem* item) {
    return Outcome(item->data(0, kOutcomeRole).toInt());
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setAutoDefault(false);
    return made;
}
} // namespace

frmLinkCheck::frmLinkCheck(App& app, QWidget* owner) : QDialog(owner), m_app(app) {
    setObjectName(QStringLiteral("frmLinkCheck"));
    setWindowTitle(QStringLiteral("Check Links"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(820, 480);

    auto* top = new QHBoxLayout;
    cboScope = new QComboBox(this);
    cboScope->setObjectName(QStringLiteral("cboScope"));
    cboScope->addItem(QStringLiteral("All sources"), AllSources);
    const QString category = app.ws.CurrentCategory;
    if (!category.isEmpty())
        cboScope->addItem(QStringLiteral("The category %1").arg(CategoryCaption(app, category)),
                          ThisCategory);
    if (app.main && app.main->searchResultsMode())
        cboScope->addItem(QStringLiteral("The sources of the search results"), SearchResults);
    spnOlderThan = new QSpinBox(this);
    spnOlderThan->setObjectName(QStringLiteral("spnOlderThan"));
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
    cboFilter->addItem(QStringLiteral("Dead (error or no answer)"), ShowDead);
    cboFilter->addItem(QStringLiteral("Moved (permanent redirect)"), ShowMoved);
    cboFilter->addItem(QStringLiteral("Alive"), ShowAlive);
    cboFilter->addItem(QStringLiteral("Not checked"), ShowNotChecked);
    prgCheck = new QProgressBar(this);
    prgCheck->setObjectName(QStringLiteral("prgCheck"));
    prgCheck->setRange(0, 1);
    prgCheck->setValue(0);
    filterRow->addWidget(new QLabel(QStringLiteral("Show:"), this));
    filterRow->addWidget(cboFilter);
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
    lblStatus->setTextFormat(Qt::PlainText);

    auto* bottom = new QHBoxLayout;
    cmdUseNew = button(this, "cmdUseNew", QStringLiteral("&Use the new address"));
    cmdUseAllNew = button(this, "cmdUseAllNew", QStringLiteral("Use &all new addresses"));
    cmdShow = button(this, "cmdShow", QStringLiteral("&Select in main window"));
    cmdClose = button(this, "cmdClose", QStringLiteral("Close"));
    bottom->addWidget(cmdUseNew);
    bottom->addWidget(cmdUseAllNew);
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
    connect(cmdShow, &QPushButton::clicked, this, &frmLinkCheck::showInMainWindow);
    connect(lstResults, &QTreeWidget::itemDoubleClicked, this, &frmLinkCheck::showInMainWindow);
    connect(lstResults, &QTreeWidget::itemSelectionChanged, this, &frmLinkCheck::updateButtons);
    connect(cboFilter, &QComboBox::currentIndexChanged, this, [this] {
        for (int i = 0; i < lstResults->topLevelItemCount(); ++i)
            applyFilter(lstResults->topLevelItem(i));
    });
    m_keepTimer.setInterval(kKeepIntervalMs);
    connect(&m_keepTimer, &QTimer::timeout, this, &frmLinkCheck::keepResults);

    showStored();
    updateButtons();
}

frmLinkCheck::~frmLinkCheck() {
    // The checks stop with the window, and what they found so far is kept.
    m_checker.reset();
    keepResults();
}

bool frmLinkCheck::isChecking() const {
    return m_checker && m_checker->isRunning();
}

QTreeWidgetItem* frmLinkCheck::itemOf(const QString& key) const {
    return m_items.value(key);
}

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
                showResult(*found, source.title);
        }
        lblStatus->setText(QStringLiteral("The results of the last checks."));
    } catch (const DbError& error) {
        lblStatus->setText(error.description());
    }
}

void frmLinkCheck::showResult(const Result& result, const QString& title) {
    QTreeWidgetItem* item = m_items.value(result.key);
    if (!item) {
        item = new QTreeWidgetItem(lstResults);
        m_items.insert(result.key, item);
    }
    item->setText(TitleColumn, title);
    item->setText(OutcomeColumn, linkcheck::outcomeName(result.outcome));
    item->setText(StatusColumn, result.status ? QString::number(result.status) : QString());
    item->setText(AddressColumn, result.url);
    item->setText(FinalColumn, result.outcome == Outcome::Moved ? result.movedTo : result.finalUrl);
    item->setText(MessageColumn, result.message());
    item->setToolTip(MessageColumn, result.hops.join(u'\n'));
    item->setData(0, kKeyRole, result.key);
    item->setData(0, kOutcomeRole, int(result.outcome));
    item->setData(0, kMovedToRole, result.movedTo);
    applyFilter(item);
}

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
    case ShowAlive:
        shown = outcome == Outcome::Alive;
        break;
    case ShowNotChecked:
        shown = outcome == Outcome::NotChecked;
        break;
    }
    item->setHidden(!shown);
}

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
    m_titles.clear();
    m_titles.reserve(targets.size());
    for (const linkcheck::Target& target : targets)
        m_titles.insert(target.key, target.title);

    m_checker = std::make_unique<linkcheck::Checker>(options);
    connect(m_checker.get(), &linkcheck::Checker::checked, this, &frmLinkCheck::onChecked);
    connect(m_checker.get(), &linkcheck::Checker::finished, this, &frmLinkCheck::onFinished);
    prgCheck->setRange(0, std::max(1, int(targets.size())));
    prgCheck->setValue(0);
    lblStatus->setText(QStringLiteral("Checking %1 source(s) ...").arg(targets.size()));
    m_checker->start(targets);
    m_keepTimer.start();
    updateButtons();
}

void frmLinkCheck::cancelCheck() {
    if (m_checker)
        m_checker->cancel();
}

void frmLinkCheck::onChecked(const Result& result) {
    showResult(result, m_titles.value(result.key));
    m_unkept << result;
    prgCheck->setValue(m_checker ? m_checker->done() : prgCheck->value() + 1);
}

void frmLinkCheck::onFinished(bool cancelled) {
    m_keepTimer.stop();
    keepResults();
    const int done = m_checker ? m_checker->done() : 0;
    const int total = m_checker ? m_checker->total() : 0;
    int dead = 0;
    int moved = 0;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        dead += outcomeOf(*it) == Outcome::Dead;
        moved += outcomeOf(*it) == Outcome::Moved;
    }
    lblStatus->setText(
        cancelled
            ? QStringLiteral("Cancelled after %1 of %2 source(s).").arg(done).arg(total)
            : QStringLiteral("Checked %1 source(s): %2 dead, %3 moved.").arg(total).arg(dead).arg(moved));
    updateButtons();
}

void frmLinkCheck::keepResults() {
    if (m_unkept.isEmpty())
        return;
    const QList<Result> results = std::exchange(m_unkept, {});
    Database* database = m_app.db.hasDatabase() ? m_app.db.database() : nullptr;
    if (!database || !database->IsOpen())
        return;
    try {
        linkcheck::Store(*database, results);
    } catch (const DbError& error) {
        lblStatus->setText(QStringLiteral("The results could not be kept: %1").arg(error.description()));
    }
}

void frmLinkCheck::updateButtons() {
    const bool checking = isChecking();
    cmdStart->setEnabled(!checking);
    cmdCancel->setEnabled(checking);
    bool movedSelected = false;
    for (const QTreeWidgetItem* item : lstResults->selectedItems())
        movedSelected = movedSelected || outcomeOf(item) == Outcome::Moved;
    cmdUseNew->setEnabled(movedSelected);
    cmdShow->setEnabled(lstResults->currentItem() != nullptr);
}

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

void frmLinkCheck::useNewAddress(bool all) {
    QList<QTreeWidgetItem*> items;
    if (all) {
        for (int i = 0; i < lstResults->topLevelItemCount(); ++i) {
            if (outcomeOf(lstResults->topLevelItem(i)) == Outcome::Moved)
                items << lstResults->topLevelItem(i);
        }
        if (items.isEmpty())
            return;
        if (!m_app.prompts.YesNo(
                QStringLiteral("Give %1 moved source(s) their new address?").arg(items.size()),
                QStringLiteral("Check Links"), PromptIcon::Question))
            return;
    } else {
        items = lstResults->selectedItems();
    }
    int changed = 0;
    for (QTreeWidgetItem* item : std::as_const(items)) {
        if (takeNewAddress(item))
            ++changed;
    }
    lblStatus->setText(QStringLiteral("%1 source(s) now use their new address.").arg(changed));
    updateButtons();
}

void frmLinkCheck::showInMainWindow() {
    const QTreeWidgetItem* item = lstResults->currentItem();
    if (!item || !m_app.main)
        return;
    if (!SelectSource(m_app, item->data(0, kKeyRole).toString()))
        lblStatus->setText(QStringLiteral("That source is not listed in the main window."));
}

void frmLinkCheck::closeEvent(QCloseEvent* event) {
    cancelCheck();
    keepResults();
    // Going away (deleted on close): the next Check Links makes a new window.
    setObjectName(QString());
    QWidget::closeEvent(event);
}

void frmLinkCheck::reject() {
    close();
}

namespace linkcheck {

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

QWidget* LinkCheckWindow(App& app) {
    return app.main ? app.main->findChild<frmLinkCheck*>(QStringLiteral("frmLinkCheck"),
                                                         Qt::FindDirectChildrenOnly)
                    : nullptr;
}

} // namespace linkcheck
