#pragma once

#include <QDialog>

class App;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Renames the selected category and can make it the one selected at start-up.
class frmCatDesc : public QDialog {
    Q_OBJECT
public:
    frmCatDesc(App& app, QWidget* owner);
    ~frmCatDesc() override;

    // "Canceled", or the name typed when OK was pressed.
    QString result;

    QLabel* Label1 = nullptr;
    QLineEdit* txtDescription = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* chkDefault = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void cmdOK_Click();
    App& m_app;
};
