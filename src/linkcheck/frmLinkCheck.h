#pragma once

#include "linkcheck/LinkCheck.h"

#include <QDialog>
#include <QTimer>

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
// (with the last stored result of each source when it opens), filters, a
// progress bar and Cancel; a moved source's new address taken into the
// catalog, and a source selected in the main window. Not modal: the main
// window stays usable while the checks run. Closing it cancels them.
class frmLinkCheck : public QDialog {
    Q_OBJECT
public:
    enum Scope { AllSources, ThisCategory, SearchResults };
    enum Filter { ShowAll, ShowDead, ShowMoved, ShowAlive, ShowNotChecked };
    enum Column { TitleColumn, OutcomeColumn, StatusColumn, AddressColumn, FinalColumn, MessageColumn };

    frmLinkCheck(App& app, QWidget* owner);
    ~frmLinkCheck() override;

    QComboBox* cboScope = nullptr;
    QSpinBox* spnOlderThan = nullptr; // days; 0 checks every source of the scope
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QComboBox* cboFilter = nullptr;
    QTreeWidget* lstResults = nullptr;
    QProgressBar* prgCheck = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdUseNew = nullptr;
    QPushButton* cmdUseAllNew = nullptr;
    QPushButton* cmdShow = nullptr;
    QPushButton* cmdClose = nullptr;

    // How the next check asks (tests shorten the timeout).
    linkcheck::Options options;

    void startCheck();
    void cancelCheck();
    bool isChecking() const;
    // The new address for the selected moved sources, or for every moved one (after asking).
    void useNewAddress(bool all);
    // Selects the selected result's source in the main window.
    void showInMainWindow();
    // The row of a source's key, or null.
    QTreeWidgetItem* itemOf(const QString& key) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showStored();
    void showResult(const linkcheck::Result& result, const QString& title);
    void applyFilter(QTreeWidgetItem* item) const;
    void onChecked(const linkcheck::Result& result);
    void onFinished(bool cancelled);
    void updateButtons();
    // Writes the results not yet kept; a failure is told once and those results are dropped.
    void keepResults();
    bool takeNewAddress(QTreeWidgetItem* item);

    App& m_app;
    std::unique_ptr<linkcheck::Checker> m_checker;
    QHash<QString, QTreeWidgetItem*> m_items;
    QHash<QString, QString> m_titles; // of the sources being checked
    QList<linkcheck::Result> m_unkept;
    QTimer m_keepTimer;
};
