#pragma once

#include <QDialog>

class App;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the title and URL of a new source, or of the selected one. Built
// afresh for each use; its results go back through the working state
// (DialogSiteTitle, DialogSiteURL, SiteDialogCanceled).
class frmSiteTitle : public QDialog {
    Q_OBJECT
public:
    // Reads SiteDialogEditing and, for a new source, ClipboardURL.
    frmSiteTitle(App& app, QWidget* owner);
    ~frmSiteTitle() override;

    QLabel* Label1 = nullptr;
    QLineEdit* txtSiteTitle = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdhttp = nullptr;
    QPushButton* cmdClear = nullptr;
    QLineEdit* txtSiteURL = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    void fitTexts();
    void cmdOK_Click();
    void txtSiteURL_Change();
    App& m_app;
};
