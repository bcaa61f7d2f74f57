#pragma once

// Backups of the research database: consistent copies made by the engine's
// online backup, kept in a "Backups" folder beside the database under names that
// tell their date and time to the second ("WebSites-2026-12-13T081502.mdb"; a
// copy made before an import, a compaction or a restore says so:
// "WebSites-2026-12-13T081502-before-import.mdb"), thinned out by a rotation,
// and put back in place of a damaged or unwanted database.
//
// A copy is written under a temporary name of its own, checked, flushed to disk
// and only then renamed to its final name in one step: a file with a backup's
// name has always passed the check. Backups of one catalog are made one at a
// time (a lock in the backup folder, let go by the system when a program
// stops), so that temporary files a stopped backup left behind are removed by
// the next one without touching another's. The database itself is only ever
// read by a backup. Every failure raises DbError with a description for the user.

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace backup {

// How many backups the rotation keeps: the newest of each of the last
// `daily` days, `weekly` weeks and `monthly` months that have one.
struct Rotation {
    int daily = 7;
    int weekly = 4;
    int monthly = 6;
};

// Why a backup was made. A safety copy (any but Routine) is kept out of the
// rotation for `kSafetyDays` after it was made.
enum class Reason { Routine, BeforeImport, BeforeCompaction, BeforeRestore };
inline constexpr int kSafetyDays = 30;

// A backup file: its path, the time in its name, why it was made, and what it
// holds (counts are -1 until read).
struct Entry {
    QString path;
    QDateTime time;
    int sources = -1;
    int notes = -1;
    Reason reason = Reason::Routine;
};

// The folder of the backups of `database`: "Backups" beside it, or, when the
// user chose a folder for backups (`chosen`, on another disk say), a folder of
// this catalog's own inside it, named after the catalog's folder
// ("home_ann_.local_share_Quellmark"), so that two catalogs' backups never mix.
// Every function below that takes a `folder` takes such a folder; empty means
// "Backups" beside the database.
QString folderFor(const QString& database, const QString& chosen = {});
// The final name of a backup of `database` made at `time`; `sequence` > 1
// tells apart backups made within the same second.
QString fileNameFor(const QString& database, const QDateTime& time, int sequence = 1,
                    Reason reason = Reason::Routine);
// The time a backup's file name tells, or nothing when the name is not one of
// `database`'s backups.
std::optional<QDateTime> timeOf(const QString& database, const QString& fileName);
// The backup that a file name names: its time and reason (path as given).
std::optional<Entry> entryOf(const QString& database, const QString& fileName);
// Words for a reason, for lists: "before an import"; empty for a routine backup.
QString reasonText(Reason reason);

// The backups of `database` in its folder, newest first, counts not read.
QList<Entry> list(const QString& database, const QString& folder = {});
// Reads the counts of sources and notes of a backup (-1 each when it cannot).
void readCounts(Entry& entry);

// Which of the backups made at `times` the rotation keeps, as indexes into
// `times`, ascending. A backup dated after the second of `now` (a clock set
// back), and one that `pinned` marks (a safety copy), is always kept and counts
// towards no period.
QList<int> toKeep(const QList<QDateTime>& times, const QDateTime& now, const Rotation& rotation,
                  const QList<bool>& pinned = {});

struct Options {
    // Stop and leave no backup when the copy and its check are not done by then.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Pages copied per step between looks at the deadline.
    int pagesPerStep = 256;
    // Why the backup is made; it goes into the name.
    Reason reason = Reason::Routine;
    // How long to wait for another backup of the same catalog to end, when no deadline comes first.
    std::chrono::milliseconds waitForOther = std::chrono::minutes(5);
    // Where the backups go (see folderFor); empty: "Backups" beside the database.
    QString folder;
    // Set from another thread: stop as at a deadline, leaving no backup.
    const std::atomic<bool>* stop = nullptr;
};

// The outcome of make(): the backup's path, or nothing when the deadline
// passed (the temporary file is gone then).
struct Made {
    std::optional<QString> path;
};

// Makes a backup of the research database file `database` (open or not, in
// this or another program) dated `now`, checks it and applies the rotation,
// which never takes the new backup. A file that is not a research database is
// refused before anything is written. The path returned names a file that
// exists and passed the check.
Made make(const QString& database, const QDateTime& now, const Rotation& rotation = {},
          const Options& options = {});

// Whether an exit should make a backup: there is none younger than `interval`,
// and the database file was written after the newest backup was made.
bool isDue(const QString& database, const QDateTime& now,
           std::chrono::hours interval = std::chrono::hours(24), const QString& folder = {});

// The verdict on a database file before it is opened.
enum class Health {
    Sound,     // opens and passes the engine's quick check
    Damaged,   // the engine finds it corrupt, not a database, or failing the check
    Unchecked, // could not be looked at (missing, locked, no permission) or not in time: not judged
};
struct Checked {
    Health health = Health::Unchecked;
    QString detail;    // the engine's words when not sound
    bool late = false; // the deadline ended the check
};
// The length of the file against its header first (a file cut short), then
// the engine's quick check, which reads every page: about a second per 100 MB.
// A deadline stops it there, unjudged unless the first look found the damage.
Checked check(const QString& database,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// The newest backup of `database` that passes the check, with its counts.
std::optional<Entry> newestGood(const QString& database, const QString& folder = {});

// Throws DbError saying what `path` is unless it is a regular file holding a
// research database: "not found", "a folder", "a named pipe", "a SQLite database
// without the research tables (it holds moz_places, ...)", "not a database".
// `what` names the file in the message ("The backup", "The database").
void requireCatalog(const QString& path, const QString& what);

// The name of what is at `path` when it is not a regular file ("a folder", "a
// named pipe (FIFO)", "a device"), or "not found"; empty for a regular file.
QString notAFile(const QString& path);

// Puts the backup `backupFile` in place of `database`, in one step. A database
// file there that `damaged` says is damaged is kept beside it as
// "<name>-damaged-<time>.mdb" (returned); a sound one is first backed up as a
// safety copy. A backup that is not a research database is refused. The
// database must not be open in this program.
struct Restored {
    QString keptAs; // the damaged file's new name, or the backup of the sound one
};
Restored restore(const QString& database, const QString& backupFile, bool damaged, const QDateTime& now,
                 const Rotation& rotation = {}, const QString& folder = {});

// Removes what a stopped restore left beside the database (its temporary copy).
// Only a program that holds the catalog calls it.
void removeRestoreLeftovers(const QString& database);

// Keeps a damaged database file beside itself as "<name>-damaged-<time>.mdb",
// its unfinished write's journal with it, and returns that name. The database's
// own name is left in place when `keepName` (a hard link), else it is moved.
QString keepDamaged(const QString& database, const QDateTime& now, bool keepName);

// Salvage: what can still be read of a damaged database, in a new file.
struct TableSalvage {
    QString table;
    qint64 saved = 0;   // rows copied
    int unreadable = 0; // stretches of the table (a row, a page or more) that could not be read
};
struct Salvaged {
    QString path; // the new file, "<name>-salvaged-<time>.mdb" beside the database
    int sources = 0;
    int notes = 0;
    QDateTime lastWritten; // when the damaged file was last written
    QList<TableSalvage> tables;
    bool complete() const; // every row of every table was read
};
// Copies every readable row of the research tables and of the program's own
// tables of `database` (which is only read) into a new file beside it, builds
// the indexes afresh and leaves the search tables to be made again. The new
// file passes the engine's integrity check before it gets its name; what a
// stopped salvage left is removed first (the caller holds the catalog). Throws
// DbError (leaving no new file) when nothing can be salvaged or the deadline
// passes.
// Puts a salvaged copy (made by salvage() beside the damaged `database`) in its
// place in one step; the damaged file is kept as "<name>-damaged-<time>.mdb",
// whose name is returned.
QString useSalvaged(const QString& database, const QString& salvagedFile, const QDateTime& now);

// `progress` is told the rows copied so far now and then; false from it stops the salvage.
struct SalvageOptions {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::function<bool(qint64 rows)> progress;
};
Salvaged salvage(const QString& database, const QDateTime& now, const SalvageOptions& options = {});

} // namespace backup
