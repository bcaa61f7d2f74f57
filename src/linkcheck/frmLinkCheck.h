#pragma once

#include "linkcheck/LinkCheck.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <array>
#include <memory>

class App;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

// The link check window: which sources to check, the results as they come in
// (with the last stored result of each source when it opens), filters by
// outcome and category, a progress bar with the time left, and Cancel; a
// moved source's new address taken into the catalog, a dead one's archived
// copy opened, and a source selected in the main window. Not modal: the main
// window stays usable while the checks run. Closing it cancels them.
class frmLinkCheck : public QDialog {
    Q_OBJECT
public:
    enum Scope { AllSources, ThisCategory, SearchResults };
    enum Filter { ShowAll, ShowDead, ShowMoved, ShowUncertain, ShowBadRedirect, ShowAlive, ShowNotChecked };
    enum Column { TitleColumn, OutcomeColumn, StatusColumn, AddressColumn, FinalColumn, MessageColumn };

    frmLinkCheck(App& app, QWidget* owner);
    ~frmLinkCheck() override;

    QComboBox* cboScope = nullptr;
    QSpinBox* spnOlderThan = nullptr; // days; 0 checks every source of the scope
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QComboBox* cboFilter = nullptr;
    QComboBox* cboCategoryFilter = nullptr; // all categories, or one ("0" to "8")
    QTreeWidget* lstResults = nullptr;
    QProgressBar* prgCheck = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdUseNew = nullptr;
    QPushButton* cmdUseAllNew = nullptr;
    QPushButton* cmdArchive = nullptr;
    QPushButton* cmdShow = nullptr;
    QPushButton* cmdClose = nullptr;

    // How the next check asks (tests shorten the timeout).
    linkcheck::Options options;

    void startCheck();
    void cancelCheck();
    bool isChecking() const;
    // The new address for the selected moved sources, or for every moved one shown (after asking).
    void useNewAddress(bool all);
    // Opens the web archive's copies of the selected dead source in the browser.
    void openArchivedCopy();
    // Selects the selected result's source in the main window.
    void showInMainWindow();
    // The row of a source's key, or null.
    QTreeWidgetItem* itemOf(const QString& key) const;

    // "123 of 1,000 checked, about 2 min left": the time left from the rate so far.
    static QString progressText(int done, int total, qint64 elapsedMs, const QLocale& locale = QLocale());

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showStored();
    void showResult(const linkcheck::Result& result, const QString& title, const QString& category);
    void applyFilter(QTreeWidgetItem* item) const;
    void applyFilters();
    void onChecked(const linkcheck::Result& result);
    void onFinished(bool cancelled);
    void updateButtons();
    void showProgress();
    QString summaryText(bool cancelled) const;
    // Writes the results not yet kept, waiting at most waitMs for another program's lock. What
    // cannot be written stays for the next try; the first failure is told (when `tell`), and
    // then nothing more until they are written. False while some are not.
    bool keepResults(int waitMs, bool tell = true);
    bool takeNewAddress(QTreeWidgetItem* item);

    App& m_app;
    std::unique_ptr<linkcheck::Checker> m_checker;
    QHash<QString, QTreeWidgetItem*> m_items;
    QHash<QString, linkcheck::Target> m_sources; // those being checked, by key
    linkcheck::ResultsToKeep m_toKeep;
    bool m_toldUnkept = false;
    bool m_closing = false;
    QTimer m_keepTimer;
    // This run's results, by outcome, and those its time limit left unfinished.
    std::array<int, linkcheck::kOutcomeCount> m_runCounts{};
    int m_runUnfinished = 0;
    QElapsedTimer m_runClock;
    QElapsedTimer m_statusClock;
};
