#pragma once

// Backups of the research database seen from the window: the backup at an
// orderly exit, the one before a compaction or an import, the look at the file
// at start-up with the offer to restore, and the choice of a backup to restore.
// The copies themselves are made by store/Backup.h.

#include "store/Backup.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class App;
class QObject;
class QWidget;

// The rotation from the [Backup] settings (KeepDaily, KeepWeekly, KeepMonthly).
backup::Rotation BackupRotation(App& app);
// The folder of the open catalog's backups: "Backups" beside it, or this
// catalog's folder inside the one the [Backup] setting Folder names.
QString BackupFolder(App& app);

// Tools, Show Backups Folder: opens the folder of the backups in the file manager.
void ShowBackupsFolder(App& app);

// While the program runs: a backup once a day when the catalog changed, made
// once the user has left keyboard and mouse alone for a while (never while
// typing), off the window's thread. A failure is told at the next start, as
// one at the exit is. The [Backup] setting WhileOpen=0 turns it off. The
// object lives while the catalog is open; at its end a backup under way stops
// and leaves nothing.
struct DailyBackupTiming {
    std::chrono::milliseconds look = std::chrono::minutes(5); // how often it looks
    std::chrono::milliseconds idle = std::chrono::minutes(2); // how long the user must be away
};
std::unique_ptr<QObject> StartDailyBackups(App& app, DailyBackupTiming timing = {});

// Before the database is opened at start-up: tells of a backup the last exit
// could not make and checks the file. When it is damaged, what can be read of it
// is salvaged into a new file first, and the user chooses between that and the
// newest good backup, side by side, or ends the program (Quit) to decide later;
// the damaged file is kept beside whichever is put in place. Nothing is written
// into the damaged file. With a time limit a large file is only looked at as far
// as the limit allows (Unfinished); the caller checks it in full when it then
// fails to open.
enum class StartupCheck { NotDamaged, Restored, Quit, Unfinished };
StartupCheck CheckDatabaseAtStartup(App& app, const QString& database,
                                    std::optional<std::chrono::milliseconds> limit = std::nullopt);

// At an orderly exit, with the database still open: a backup when the catalog
// changed since the last one and that is older than a day, given at most a
// second. A backup that does not fit is left to a later exit; one that fails is
// told at the next start-up. Never stops the exit.
void BackupAtExit(App& app);

// Before a compaction or an import (`what` names it for the message): a safety
// copy of the open database, named for `reason` and kept out of the rotation for
// a while. True to go on: it was made, or the user chose to go on without it.
bool BackupBefore(App& app, const QString& what, backup::Reason reason);

// The list of backups with their dates and counts; the one the user chose.
std::optional<backup::Entry> ChooseBackup(QWidget* parent, const QList<backup::Entry>& entries);

// Tools, Restore From Backup: lists the backups, asks, keeps the current file
// as a backup and puts the chosen one in place, then opens it. True when the
// database was replaced (the caller shows it afresh).
bool RestoreFromBackup(App& app);
