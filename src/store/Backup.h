#pragma once

// Backups of the research database: consistent copies made by the engine's
// online backup, kept in a "Backups" folder beside the database under names that
// tell their date and time ("WebSites-2026-12-13T0815.mdb"), thinned out by a
// rotation, and put back in place of a damaged or unwanted database.
//
// A copy is written under a temporary name, checked, flushed to disk and only
// then renamed to its final name in one step: a file with a backup's name has
// always passed the check. Temporary files a stopped backup left behind are
// removed by the next one. The database itself is only ever read by a backup.
// Every failure raises DbError with a description for the user.

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace backup {

// How many backups the rotation keeps: the newest of each of the last
// `daily` days, `weekly` weeks and `monthly` months that have one.
struct Rotation {
    int daily = 7;
    int weekly = 4;
    int monthly = 6;
};

// A backup file: its path, the time in its name, and what it holds (counts are
// -1 until read).
struct Entry {
    QString path;
    QDateTime time;
    int sources = -1;
    int notes = -1;
};

// The folder of the backups of `database`.
QString folderFor(const QString& database);
// The final name of a backup of `database` made at `time`; `sequence` > 1
// tells apart backups made within the same minute.
QString fileNameFor(const QString& database, const QDateTime& time, int sequence = 1);
// The time a backup's file name tells, or nothing when the name is not one of
// `database`'s backups.
std::optional<QDateTime> timeOf(const QString& database, const QString& fileName);

// The backups of `database` in its folder, newest first, counts not read.
QList<Entry> list(const QString& database);
// Reads the counts of sources and notes of a backup (-1 each when it cannot).
void readCounts(Entry& entry);

// Which of the backups made at `times` the rotation keeps, as indexes into
// `times`, ascending. A backup dated after the minute of `now` (a clock set
// back) is always kept and counts towards no period.
QList<int> toKeep(const QList<QDateTime>& times, const QDateTime& now, const Rotation& rotation);

struct Options {
    // Stop and leave no backup when the copy and its check are not done by then.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Pages copied per step between looks at the deadline.
    int pagesPerStep = 256;
};

// The outcome of make(): the backup's path, or nothing when the deadline
// passed (the temporary file is gone then).
struct Made {
    std::optional<QString> path;
};

// Makes a backup of the database file `database` (open or not, in this or
// another program) dated `now`, checks it and applies the rotation.
Made make(const QString& database, const QDateTime& now, const Rotation& rotation = {},
          const Options& options = {});

// Whether an exit should make a backup: there is none younger than `interval`,
// and the database file was written after the newest backup was made.
bool isDue(const QString& database, const QDateTime& now,
           std::chrono::hours interval = std::chrono::hours(24));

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
std::optional<Entry> newestGood(const QString& database);

// Puts the backup `backupFile` in place of `database`, in one step. A database
// file there that `damaged` says is damaged is kept beside it as
// "<name>-damaged-<time>.mdb" (returned); a sound one is first backed up in
// the rotation. The database must not be open in this program.
struct Restored {
    QString keptAs; // the damaged file's new name, or the backup of the sound one
};
Restored restore(const QString& database, const QString& backupFile, bool damaged, const QDateTime& now,
                 const Rotation& rotation = {});

} // namespace backup
