/*
 * Runs the backups of the research database: it reads the "Backup" settings, makes backups in the
 * background while the user is away, at exit and before risky operations, checks the file at
 * start-up and offers a salvaged copy or a backup when it is damaged, and lets the user restore by
 * hand. The copying, checking, listing and rotation are left to the backup:: functions; this file
 * gives them the folder, the rotation counts, deadlines and stop flags, and turns each DbError
 * into a prompt. A failure that nobody saw (in the background or at exit) is stored under
 * LastFailure and shown by the next start-up check. A restore closes the database before the file
 * is replaced and opens it again afterwards.
 */
#include "backup/Backup.h"

#include "backup/frmSalvage.h"
#include "common/Prompts.h"
#include "handoff/Handoff.h"
#include "store/DbError.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Settings.h"
#include "window/frmMain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString kSection = QStringLiteral("Backup");
const QString kLastFailure = QStringLiteral("LastFailure");

// Blank text, text that is not a number and negative numbers all give the fallback; for example "
// 3 " gives 3, and "-1" or "" give the fallback.
int setting(App& app, const QString& key, int fallback) {
    bool ok = false;
    const int value = app.settings.GetSetting(kSection, key, QString()).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

// The date is in the user's locale's short form and the time is on the 24-hour clock.
QString dateOf(const backup::Entry& entry) {
    return QLocale().toString(entry.time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           entry.time.toString(QStringLiteral("HH:mm"));
}

QString countsOf(const backup::Entry& entry) {
    // A negative count of sources marks an entry that could not be read, so no numbers are shown
    // for it.
    if (entry.sources < 0)
        return QStringLiteral("cannot be read");
    return QStringLiteral("%1 sources, %2 notes").arg(entry.sources).arg(entry.notes);
}

QString databasePath(App& app) {
    // With no database open (for example after a failed open) the configured file name is used, so
    // the backups can still be found and listed.
    return app.db.hasDatabase() ? app.db.DatabasePath() : app.ws.DatabaseFileName;
}

// The folder the user chose for backups, "~" standing for the home folder; empty for none.
QString chosenFolder(App& app) {
    QString chosen = app.settings.GetSetting(kSection, QStringLiteral("Folder"), QString()).trimmed();
    // Only "~" alone or "~/..." is expanded; for example "~/bk" becomes the home path plus "/bk",
    // while "~user" or "a~" stay as written.
    if (chosen == QLatin1String("~") || chosen.startsWith(QLatin1String("~/")))
        chosen = QDir::homePath() + chosen.mid(1);
    return chosen;
}

} // namespace

QString BackupFolder(App& app) {
    return backup::folderFor(databasePath(app), chosenFolder(app));
}

void ShowBackupsFolder(App& app) {
    // A folder that does not exist yet means no backup has been made, so the user is told where
    // they will go instead of being shown nothing.
    const QString folder = BackupFolder(app);
    if (!QFileInfo(folder).isDir()) {
        app.prompts.Information(
            QStringLiteral("No backup of the research database has been made yet. Backups "
                           "will be kept in %1.")
                .arg(folder),
            app.ws.AppTitle);
        return;
    }
    // The folder is handed to the desktop as a file URL; when that fails, the path is given in
    // words.
    if (!handoffOf(app).opener().open(QUrl::fromLocalFile(folder).toString()))
        app.prompts.Information(
            QStringLiteral("The file manager could not be started. The backups are in %1.").arg(folder),
            app.ws.AppTitle);
}

namespace {

// Looks now and then whether a backup is due and the user is away, and makes it on a thread of
// its own; the user's last key or click is seen by a filter on the whole application.
class DailyBackups : public QObject {
public:
    // The last input starts out as now, so the first background backup waits a full idle period
    // after start-up. The filter sits on the application object, so it sees events meant for any
    // object.
    DailyBackups(App& app, DailyBackupTiming timing) : m_app(app), m_timing(timing) {
        m_lastInput = std::chrono::steady_clock::now();
        QCoreApplication::instance()->installEventFilter(this);
        m_look.setInterval(int(timing.look.count()));
        connect(&m_look, &QTimer::timeout, this, &DailyBackups::look);
        m_look.start();
    }
    // Sets the stop flag that the running backup::make reads through options.stop, then waits for
    // the thread, so that the worker never outlives the object it reports back to.
    ~DailyBackups() override {
        m_stop = true;
        if (m_worker.joinable())
            m_worker.join();
    }
    DailyBackups(const DailyBackups&) = delete;
    DailyBackups& operator=(const DailyBackups&) = delete;

protected:
    // Keys, mouse buttons, the wheel and input-method text count as use, but mouse movement does
    // not. The event always goes on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            m_lastInput = std::chrono::steady_clock::now();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Checks run in this order: a backup is already running, there is no database, it is
    // read-only, or the WhileOpen setting is 0; then the user has not been away long enough; then
    // there are unsaved edits; then whether a backup is due within 24 hours.
    void look() {
        if (m_running || !m_app.db.hasDatabase() || m_app.db.isReadOnly() ||
            setting(m_app, QStringLiteral("WhileOpen"), 1) == 0)
            return;
        if (std::chrono::steady_clock::now() - m_lastInput < m_timing.idle)
            return;
        // An edit not saved yet is typing under way.
        if (m_app.ws.SiteChanged || m_app.ws.NoteChanged)
            return;
        const QString database = m_app.db.DatabasePath();
        const QDateTime now = QDateTime::currentDateTime();
        backup::Options options;
        options.folder = BackupFolder(m_app);
        options.stop = &m_stop;
        if (!backup::isDue(database, now, std::chrono::hours(24), options.folder))
            return;
        // A worker that has finished is still joinable, and assigning over a joinable std::thread
        // ends the program, so it is joined first.
        if (m_worker.joinable())
            m_worker.join();
        m_running = true;
        // The worker gets copies of the path, the time, the options and the rotation, which are
        // read here on the window's thread, so it reads no settings itself.
        m_worker = std::thread([this, database, now, options, rotation = BackupRotation(m_app)] {
            QString failure;
            try {
                backup::make(database, now, rotation, options);
            } catch (const DbError& error) {
                failure = error.description();
            }
            // The result comes back through this object's event queue, so m_running and the
            // settings are touched only on the window's thread; a failure is stored for the next
            // start-up to report.
            QMetaObject::invokeMethod(this, [this, failure] {
                m_running = false;
                if (!failure.isEmpty())
                    m_app.settings.SaveSetting(kSection, kLastFailure, failure);
            });
        });
    }

    App& m_app;
    DailyBackupTiming m_timing;
    QTimer m_look;
    // Set by the filter and read by look, both on the window's thread.
    std::chrono::steady_clock::time_point m_lastInput;
    // Shared with the worker through options.stop; only the destructor sets it.
    std::atomic<bool> m_stop{false};
    // Stops a second backup from starting while one is in progress; it is cleared only by the call
    // that the worker queues back.
    bool m_running = false;
    std::thread m_worker;
};

} // namespace

// Returned as a plain QObject: dropping it stops the timer and the filter, and stops and joins any
// backup in progress.
std::unique_ptr<QObject> StartDailyBackups(App& app, DailyBackupTiming timing) {
    return std::make_unique<DailyBackups>(app, timing);
}

// Each count falls back on its own to the default in backup::Rotation when its setting is missing,
// not a number, or negative.
backup::Rotation BackupRotation(App& app) {
    const backup::Rotation defaults;
    return {setting(app, QStringLiteral("KeepDaily"), defaults.daily),
            setting(app, QStringLiteral("KeepWeekly"), defaults.weekly),
            setting(app, QStringLiteral("KeepMonthly"), defaults.monthly)};
}

namespace {

// Salvages off the window's thread, with a progress window the user may cancel.
std::optional<backup::Salvaged> salvageWithProgress(App& app, const QString& database, QString& error) {
    // A range of 0 to 0 gives a busy bar with no end. The window appears only if salvaging takes
    // longer than 500 ms.
    QProgressDialog progress(QStringLiteral("Salvaging what can be read of the research database..."),
                             QStringLiteral("Cancel"), 0, 0, app.main);
    progress.setObjectName(QStringLiteral("frmSalvaging"));
    progress.setWindowTitle(app.ws.AppTitle);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    std::atomic<qint64> rows{0};
    std::atomic<bool> cancel{false};
    std::optional<backup::Salvaged> salvaged;
    // The nested loop keeps the windows painted and Cancel clickable while the worker runs; the
    // worker ends the loop with a queued call once it finishes or fails.
    QEventLoop loop;
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&cancel] { cancel = true; });
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        progress.setLabelText(
            QStringLiteral("Salvaging what can be read of the research database...\n%L1 rows "
                           "copied")
                .arg(rows.load()));
    });
    // The worker uses this function's locals by reference, so the join after the loop is needed
    // before they go out of scope.
    std::thread worker([&] {
        try {
            backup::SalvageOptions options;
            // Called by the salvage with the number of rows copied so far; returning false once
            // Cancel is clicked asks the salvage to stop.
            options.progress = [&](qint64 done) {
                rows = done;
                return !cancel;
            };
            salvaged = backup::salvage(database, QDateTime::currentDateTime(), options);
        } catch (const DbError& failure) {
            error = failure.description();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    tick.start();
    loop.exec();
    worker.join();
    return salvaged;
}

} // namespace

StartupCheck CheckDatabaseAtStartup(App& app, const QString& database,
                                    std::optional<std::chrono::milliseconds> limit) {
    // A stored failure is cleared before it is shown, so it is reported at only one start-up.
    const QString failure = app.settings.GetSetting(kSection, kLastFailure, QString());
    if (!failure.isEmpty()) {
        app.settings.SaveSetting(kSection, kLastFailure, QString());
        app.prompts.Information(QStringLiteral("The backup at the last exit could not be made:\r") + failure +
                                    QStringLiteral("\r\rThe research database itself was not touched."),
                                app.ws.AppTitle);
    }

    // The busy cursor is shown only for the check and for the search for a good backup, not while
    // the progress window or the dialog waits for the user.
    std::optional<BusyCursor> busy(std::in_place);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limit)
        deadline = std::chrono::steady_clock::now() + *limit;
    // With a limit, a check that runs past the deadline comes back late and gives Unfinished, so
    // the caller can run the full check later without a limit.
    const backup::Checked checked = backup::check(database, deadline);
    if (checked.late)
        return StartupCheck::Unfinished;
    if (checked.health != backup::Health::Damaged)
        return StartupCheck::NotDamaged;
    busy.reset();

    QString salvageError;
    const std::optional<backup::Salvaged> salvaged = salvageWithProgress(app, database, salvageError);
    busy.emplace();
    const std::optional<backup::Entry> good = backup::newestGood(database, BackupFolder(app));
    busy.reset();
    const QString problem =
        QStringLiteral(
            "The research database %1 is damaged: parts of the file can no longer be read, so it is "
            "not opened as it is.\n\nWhat could still be read has been copied into a new file. "
            "Choose which to keep.")
            .arg(database);
    // The engine's first finding, without its heading.
    QString detail;
    // Heading lines start with "***". For example, "*** in database main ***\nPage 5: bad" gives
    // "Page 5: bad"; if every line is a heading, detail stays empty.
    for (const QString& line : checked.detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("***"))) {
            detail = line.trimmed();
            break;
        }
    }
    frmSalvage::Choice choice = frmSalvage::Choice::Quit;
    {
        frmSalvage dialog(problem, detail, salvaged, salvageError, good, app.main);
        dialog.exec();
        choice = dialog.choice();
    }
    // If the program was told to end while the dialog was open, nothing is replaced.
    if (app.endProgram)
        return StartupCheck::Quit;
    const QDateTime now = QDateTime::currentDateTime();
    try {
        // A choice is acted on only if what it needs exists; otherwise the code falls through to
        // the message that the program ends.
        if (choice == frmSalvage::Choice::UseSalvaged && salvaged) {
            const QString keptAs = backup::useSalvaged(database, salvaged->path, now);
            app.prompts.Information(
                QStringLiteral("The salvaged copy (%1 sources, %2 notes) is now the research "
                               "database.\r\rThe damaged file is kept as %3.")
                    .arg(salvaged->sources)
                    .arg(salvaged->notes)
                    .arg(keptAs),
                app.ws.AppTitle);
            return StartupCheck::Restored;
        }
        if (choice == frmSalvage::Choice::RestoreBackup && good) {
            // The true marks the current file as damaged, the same argument RestoreFromBackup
            // works out with a check.
            const backup::Restored restored =
                backup::restore(database, good->path, true, now, BackupRotation(app), BackupFolder(app));
            QString message = QStringLiteral("The backup made %1 has been restored.\r\rThe damaged file is "
                                             "kept as %2.")
                                  .arg(dateOf(*good), restored.keptAs);
            if (salvaged)
                message += QStringLiteral("\rThe salvaged copy is kept as %1.").arg(salvaged->path);
            app.prompts.Information(message, app.ws.AppTitle);
            return StartupCheck::Restored;
        }
    } catch (const DbError& error) {
        app.prompts.Information(
            error.description() +
                QStringLiteral("\r\rNothing was replaced; the damaged database is as it was. "
                               "Quellmark ends now."),
            app.ws.AppTitle);
        return StartupCheck::Quit;
    }
    QString message =
        QStringLiteral("The damaged research database is left as it is, and Quellmark ends now.");
    if (salvaged)
        message += QStringLiteral("\r\rThe salvaged copy is kept as %1; `quellmark-db restore` puts it or a "
                                  "backup in place.")
                       .arg(salvaged->path);
    app.prompts.Information(message, app.ws.AppTitle);
    return StartupCheck::Quit;
}

void BackupAtExit(App& app) {
    // No backup is made with no database open or with the AtExit setting at 0, and none unless one
    // is due within 24 hours.
    if (!app.db.hasDatabase() || setting(app, QStringLiteral("AtExit"), 1) == 0)
        return;
    const QString database = app.db.DatabasePath();
    const QDateTime now = QDateTime::currentDateTime();
    try {
        backup::Options options;
        options.folder = BackupFolder(app);
        if (!backup::isDue(database, now, std::chrono::hours(24), options.folder))
            return;
        options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // A copy that does not fit in the second is given up; a later exit makes it.
        backup::make(database, now, BackupRotation(app), options);
    } catch (const DbError& error) {
        // Nobody is left to see a message at exit, so the failure is kept for the next start-up
        // check.
        app.settings.SaveSetting(kSection, kLastFailure, error.description());
    }
}

// Gives true when there is no database, when the backup was made, or when the user agrees to go on
// without it; false only when the user declines.
bool BackupBefore(App& app, const QString& what, backup::Reason reason) {
    if (!app.db.hasDatabase())
        return true;
    try {
        // The busy cursor is inside the try, so it is gone before the question is asked.
        const BusyCursor busy;
        backup::Options options;
        options.reason = reason;
        options.folder = BackupFolder(app);
        // A result without a path means the copy did not finish, and is treated like any other
        // failure.
        if (backup::make(app.db.DatabasePath(), QDateTime::currentDateTime(), BackupRotation(app), options)
                .path)
            return true;
        throw DbError(QStringLiteral("It did not finish."));
    } catch (const DbError& error) {
        return app.prompts.YesNo(QStringLiteral("The backup before %1 could not be made:\r%2\r\rThe research "
                                                "database was not touched. Go on without a backup?")
                                     .arg(what, error.description()),
                                 app.ws.AppTitle, PromptIcon::Exclamation);
    }
}

// The first row is selected at the start, and a double click works like Restore. Cancel or a
// missing selection gives nullopt; otherwise a copy of the chosen entry is returned.
std::optional<backup::Entry> ChooseBackup(QWidget* parent, const QList<backup::Entry>& entries) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmRestore"));
    dialog.setWindowTitle(QStringLiteral("Restore From Backup"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Choose the backup to put in place of the research database. "
                                                "The database as it is now is kept as a backup first."),
                                 &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstBackups"));
    for (const backup::Entry& entry : entries)
        list->addItem(QStringLiteral("%1    %2    %3")
                          .arg(dateOf(entry), countsOf(entry), QFileInfo(entry.path).fileName()));
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    auto* restore = new QPushButton(QStringLiteral("&Restore..."), &dialog);
    restore->setObjectName(QStringLiteral("cmdRestore"));
    restore->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(restore, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    dialog.resize(560, 320);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return std::nullopt;
    return entries.value(list->currentRow());
}

// Gives false when the restore is refused, nothing is there to restore, or the user cancels; true
// once a restore has been tried, whether it worked or not.
bool RestoreFromBackup(App& app) {
    // A catalog open read-only (another program holds it) is not replaced under that program.
    if (app.db.hasDatabase() && app.db.isReadOnly()) {
        app.prompts.Information(
            QStringLiteral("The research database is open read-only: it cannot be restored from here now."),
            app.ws.AppTitle);
        return false;
    }
    const QString database = databasePath(app);
    QList<backup::Entry> entries = backup::list(database, BackupFolder(app));
    if (entries.isEmpty()) {
        app.prompts.Information(
            QStringLiteral("There are no backups of the research database in %1 yet.").arg(BackupFolder(app)),
            app.ws.AppTitle);
        return false;
    }
    {
        const BusyCursor busy;
        // Counts are read only now, for the listed backups, because reading them opens each file.
        for (backup::Entry& entry : entries)
            backup::readCounts(entry);
    }
    const std::optional<backup::Entry> chosen = ChooseBackup(app.main, entries);
    if (!chosen)
        return false;
    if (!app.prompts.YesNo(QStringLiteral("Put the backup made %1 (%2) in place of the research database?\r\r"
                                          "The database as it is now is kept as a backup first.")
                               .arg(dateOf(*chosen), countsOf(*chosen)),
                           app.ws.AppTitle, PromptIcon::Question))
        return false;

    std::optional<BusyCursor> busy(std::in_place);
    // The file is closed before it is replaced, and the check below reads the file as it is on
    // disk.
    app.db.CloseDatabase();
    QString message;
    try {
        const bool damaged = backup::check(database).health == backup::Health::Damaged;
        const backup::Restored restored =
            backup::restore(database, chosen->path, damaged, QDateTime::currentDateTime(),
                            BackupRotation(app), BackupFolder(app));
        message =
            QStringLiteral("The backup made %1 has been restored.\r\rThe database as it was is kept as %2.")
                .arg(dateOf(*chosen), restored.keptAs);
    } catch (const DbError& error) {
        message =
            error.description() + QStringLiteral("\r\rNothing was restored; the database is as it was.");
    }
    // The database is opened again in either case, so the program goes on with the restored file
    // or the unchanged one; the outcome of the open is not looked at here.
    app.db.OpenResearchDatabase(database);
    busy.reset();
    app.prompts.Information(message, app.ws.AppTitle);
    return true;
}
