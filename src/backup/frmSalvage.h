#pragma once

#include "store/Backup.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;

// A damaged catalog at start-up: what the salvaged copy holds beside what the newest good
// backup holds, and the user's choice between them (or to end the program and decide later).
class frmSalvage : public QDialog {
    Q_OBJECT
public:
    enum class Choice { UseSalvaged, RestoreBackup, Quit };

    // `problem` in the user's words; `detail` the database engine's, shown below it, smaller.
    frmSalvage(const QString& problem, const QString& detail, const std::optional<backup::Salvaged>& salvaged,
               const QString& salvageError, const std::optional<backup::Entry>& newest, QWidget* parent);

    Choice choice() const { return m_choice; }

    QLabel* lblProblem = nullptr;
    QLabel* lblDetail = nullptr;
    QLabel* lblSalvaged = nullptr;
    QLabel* lblBackup = nullptr;
    QPushButton* cmdUseSalvaged = nullptr;
    QPushButton* cmdRestoreBackup = nullptr;
    QPushButton* cmdQuit = nullptr;

private:
    Choice m_choice = Choice::Quit;
};
