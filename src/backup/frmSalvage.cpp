/*
 * Builds the modal dialog shown for a damaged catalog at start-up: the problem in the user's
 * words, two titled columns comparing the salvaged copy with the newest good backup, a note that
 * the damaged file is kept, the engine's own report in smaller dimmed text, and three buttons.
 * Each choosing button is enabled only when its copy exists, and the default button goes to the
 * copy that loses least. The two choosing buttons store the choice and accept; Quit, like any
 * other rejection, leaves the choice at Quit for the caller to read through choice() after exec().
 */
#include "backup/frmSalvage.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Short date and time in the user's locale, used for both columns so that they read alike.
QString when(const QDateTime& time) {
    return QLocale().toString(time, QLocale::ShortFormat);
}

// Puts a label in a titled group box; the stretch below it keeps the text at the top when the
// other column is taller.
QGroupBox* column(const QString& title, QLabel* text, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(text);
    layout->addStretch();
    return box;
}

} // namespace

// salvageError is shown only when there is no salvaged copy; detail is always shown.
frmSalvage::frmSalvage(const QString& problem, const QString& detail,
                       const std::optional<backup::Salvaged>& salvaged, const QString& salvageError,
                       const std::optional<backup::Entry>& newest, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmSalvage"));
    setWindowTitle(QStringLiteral("Damaged Research Database"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblProblem = new QLabel(problem, this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    layout->addWidget(lblProblem);

    lblSalvaged = new QLabel(this);
    lblSalvaged->setObjectName(QStringLiteral("lblSalvaged"));
    // A salvaged copy is described by its counts, its last write, whether every row was read, and
    // the name of its file.
    if (salvaged) {
        QString text = QStringLiteral("%1 sources, %2 notes\nLast changed %3\n\n")
                           .arg(salvaged->sources)
                           .arg(salvaged->notes)
                           .arg(when(salvaged->lastWritten));
        text += salvaged->complete() ? QStringLiteral("Every row could be read: nothing is lost.")
                                     : QStringLiteral("Some rows could not be read and are missing from it.");
        text += QStringLiteral("\n\nKept as %1").arg(QFileInfo(salvaged->path).fileName());
        lblSalvaged->setText(text);
    } else {
        lblSalvaged->setText(QStringLiteral("Nothing could be salvaged: %1").arg(salvageError));
    }
    lblBackup = new QLabel(this);
    lblBackup->setObjectName(QStringLiteral("lblBackup"));
    // The several-argument arg() fills %3 and %4 in one pass, so a date or file name that itself
    // contains "%4" is not replaced again.
    if (newest) {
        lblBackup->setText(
            QStringLiteral("%1 sources, %2 notes\nMade %3\n\nChanges made since then are not in it."
                           "\n\n%4")
                .arg(newest->sources)
                .arg(newest->notes)
                .arg(when(newest->time), QFileInfo(newest->path).fileName()));
    } else {
        lblBackup->setText(QStringLiteral("There is no good backup."));
    }
    auto* columns = new QHBoxLayout;
    columns->addWidget(column(QStringLiteral("Salvaged copy"), lblSalvaged, this));
    columns->addWidget(column(QStringLiteral("Newest backup"), lblBackup, this));
    layout->addLayout(columns);

    auto* note = new QLabel(
        QStringLiteral("Whichever you choose, the damaged file is kept beside it under another name."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    lblDetail = new QLabel(QStringLiteral("What the database engine reports: %1").arg(detail), this);
    lblDetail->setObjectName(QStringLiteral("lblDetail"));
    lblDetail->setWordWrap(true);
    lblDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // At 85%, a 10-point label font becomes 8.5 points; the placeholder colour dims it below the
    // main text.
    QFont small = lblDetail->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblDetail->setFont(small);
    lblDetail->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(lblDetail);

    // How the default is chosen: a salvaged copy missing rows, with 40 sources and 10 notes (50),
    // beside a backup with 45 and 3 (48) is still the default; beside one with 45 and 10 (55),
    // Restore the Backup is; with neither copy, Quit is.
    auto* buttons = new QHBoxLayout;
    cmdUseSalvaged = new QPushButton(QStringLiteral("Use the &Salvaged Copy"), this);
    cmdUseSalvaged->setObjectName(QStringLiteral("cmdUseSalvaged"));
    cmdUseSalvaged->setEnabled(salvaged.has_value());
    cmdRestoreBackup = new QPushButton(QStringLiteral("Restore the &Backup"), this);
    cmdRestoreBackup->setObjectName(QStringLiteral("cmdRestoreBackup"));
    cmdRestoreBackup->setEnabled(newest.has_value());
    cmdQuit = new QPushButton(QStringLiteral("&Quit"), this);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    // The copy that loses nothing, or holds more, is the one offered first.
    const bool salvagedFirst =
        salvaged && (!newest || salvaged->complete() ||
                     salvaged->sources + salvaged->notes >= newest->sources + newest->notes);
    (salvagedFirst ? cmdUseSalvaged : newest ? cmdRestoreBackup : cmdQuit)->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cmdUseSalvaged);
    buttons->addWidget(cmdRestoreBackup);
    buttons->addWidget(cmdQuit);
    layout->addLayout(buttons);
    // The choice is stored before accept() so that it is already set when exec() returns to the
    // caller.
    connect(cmdUseSalvaged, &QPushButton::clicked, this, [this] {
        m_choice = Choice::UseSalvaged;
        accept();
    });
    connect(cmdRestoreBackup, &QPushButton::clicked, this, [this] {
        m_choice = Choice::RestoreBackup;
        accept();
    });
    // Quit only rejects: m_choice keeps its initial Quit, which also covers closing the dialog by
    // Escape or the title bar.
    connect(cmdQuit, &QPushButton::clicked, this, &QDialog::reject);
    resize(660, 420);
}
