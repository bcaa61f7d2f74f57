#pragma once

#include <QDialog>

class App;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the title of a new note, or a new title for the selected one. Built
// afresh for each use; its results go back through the working state
// (NoteDialogTitle, NoteDialogCanceled).
class frmNoteTitle : public QDialog {
    Q_OBJECT
public:
    frmNoteTitle(App& app, QWidget* owner);
    ~frmNoteTitle() override;

    QLabel* Label1 = nullptr;
    QLineEdit* txtNoteTitle = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void cmdOK_Click();
    App& m_app;
};
