/*
 * Makes, lists, thins out, checks and restores timestamped copies of a SQLite research catalog,
 * and salvages the readable rows of a damaged one. make holds a per-folder lock, removes a stopped
 * run's temporary files, claims a free name with an empty ".partial" file, fills it through
 * copyChecked (the engine's online backup followed by a quick check), renames it into place and
 * then thins the folder with applyRotation, which uses list, entryOf and toKeep. restore and
 * useSalvaged replace the database with a checked file only after the current file has been kept,
 * either as a backup or under a "-damaged-" name. salvage builds a fresh catalog and walks each
 * table's rows in rowid order, seeking past pages it cannot read. In make, restore and salvage the
 * new file is written under a temporary name and renamed to its final name only after it has
 * passed a check.
 */
#include "store/Backup.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {
namespace {

using Clock = std::chrono::steady_clock;

// Suffix of a file still being written. Because of it, list() never takes such a file for a
// backup: entryOf's pattern needs the name to end in the database's suffix, and
// "cat-….mdb.partial" does not. removeLeftovers and salvage delete these files by this suffix.
const QString kPartial = QStringLiteral(".partial");
// A stamp with no colons, so it is usable in file names; 14:05:09 gives "T140509". entryOf reads
// the first four time digits with kMinuteFormat and treats the last two, which are optional, as
// seconds.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HHmmss");
// Names made before backups told the second.
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd'T'HHmm");
// Part of the single temporary name restore uses beside the database: stem + "-restoring" +
// ".partial".
const QString kRestoring = QStringLiteral("-restoring");

// Links a Reason to the tag written into file names and to the words shown to the user.
struct ReasonName {
    Reason reason;
    QLatin1StringView tag;
    QLatin1StringView words;
};
// Only three reasons appear here. Any other reason, Reason::Routine among them, gets no tag in
// fileNameFor and empty text from reasonText, and entryOf rejects any tag that is not in this
// table.
constexpr ReasonName kReasons[] = {
    {Reason::BeforeImport, QLatin1StringView("before-import"), QLatin1StringView("before an import")},
    {Reason::BeforeCompaction, QLatin1StringView("before-compaction"),
     QLatin1StringView("before a compaction")},
    {Reason::BeforeRestore, QLatin1StringView("before-restore"), QLatin1StringView("before a restore")},
};

// Callers that make another system call first save errno in a variable before they pass it here
// (flushToDisk, BackupLock).
QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Encodes a QString path into the byte form that the POSIX calls in this file take.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// completeBaseName stops at the last dot, so "my.cat.mdb" gives the stem "my.cat".
QString stemOf(const QString& database) {
    return QFileInfo(database).completeBaseName();
}

// Falls back to "mdb" for a database with no suffix. fileNameFor and entryOf both call this, so
// the names made and the names matched always agree.
QString suffixOf(const QString& database) {
    const QString suffix = QFileInfo(database).suffix();
    return suffix.isEmpty() ? QStringLiteral("mdb") : suffix;
}

// Flushes a file or a folder to disk; a folder so that a new name in it
// survives a power cut.
void flushToDisk(const QString& path) {
    // A read-only descriptor is enough for fsync here, and it also opens a folder, which a write
    // open would not.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DbError(QStringLiteral("Could not open %1: %2").arg(path, systemError(errno)));
    // errno is saved straight after fsync because close could overwrite it before the message is
    // built.
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw DbError(QStringLiteral("Could not write %1 to disk: %2").arg(path, systemError(error)));
}

// Ignores every failure, a missing file included. Cleanup paths use it so the error that caused
// the cleanup is the one thrown.
void removeQuietly(const QString& path) {
    ::unlink(native(path).constData());
}

// Held while one backup of a catalog is made: a second one waits for it, and a backup that
// finds a temporary file knows that no running backup owns it. The system lets the lock go
// when its program stops, however it stops.
class BackupLock {
public:
    // Tries the lock every 20 ms until `until`. On timeout it does not throw but leaves held()
    // false, so make can tell a passed deadline from a lock another run keeps.
    BackupLock(const QString& folder, Clock::time_point until) {
        const QString path = QDir(folder).filePath(QStringLiteral(".backup.lock"));
        // O_NOFOLLOW refuses a symbolic link placed at the lock's name, and 0600 keeps the lock
        // file to its owner.
        m_fd = ::open(native(path).constData(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            throw DbError(QStringLiteral("Could not write in the backup folder %1: %2")
                              .arg(folder, systemError(errno)));
        // LOCK_NB lets the loop look at the deadline between attempts. EINTR and EWOULDBLOCK
        // retry; any other error closes the descriptor and throws.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                // errno is saved before close, which may change it.
                const int error = errno;
                ::close(m_fd);
                throw DbError(QStringLiteral("Could not lock the backup folder %1: %2")
                                  .arg(folder, systemError(error)));
            }
            // On timeout the descriptor is closed and set to -1, so held() reports false and the
            // destructor does not close it a second time.
            if (Clock::now() >= until) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Closing the descriptor releases the flock.
    ~BackupLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BackupLock(const BackupLock&) = delete;
    BackupLock& operator=(const BackupLock&) = delete;
    // False only after a timeout in the constructor; every other failure throws.
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// One engine connection, closed at the end of its scope.
class Handle {
public:
    // A failed open can still hand back a connection that holds the error text. The message is
    // taken from that connection, which is then closed, so a null get() is the only sign of
    // failure.
    Handle(const QString& path, int flags) {
        const int rc = sqlite3_open_v2(native(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            m_code = rc;
            // When no connection was returned at all, the text comes from the result code.
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
        } else {
            // Extended result codes are switched on, so callers mask with 0xff before they compare
            // against primary codes such as SQLITE_FULL or SQLITE_INTERRUPT.
            sqlite3_extended_result_codes(m_db, 1);
        }
    }
    // sqlite3_close on a null pointer does nothing, so a failed open needs no special case.
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    sqlite3* get() const { return m_db; }
    int openCode() const { return m_code; }
    const QString& openError() const { return m_error; }
    // Once the open has failed there is no connection, so the stored open error is used instead.
    QString message() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_error; }

private:
    sqlite3* m_db = nullptr;
    int m_code = SQLITE_OK;
    QString m_error;
};

// Outcome of quickCheck: code tells whether the check ran to its end, and rows hold what it found.
struct CheckResult {
    int code = SQLITE_OK; // the engine's result code of the check itself
    // When damage is found, one row per problem.
    QStringList rows;     // "ok" alone when sound
    QString message;
};

// Runs the quick check on an open connection; a deadline, or `halt` set from another thread,
// interrupts it. The engine checks every page inside one step of its program, where no progress
// handler runs: a watch of its own interrupts it at the deadline (looking at `halt` every ten
// milliseconds meanwhile), and again every millisecond until the check has ended (an interrupt
// before the statement runs is lost).
CheckResult quickCheck(sqlite3* db, const std::optional<Clock::time_point>& deadline,
                       const std::atomic<bool>* halt = nullptr) {
    // The watch thread is made only when there is a deadline or a halt flag; a plain check runs
    // with no second thread.
    CheckResult result;
    std::optional<std::jthread> watch;
    if (deadline || halt) {
        watch.emplace(
            [db, limit = deadline.value_or(Clock::time_point::max()), halt](const std::stop_token& stop) {
                // The mutex and condition only give a sleep that the stop token can cut short. The
                // predicate is always false, so a wait ends only on its timeout or on stop.
                std::mutex mutex;
                std::condition_variable_any wake;
                std::unique_lock lock(mutex);
                if (!halt) {
                    // Without a halt flag there is one wait, until the deadline or until
                    // quickCheck stops the watch.
                    wake.wait_until(lock, stop, limit, [] { return false; });
                } else {
                    // With a halt flag the thread wakes every 10 ms to read it as well as the
                    // clock.
                    while (!stop.stop_requested() && !*halt && Clock::now() < limit)
                        wake.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
                }
                // Once the limit has passed or `halt` is set, this loop keeps interrupting until
                // quickCheck, after its step returns, requests stop by resetting the watch.
                while (!stop.stop_requested()) {
                    sqlite3_interrupt(db);
                    wake.wait_for(lock, stop, std::chrono::milliseconds(1), [] { return false; });
                }
            });
    }
    sqlite3_stmt* stmt = nullptr;
    // A failure to prepare leaves code as the prepare's error and no rows.
    result.code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (result.code == SQLITE_OK) {
        // Every row is collected; SQLITE_DONE is mapped to SQLITE_OK, so OK means the check ran to
        // its end.
        while ((result.code = sqlite3_step(stmt)) == SQLITE_ROW)
            result.rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (result.code == SQLITE_DONE)
            result.code = SQLITE_OK;
    }
    // The error text is read here, while the statement still exists and no other call has touched
    // the connection.
    if (result.code != SQLITE_OK)
        result.message = QString::fromUtf8(sqlite3_errmsg(db));
    watch.reset(); // stopped and joined before the connection is used again
    // The statement is finalised only after the watch has been joined, so no interrupt can land on
    // a later statement.
    sqlite3_finalize(stmt);
    return result;
}

// Sound means the check finished and returned exactly the single row "ok".
bool sound(const CheckResult& result) {
    return result.code == SQLITE_OK && result.rows == QStringList{QStringLiteral("ok")};
}

// The header's page count against the file's length: a file cut short is found
// without reading it all.
bool cutShort(const QString& path) {
    // A file that cannot be opened, or that is not a SQLite file, counts as not cut short; the
    // engine's check then judges it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the fixed 100-byte header is read, never the pages.
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith("SQLite format 3"))
        return false;
    auto be32 = [&header](int at) {
        return quint32(quint8(header[at])) << 24 | quint32(quint8(header[at + 1])) << 16 |
               quint32(quint8(header[at + 2])) << 8 | quint32(quint8(header[at + 3]));
    };
    // The page size is the big-endian 16-bit value at offset 16, and 1 stands for 65536. The page
    // count at offset 28 is trusted only when the change counter at 24 equals the version-valid
    // number at 92, and sizes below 512 are rejected as nonsense.
    qint64 pageSize = (quint32(quint8(header[16])) << 8) | quint8(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    // The count is valid only when written by the same change as the counter.
    if (be32(24) != be32(92) || pageSize < 512)
        return false;
    // For example, a header of 10 pages of 4096 bytes needs 40960 bytes, so a 32768-byte file is
    // cut short. A file longer than its pages is not flagged.
    return qint64(be32(28)) * pageSize > file.size();
}

// Copies the database at `source` into the new file `target` with the engine's
// online backup and checks the copy. False (and no target) when the deadline
// passed; throws with no target left on any failure.
bool copyChecked(const QString& source, const QString& target, const Options& options) {
    // All work sits inside the try, so any DbError removes the target before it propagates.
    try {
        {
            // This scope closes both connections before the target is reopened read-only for its
            // check.
            Handle from(source, SQLITE_OPEN_READONLY);
            if (!from.get())
                throw DbError(QStringLiteral("Could not read %1: %2").arg(source, from.openError()));
            // No SQLITE_OPEN_CREATE flag is passed, so the target must already exist; make and
            // restore create it empty with createEmpty first.
            Handle to(target, SQLITE_OPEN_READWRITE);
            if (!to.get())
                throw DbError(QStringLiteral("Could not write %1: %2").arg(target, to.openError()));
            // The copy is checked and flushed as a whole before it counts.
            sqlite3_exec(to.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                         nullptr);
            // Copies the whole main database of the source into the main database of the target.
            sqlite3_backup* copy = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!copy)
                throw DbError(QStringLiteral("Could not copy %1: %2").arg(source, to.message()));
            int rc = SQLITE_OK;
            bool late = false;
            for (;;) {
                // std::max keeps each step to at least one page. A zero or negative setting would
                // otherwise copy everything in one step and leave no point at which to look at the
                // deadline.
                rc = sqlite3_backup_step(copy, std::max(1, options.pagesPerStep));
                if (rc == SQLITE_DONE)
                    break;
                // Any other error ends the loop; it is reported after finish, from rc.
                if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                // The deadline and the stop flag are looked at after every step, busy or not.
                if ((options.deadline && Clock::now() > *options.deadline) ||
                    (options.stop && *options.stop)) {
                    late = true;
                    break;
                }
                // Another program is writing the database: the copy goes on after its commit.
                if (rc != SQLITE_OK)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // The backup object is finished on every path before the connections close.
            sqlite3_backup_finish(copy);
            // A passed deadline is not an error: the target is removed and the caller gets false.
            if (late) {
                removeQuietly(target);
                return false;
            }
            // The full rc is compared with the source's error code to choose whose message
            // explains it. A full disk is named plainly whatever its extended code.
            if (rc != SQLITE_DONE) {
                const QString why =
                    (rc & 0xff) == SQLITE_FULL
                        ? QStringLiteral("the disk is full")
                        : QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral(" (") +
                              (rc == sqlite3_errcode(from.get()) ? from.message() : to.message()) +
                              QLatin1Char(')');
                throw DbError(QStringLiteral("Could not write a copy in %1: %2")
                                  .arg(QFileInfo(target).absolutePath(), why));
            }
        }
        // The copy is reopened from disk, so the check reads what was actually written.
        Handle copy(target, SQLITE_OPEN_READONLY);
        if (!copy.get())
            throw DbError(QStringLiteral("Could not read the backup %1: %2").arg(target, copy.openError()));
        // The same deadline and stop flag that bounded the copy also bound its check.
        const CheckResult checked = quickCheck(copy.get(), options.deadline, options.stop);
        // An interrupted check is treated as a passed deadline: no file and a false result.
        if ((checked.code & 0xff) == SQLITE_INTERRUPT) {
            removeQuietly(target);
            return false;
        }
        // The message comes from the engine's error when there is one, and otherwise from the
        // first problem row.
        if (!sound(checked))
            throw DbError(
                QStringLiteral("The backup %1 failed its check: %2")
                    .arg(target, checked.message.isEmpty() ? checked.rows.value(0) : checked.message));
        // The copy keeps the source's permission bits, plus owner read and write, so the owner can
        // always read and later remove it.
        QFile::setPermissions(target,
                              QFile::permissions(source) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The file's contents are flushed here; its folder is flushed by renameInPlace once the
        // final name exists.
        flushToDisk(target);
        return true;
    } catch (const DbError&) {
        // Whatever failed, no half-made target is left behind.
        removeQuietly(target);
        throw;
    }
}

// Makes the folder if needed; the message tells why it could not be.
void makeFolder(const QString& folder) {
    // Makes the last level only, so the parent must already exist. EEXIST passes only when the
    // existing entry is a folder, so a plain file at that name still fails.
    if (::mkdir(native(folder).constData(), 0777) == 0 || (errno == EEXIST && QFileInfo(folder).isDir()))
        return;
    throw DbError(QStringLiteral("Could not make the backup folder %1: %2").arg(folder, systemError(errno)));
}

// Creates `path` as a new empty file: false when the name is taken; the message says why it
// could not be made otherwise, naming the folder as `folderWords` ("backup folder").
bool createEmpty(const QString& path, const QString& folderWords) {
    // O_EXCL claims the name in one step, so two runs can never pick the same temporary file.
    const int fd = ::open(native(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    // False only when the name is already taken; any other failure throws.
    if (fd < 0 && errno == EEXIST)
        return false;
    if (fd < 0)
        throw DbError(QStringLiteral("Could not write in the %1 %2: %3")
                          .arg(folderWords, QFileInfo(path).absolutePath(), systemError(errno)));
    ::close(fd);
    return true;
}

// rename replaces an existing file at `to` in one step. The folder is then flushed so the new name
// survives a power cut.
void renameInPlace(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw DbError(QStringLiteral("Could not rename %1 to %2: %3").arg(from, to, systemError(errno)));
    flushToDisk(QFileInfo(to).absolutePath());
}

// An empty folder means the default folder beside the database, as folderFor gives it.
QString folderOf(const QString& database, const QString& folder) {
    return folder.isEmpty() ? folderFor(database) : folder;
}

// Runs only under BackupLock, as make calls it. The pattern "stem-*.partial*" also matches files
// the engine left beside a partial, such as "….partial-journal".
void removeLeftovers(const QString& database, const QString& backups) {
    const QDir folder(backups);
    const QString prefix = stemOf(database) + QLatin1Char('-');
    for (const QString& name : folder.entryList(
             {prefix + QStringLiteral("*") + kPartial + QStringLiteral("*")}, QDir::Files | QDir::Hidden)) {
        removeQuietly(folder.filePath(name));
    }
}

// Thins the backups out; the one just made (`made`) is never taken, whatever its name says.
void applyRotation(const QString& database, const QString& folder, const QDateTime& now,
                   const Rotation& rotation, const QString& made) {
    // list returns the entries newest first, and toKeep answers with indexes into this same list.
    const QList<Entry> entries = list(database, folder);
    QList<QDateTime> times;
    QList<bool> pinned;
    for (const Entry& entry : entries) {
        times << entry.time;
        // A backup is pinned when it has a reason other than Routine and is younger than
        // kSafetyDays days; pinned backups always stay.
        pinned << (entry.reason != Reason::Routine && entry.time > now.addDays(-kSafetyDays));
    }
    const QList<int> keep = toKeep(times, now, rotation, pinned);
    for (int i = 0; i < entries.size(); ++i) {
        // The file just made is never removed, even when its name puts it outside what toKeep
        // keeps.
        if (!keep.contains(i) && entries[i].path != made)
            removeQuietly(entries[i].path);
    }
}

// The same file, by device and inode, and its length.
struct Identity {
    // make compares one Identity taken before rotation with one taken after, to prove the checked
    // file is still the one under its name.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    bool operator==(const Identity&) const = default;
};
// Missing files and anything that is not a regular file give nullopt.
std::optional<Identity> identityOf(const QString& path) {
    struct stat info {};
    if (::stat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino, info.st_size};
}

} // namespace

// With no chosen folder, backups go into "Backups" beside the database. Otherwise they go into a
// subfolder of `chosen` named after the database's folder: "/data/research" gives "data_research",
// and the root folder gives "root".
QString folderFor(const QString& database, const QString& chosen) {
    const QDir beside = QFileInfo(database).absoluteDir();
    if (chosen.trimmed().isEmpty())
        return beside.filePath(QStringLiteral("Backups"));
    QString label = QDir::cleanPath(beside.absolutePath());
    // Leading slashes are dropped so the label does not start with "_".
    while (label.startsWith(QLatin1Char('/')))
        label.remove(0, 1);
    label.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (label.isEmpty())
        label = QStringLiteral("root");
    return QDir(QDir::cleanPath(chosen.trimmed())).filePath(label);
}

// Builds stem-stamp[-sequence][-tag].suffix. For stem "cat", time 09:30:05, sequence 2 and
// BeforeImport, the result is "cat-<day>T093005-2-before-import.mdb".
QString fileNameFor(const QString& database, const QDateTime& time, int sequence, Reason reason) {
    QString name = stemOf(database) + QLatin1Char('-') + time.toString(kTimeFormat);
    // Sequence 1 adds no number, so the first backup of a second has the plainest name.
    if (sequence > 1)
        name += QLatin1Char('-') + QString::number(sequence);
    for (const ReasonName& known : kReasons) {
        if (known.reason == reason)
            name += QLatin1Char('-') + known.tag;
    }
    return name + QLatin1Char('.') + suffixOf(database);
}

std::optional<Entry> entryOf(const QString& database, const QString& fileName) {
    // Groups: 1 is the stamp to the minute, 2 the optional seconds, 3 the sequence (1 to 999999,
    // never with a leading zero), 4 the tag. The stem and the suffix are escaped, so dots or
    // brackets in them match only themselves.
    const QRegularExpression pattern(
        QLatin1Char('^') + QRegularExpression::escape(stemOf(database)) +
        QStringLiteral(R"(-(\d{4}-\d{2}-\d{2}T\d{4})(\d{2})?(?:-([1-9]\d{0,5}))?(?:-(before-[a-z]+))?\.)") +
        QRegularExpression::escape(suffixOf(database)) + QLatin1Char('$'));
    // Only the file name is matched, never the folders above it.
    const QRegularExpressionMatch match = pattern.match(QFileInfo(fileName).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    // The minute part is parsed first, so names without seconds still read.
    Entry entry{fileName, QDateTime::fromString(match.captured(1), kMinuteFormat)};
    if (!entry.time.isValid())
        return std::nullopt;
    const bool seconds = match.capturedLength(2) > 0;
    if (seconds) {
        const int second = match.captured(2).toInt();
        // Two digits allow 60 to 99; such names are not taken for backups.
        if (second > 59)
            return std::nullopt;
        entry.time = entry.time.addSecs(second);
    }
    // Within one second (one minute, for the older names) the sequence orders the backups.
    const int sequence = match.captured(3).toInt();
    // The sequence orders backups made within one time unit. A name without a number reads as 0,
    // so "…T093005-2" sorts 2 ms after "…T093005", and an older name "…T0930-3" reads as 09:30:03.
    // The caps keep the sequence inside its second or minute.
    entry.time =
        seconds ? entry.time.addMSecs(std::min(sequence, 999)) : entry.time.addSecs(std::min(sequence, 59));
    // A name without a tag keeps Entry's default reason.
    if (match.capturedLength(4) > 0) {
        const QString tag = match.captured(4);
        const auto known = std::find_if(std::begin(kReasons), std::end(kReasons),
                                        [&tag](const ReasonName& r) { return r.tag == tag; });
        // An unknown "before-" tag rejects the whole file rather than reading it as routine.
        if (known == std::end(kReasons))
            return std::nullopt;
        entry.reason = known->reason;
    }
    return entry;
}

std::optional<QDateTime> timeOf(const QString& database, const QString& fileName) {
    if (const std::optional<Entry> entry = entryOf(database, fileName))
        return entry->time;
    return std::nullopt;
}

// Empty text for any reason without a row in kReasons.
QString reasonText(Reason reason) {
    for (const ReasonName& known : kReasons) {
        if (known.reason == reason)
            return known.words;
    }
    return {};
}

// Only files are listed, and names entryOf does not accept are skipped: ".partial" files,
// "-damaged-" and "-salvaged-" copies, and the lock file.
QList<Entry> list(const QString& database, const QString& backups) {
    QList<Entry> entries;
    const QDir folder(folderOf(database, backups));
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (const std::optional<Entry> entry = entryOf(database, folder.filePath(name)))
            entries.append(*entry);
    }
    // The stable sort puts the newest first and keeps folder order among equal times.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.time > b.time; });
    return entries;
}

// Sets both counts to -1 when the file cannot be opened or queried; newestGood skips such entries.
void readCounts(Entry& entry) {
    try {
        Database db(entry.path, Database::OpenMode::ReadOnly);
        // Counts sources only: the row keyed by schema::kCategoriesKey is left out.
        entry.sources = db.Rows(QStringLiteral("SELECT count(*) FROM WebSites WHERE NodeKeyValue <> ?"),
                                {schema::kCategoriesKey})
                            .value(0)
                            .value(0)
                            .toInt();
        entry.notes = db.Rows(QStringLiteral("SELECT count(*) FROM Notes")).value(0).value(0).toInt();
    } catch (const DbError&) {
        entry.sources = entry.notes = -1;
    }
}

// Returns the indexes of `times` to keep, in ascending order.
QList<int> toKeep(const QList<QDateTime>& times, const QDateTime& now, const Rotation& rotation,
                  const QList<bool>& pinned) {
    QList<int> order;
    for (int i = 0; i < times.size(); ++i)
        order << i;
    // Newest first, so each period below keeps the newest backup it meets in each new day, week or
    // month.
    std::stable_sort(order.begin(), order.end(), [&times](int a, int b) { return times[a] > times[b]; });

    QSet<int> keep;
    QList<int> past;
    // Names tell the second, and the sequence of backups within it as milliseconds: whatever falls
    // in the present second is the past, however many backups it saw.
    QDateTime second = now;
    // Truncates now to a whole second; `latest` is the last millisecond of that second, the
    // highest time the sequence can give.
    second.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QDateTime latest = second.addMSecs(999);
    for (int i : order) {
        // Backups dated after the present second (a clock set back, for example) and pinned
        // backups are kept and take no part in the periods.
        if (times[i] > latest || pinned.value(i))
            keep.insert(i);
        else
            past << i;
    }
    // The newest backup stays whatever the settings say.
    if (!past.isEmpty())
        keep.insert(past.first());
    // Keeps the first backup of each new period key until `count` distinct keys have been kept.
    // With daily 3 and backups on days D, D, D-1 and D-3, it keeps the first of D, then D-1 and
    // D-3. A count of 0 keeps none.
    auto period = [&](int count, auto key) {
        QSet<qint64> seen;
        for (int i : past) {
            const qint64 k = key(times[i].date());
            if (seen.contains(k))
                continue;
            if (seen.size() >= count)
                break;
            seen.insert(k);
            keep.insert(i);
        }
    };
    period(rotation.daily, [](const QDate& d) { return d.toJulianDay(); });
    // The ISO week is keyed with its own year, so a week 1 that starts in late December is keyed
    // to the new year, as year*100+week.
    period(rotation.weekly, [](const QDate& d) {
        int year = 0;
        const int week = d.weekNumber(&year);
        return qint64(year) * 100 + week;
    });
    // A month is keyed as year*100+month, for example 12 for December.
    period(rotation.monthly, [](const QDate& d) { return qint64(d.year()) * 100 + d.month(); });

    QList<int> result(keep.begin(), keep.end());
    std::sort(result.begin(), result.end());
    return result;
}

Made make(const QString& database, const QDateTime& now, const Rotation& rotation, const Options& options) {
    // The source must be a readable research catalog before anything is written.
    requireCatalog(database, QStringLiteral("The database"));
    const QString folder = folderOf(database, options.folder);
    makeFolder(folder);
    // The lock is waited for until the earlier of the deadline and now+waitForOther.
    const Clock::time_point waitUntil =
        std::min(options.deadline.value_or(Clock::time_point::max()), Clock::now() + options.waitForOther);
    // Held until make returns, so the copy, the rename and the rotation all run under it.
    const BackupLock lock(folder, waitUntil);
    // A lock not won by the deadline yields an empty Made; a lock another run still holds after
    // waitForOther is an error.
    if (!lock.held()) {
        if (options.deadline && Clock::now() >= *options.deadline)
            return {};
        throw DbError(
            QStringLiteral("Another backup of %1 is being made and has not ended; try again when it "
                           "has.")
                .arg(database));
    }
    // Under the lock no other backup is under way: every temporary file is a stopped one's.
    removeLeftovers(database, folder);
    const QDir dir(folder);
    QString final;
    QString partial;
    // A name is free when neither the final file exists nor the partial could be claimed.
    // Sequences 1 to 1000 are tried before giving up.
    for (int sequence = 1;; ++sequence) {
        final = dir.filePath(fileNameFor(database, now, sequence, options.reason));
        partial = final + kPartial;
        if (!QFileInfo::exists(final) && createEmpty(partial, QStringLiteral("backup folder")))
            break;
        if (sequence > 999)
            throw DbError(QStringLiteral("Could not find a free name for a backup in %1.").arg(folder));
    }
    // copyChecked has already removed the partial when it returns false.
    if (!copyChecked(database, partial, options))
        return {};
    try {
        // On failure the partial, already checked, is removed so no leftover stays.
        renameInPlace(partial, final);
    } catch (const DbError&) {
        removeQuietly(partial);
        throw;
    }
    // Recorded before rotation, which removes files in the same folder.
    const std::optional<Identity> made = identityOf(final);
    // Rotation runs after the rename, so the new backup is in the list it thins.
    applyRotation(database, folder, now, rotation, final);
    // Only the file that passed the check, still there under its name, counts as made.
    if (!made || identityOf(final) != made)
        throw DbError(
            QStringLiteral("The backup %1 was not kept: the file is gone or was replaced.").arg(final));
    return {final};
}

// No database file means nothing is due; a database with no backups is always due.
bool isDue(const QString& database, const QDateTime& now, std::chrono::hours interval,
           const QString& folder) {
    const QFileInfo file(database);
    if (!file.isFile())
        return false;
    const QList<Entry> entries = list(database, folder);
    if (entries.isEmpty())
        return true;
    const Entry& newest = entries.first();
    // The newest backup within the interval means not due; with 24 hours and a newest backup 20
    // hours old, the answer is false.
    if (newest.time > now.addSecs(-std::chrono::seconds(interval).count()))
        return false;
    // A backup's file is written after everything it holds was read: a database
    // written since is newer. Equal times count as changed; a spare backup does no harm.
    return file.lastModified() >= QFileInfo(newest.path).lastModified();
}

// A path that is not a file gets Checked's default value.
Checked check(const QString& database, std::optional<Clock::time_point> deadline) {
    const QFileInfo file(database);
    if (!file.isFile())
        return {};
    // An empty file and a cut-short file are judged without opening the engine.
    if (file.size() == 0)
        return {Health::Damaged, QStringLiteral("the file is empty")};
    if (cutShort(database))
        return {Health::Damaged, QStringLiteral("the file is shorter than the database it holds")};
    // Read and write, as the program opens it: an unfinished write is rolled back first.
    Handle db(database, file.isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    // A file the engine will not open is Unchecked, with the open error as its detail.
    if (!db.get())
        return {Health::Unchecked, db.openError()};
    const CheckResult result = quickCheck(db.get(), deadline);
    if (sound(result))
        return {Health::Sound, {}};
    // An interrupted check is Unchecked, and the third field marks it as stopped by the deadline.
    if ((result.code & 0xff) == SQLITE_INTERRUPT)
        return {Health::Unchecked, result.message, true};
    // Problem rows from a check that ran to its end, and the corruption codes, mean Damaged. Other
    // codes, such as a busy or locked database, leave the file Unchecked.
    switch (result.code & 0xff) {
    case SQLITE_OK:
        return {Health::Damaged, result.rows.join(QLatin1Char('\n'))};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_FORMAT:
        return {Health::Damaged, result.message};
    default:
        return {Health::Unchecked, result.message};
    }
}

// Walks newest first and returns the first backup that checks sound and whose counts can be read.
std::optional<Entry> newestGood(const QString& database, const QString& folder) {
    for (Entry entry : list(database, folder)) {
        if (check(entry.path).health != Health::Sound)
            continue;
        readCounts(entry);
        if (entry.sources >= 0)
            return entry;
    }
    return std::nullopt;
}

// Returns empty text for a regular file. stat follows symbolic links, so a link to a file passes.
QString notAFile(const QString& path) {
    struct stat info {};
    if (::stat(native(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? QStringLiteral("not found")
                   : QStringLiteral("not readable (%1)").arg(systemError(errno));
    if (S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder, not a file");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a named pipe (FIFO), not a file");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("a device, not a file");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("a socket, not a file");
    return QStringLiteral("not a regular file");
}

// Three stages, cheapest first: the kind of path, the 16-byte header (its trailing NUL included),
// then the research schema.
void requireCatalog(const QString& path, const QString& what) {
    if (const QString kind = notAFile(path); !kind.isEmpty())
        throw DbError(QStringLiteral("%1 %2 is %3.").arg(what, path, kind));
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("%1 %2 cannot be read: %3").arg(what, path, file.errorString()));
        const QByteArray head = file.read(16);
        // An empty file gets its own message before the header comparison.
        if (head.size() == 0)
            throw DbError(QStringLiteral("%1 %2 is empty: it is not a research database.").arg(what, path));
        if (head != QByteArrayLiteral("SQLite format 3\0"))
            throw DbError(
                QStringLiteral("%1 %2 is not a research database: it is not a SQLite database at all.")
                    .arg(what, path));
    }
    try {
        Database db(path, Database::OpenMode::ReadOnly);
        try {
            // When the schema does not match, the message names up to five of the file's tables; a
            // sixth name fetched only adds ", ...".
            VerifyResearchSchema(db);
        } catch (const DbError&) {
            QStringList names;
            for (const QStringList& row : db.Rows(
                     QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                    "'sqlite%' ORDER BY name LIMIT 6")))
                names << row.value(0);
            const QString holds =
                names.isEmpty() ? QStringLiteral("no tables at all")
                                : QStringLiteral("the tables ") + names.mid(0, 5).join(QStringLiteral(", ")) +
                                      (names.size() > 5 ? QStringLiteral(", ...") : QString());
            throw DbError(QStringLiteral("%1 %2 is not a research database: it is a SQLite database with %3, "
                                         "not the tables of sources and notes.")
                              .arg(what, path, holds));
        }
    } catch (const DbError& error) {
        // Both messages thrown above contain this phrase and pass through as they are; any other
        // failure, such as an open error, is wrapped as unreadable.
        if (error.description().contains(QStringLiteral("is not a research database")))
            throw;
        throw DbError(
            QStringLiteral("%1 %2 cannot be read as a database: %3").arg(what, path, error.description()));
    }
}

// Gives the damaged file the free name stem-damaged-stamp[-n].suffix in its own folder and returns
// that name.
QString keepDamaged(const QString& database, const QDateTime& now, bool keepName) {
    const QFileInfo info(database);
    const QDir dir = info.absoluteDir();
    const QString target = info.absoluteFilePath();
    const QString stamp = now.toString(kTimeFormat);
    QString keptAs;
    for (int sequence = 1;; ++sequence) {
        keptAs = dir.filePath(stemOf(database) + QStringLiteral("-damaged-") + stamp +
                              (sequence > 1 ? QLatin1Char('-') + QString::number(sequence) : QString()) +
                              QLatin1Char('.') + suffixOf(database));
        if (!QFileInfo::exists(keptAs))
            break;
    }
    // A journal of an unfinished write belongs to the damaged file, never to what takes its place.
    const QString journal = target + QStringLiteral("-journal");
    // The journal is moved first, so it cannot be rolled into whatever file later takes the
    // database's name.
    if (QFileInfo::exists(journal))
        renameInPlace(journal, keptAs + QStringLiteral("-journal"));
    // The damaged file gets its second name first, so the database's name never goes missing.
    // Where the file system has no second names, the file is moved and the name stays empty until
    // the caller puts the new file in place.
    if (::link(native(target).constData(), native(keptAs).constData()) == 0) {
        // The folder is flushed so the new name survives a power cut.
        flushToDisk(dir.absolutePath());
        if (!keepName)
            removeQuietly(target);
    } else {
        // Without hard links the file is moved, and the database's name is missing until the
        // caller renames a file into it.
        renameInPlace(target, keptAs);
    }
    return keptAs;
}

// The salvaged file must pass the same catalog test as any database. keepDamaged keeps the old
// name, so the rename below replaces the database in one step.
QString useSalvaged(const QString& database, const QString& salvagedFile, const QDateTime& now) {
    requireCatalog(salvagedFile, QStringLiteral("The salvaged copy"));
    const QString keptAs = keepDamaged(database, now, true);
    renameInPlace(salvagedFile, QFileInfo(database).absoluteFilePath());
    return keptAs;
}

// Removes the temporary file a stopped restore left beside the database.
void removeRestoreLeftovers(const QString& database) {
    const QFileInfo info(database);
    removeQuietly(info.absoluteDir().filePath(stemOf(database) + kRestoring + kPartial));
}

Restored restore(const QString& database, const QString& backupFile, bool damaged, const QDateTime& now,
                 const Rotation& rotation, const QString& folder) {
    // The backup must be a catalog and check sound before anything is touched.
    requireCatalog(backupFile, QStringLiteral("The backup"));
    const Checked checked = check(backupFile);
    if (checked.health != Health::Sound)
        throw DbError(QStringLiteral("The backup %1 cannot be used: %2")
                          .arg(backupFile, checked.detail.isEmpty() ? QStringLiteral("it cannot be read")
                                                                    : checked.detail));
    const QFileInfo info(database);
    if (info.exists() && !info.isFile())
        throw DbError(QStringLiteral("The database %1 is %2.").arg(database, notAFile(database)));
    const QDir dir = info.absoluteDir();
    const QString target = info.absoluteFilePath();
    // The temporary file sits in the database's own folder, so the final rename stays on one file
    // system.
    const QString temporary = dir.filePath(stemOf(database) + kRestoring + kPartial);
    // A stale temporary file is removed first; createEmpty then fails only when something
    // reappears at that name.
    removeQuietly(temporary);
    if (!createEmpty(temporary, QStringLiteral("database folder")))
        throw DbError(QStringLiteral("Could not write in the database folder %1: %2 is in the way.")
                          .arg(dir.absolutePath(), temporary));
    // With empty Options there is no deadline or stop flag, so copyChecked either returns true or
    // throws.
    copyChecked(backupFile, temporary, {});

    Restored restored;
    try {
        // A damaged database is kept under a "-damaged-" name rather than copied through a backup.
        if (info.isFile() && damaged) {
            restored.keptAs = keepDamaged(database, now, true);
        } else if (info.isFile()) {
            Options options;
            options.reason = Reason::BeforeRestore;
            options.folder = folder;
            const Made made = make(database, now, rotation, options);
            if (!made.path)
                throw DbError(QStringLiteral("The database as it is could not be kept as a backup first."));
            restored.keptAs = *made.path;
        }
        // Replaces the database, whether or not one existed.
        renameInPlace(temporary, target);
    } catch (const DbError&) {
        // The database itself is untouched on failure; only the temporary file goes.
        removeQuietly(temporary);
        throw;
    }
    return restored;
}

namespace {

// What search derives from the texts, made again on the salvaged file rather than copied.
bool derivedForSearch(const QString& table) {
    // Matched case-insensitively as name prefixes; "sqlite_" covers the engine's own tables.
    for (const char* prefix : {"SearchGrams", "SearchRows", "SearchState", "SearchText", "sqlite_"}) {
        if (table.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Double quotes inside are doubled, so a"b becomes "a""b".
QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// One prepared statement, finalised at the end of its scope.
class Stmt {
public:
    // Throws the engine's message when preparing fails; finalising a null statement does nothing.
    Stmt(sqlite3* db, const QString& sql) {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(m_stmt);
            throw DbError(message);
        }
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs one or more statements; the engine's message is freed before the throw.
void execOn(sqlite3* db, const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DbError(text);
    }
}

// Binds the table name, so any name is safe to pass; a missing table gives an empty list.
QStringList columnsOf(sqlite3* db, const QString& table) {
    QStringList columns;
    const Stmt info(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(info.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(info.get()) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
    return columns;
}

// Shared by every table's copy. rows counts the rows attempted across all tables, for tick.
struct SalvageRun {
    sqlite3* from;
    sqlite3* to;
    const SalvageOptions& options;
    qint64 rows = 0;

    // Looks at the deadline and the progress callback once every 256 rows. Either one throws
    // DbError, and salvage then removes the partial file.
    void tick() {
        ++rows;
        if ((rows & 255) != 0)
            return;
        if (options.deadline && Clock::now() > *options.deadline)
            throw DbError(QStringLiteral("the salvage did not finish in the time it was given"));
        if (options.progress && !options.progress(rows))
            throw DbError(QStringLiteral("the salvage was stopped"));
    }

    // Copies the rows of `table` in rowid order. Where a step fails (a page that cannot be read),
    // the first rowid past the damage is found by seeks, which descend the tree from its root:
    // doubling steps find a rowid whose seek succeeds, halving steps the first one. Every seek
    // starts past the last row copied, so the walk always goes forward and ends.
    TableSalvage copy(const QString& table, const QStringList& columns) {
        // saved counts rows inserted; unreadable counts the places the scan failed.
        TableSalvage result{table};
        QStringList quotedColumns;
        for (const QString& column : columns)
            quotedColumns << quoted(column);
        const QString list = quotedColumns.join(QStringLiteral(", "));
        // The seek by rowid starts from the table's root, so a failed page stops the scan without
        // blocking later seeks.
        const Stmt scan(from, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ? ORDER BY rowid")
                                  .arg(list, quoted(table)));
        // rowid is inserted with the columns, so the copies keep their rowids; columns.size()+1
        // placeholders in all.
        const Stmt insert(to, QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?%3)")
                                  .arg(quoted(table), list, QStringLiteral(", ?").repeated(columns.size())));
        // A seek that yields a row, or reaches the end, counts as readable. The statement is reset
        // on both sides, so the main scan can rebind it.
        auto probe = [&](qint64 at) {
            sqlite3_reset(scan.get());
            sqlite3_bind_int64(scan.get(), 1, at);
            const int rc = sqlite3_step(scan.get());
            sqlite3_reset(scan.get());
            return rc == SQLITE_ROW || rc == SQLITE_DONE;
        };
        constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
        constexpr qint64 kHighest = std::numeric_limits<qint64>::max();
        // The first scan starts at the lowest possible rowid.
        qint64 start = kLowest;
        std::optional<qint64> last;
        for (;;) {
            sqlite3_reset(scan.get());
            sqlite3_bind_int64(scan.get(), 1, start);
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(scan.get())) == SQLITE_ROW) {
                const qint64 rowid = sqlite3_column_int64(scan.get(), 0);
                if (last && rowid <= *last)
                    continue; // a tree that goes back on itself: each rowid once
                last = rowid;
                // Binds the rowid (column 0) and every copied column: size()+1 values.
                for (int i = 0; i <= int(columns.size()); ++i)
                    sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(scan.get(), i));
                // A failed insert, such as a constraint clash, is not counted as saved and does
                // not stop the salvage.
                if (sqlite3_step(insert.get()) == SQLITE_DONE)
                    ++result.saved;
                sqlite3_reset(insert.get());
                tick();
            }
            sqlite3_reset(scan.get());
            // SQLITE_DONE means the rest of the table was read.
            if (rc == SQLITE_DONE)
                return result;
            ++result.unreadable;
            // The damage lies past the last row copied (or past the start, when none was).
            qint64 failing = last ? *last : start;
            if (!last && start == kLowest && probe(kLowest))
                failing = kLowest; // nothing read yet, but the first seek works: the damage is later
            // No rowid exists past the highest, so the walk ends.
            if (failing == kHighest)
                return result;
            qint64 good = 0;
            bool found = false;
            // Strides double and stop at kHighest without overflow. With the last row 100, probes
            // at 101 and 103 fail and 107 succeeds, so `failing` is 103 and `good` is 107.
            for (qint64 stride = 1;; stride = stride > kHighest / 2 ? kHighest : stride * 2) {
                // Caps the probe at kHighest instead of overflowing.
                const qint64 at = failing > kHighest - stride ? kHighest : failing + stride;
                if (options.deadline && Clock::now() > *options.deadline)
                    throw DbError(QStringLiteral("the salvage did not finish in the time it was given"));
                if (probe(at)) {
                    good = at;
                    found = true;
                    break;
                }
                // Each failed probe moves `failing` forward, so later strides start past it.
                failing = at;
                if (at == kHighest)
                    break;
            }
            // Every probe up to kHighest failed.
            if (!found)
                return result; // nothing past the damage can be read
            // Halves the gap until `good` is the first seek that succeeds after `failing`; from
            // 103 and 107, it probes 105, then 104 or 106.
            while (good - failing > 1) {
                const qint64 middle = failing + (good - failing) / 2;
                if (probe(middle))
                    good = middle;
                else
                    failing = middle;
            }
            // The next scan resumes from the first readable rowid; the rows skipped are lost.
            start = good;
        }
    }
};

} // namespace

// True when no table hit an unreadable page; an empty list also counts as complete.
bool Salvaged::complete() const {
    return std::all_of(tables.begin(), tables.end(), [](const TableSalvage& t) { return t.unreadable == 0; });
}

Salvaged salvage(const QString& database, const QDateTime& now, const SalvageOptions& options) {
    // No catalog test here: the file is expected to be damaged, so it only has to be a regular
    // file.
    if (const QString kind = notAFile(database); !kind.isEmpty())
        throw DbError(QStringLiteral("The database %1 is %2.").arg(database, kind));
    const QFileInfo info(database);
    const QDir dir = info.absoluteDir();
    // What a stopped salvage left: its callers hold the catalog, so no other salvage is under way.
    for (const QString& name :
         dir.entryList({stemOf(database) + QStringLiteral("-salvaged-*") + kPartial + QLatin1Char('*')},
                       QDir::Files | QDir::Hidden))
        removeQuietly(dir.filePath(name));
    Salvaged salvaged;
    // The damaged file's last write time, kept with the result.
    salvaged.lastWritten = info.lastModified();
    const QString stamp = now.toString(kTimeFormat);
    // Both the final name and its partial must be free, since a partial name is taken before the
    // final one exists.
    for (int sequence = 1;; ++sequence) {
        salvaged.path =
            dir.filePath(stemOf(database) + QStringLiteral("-salvaged-") + stamp +
                         (sequence > 1 ? QLatin1Char('-') + QString::number(sequence) : QString()) +
                         QLatin1Char('.') + suffixOf(database));
        if (!QFileInfo::exists(salvaged.path) && !QFileInfo::exists(salvaged.path + kPartial))
            break;
    }
    const QString partial = salvaged.path + kPartial;
    try {
        // The damaged file is only read, never written.
        Handle from(database, SQLITE_OPEN_READONLY);
        if (!from.get())
            throw DbError(QStringLiteral("The database cannot be opened (%1).").arg(from.openError()));
        struct SchemaRow {
            QString type, name, table, sql;
        };
        // The whole schema is read before anything is made; if it cannot be read, no partial file
        // is created.
        QList<SchemaRow> schemaRows;
        try {
            const Stmt master(from.get(),
                              QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(master.get())) == SQLITE_ROW) {
                auto text = [&master](int i) {
                    return QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(master.get(), i)));
                };
                schemaRows.append({text(0), text(1), text(2), text(3)});
            }
            if (rc != SQLITE_DONE)
                throw DbError(from.message());
        } catch (const DbError& error) {
            throw DbError(
                QStringLiteral("Its list of tables cannot be read, so nothing can be salvaged (%1).")
                    .arg(error.description()));
        }
        // The open that follows does not create a file, so CreateResearchDatabase must leave one
        // at `partial`.
        CreateResearchDatabase(partial);
        Handle to(partial, SQLITE_OPEN_READWRITE);
        if (!to.get())
            throw DbError(QStringLiteral("Could not write %1: %2").arg(partial, to.openError()));
        // No journal and a single transaction: a failure discards the whole partial file anyway.
        execOn(to.get(), QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN"));
        // The rows come as they were, the categories record among them.
        execOn(to.get(), QStringLiteral("DELETE FROM WebSites"));
        // One run for all tables, so tick's count and its checks span the whole salvage.
        SalvageRun run{from.get(), to.get(), options};
        QStringList virtualTables;
        // Virtual tables are collected first so their own tables, named v_…, can be skipped below.
        for (const SchemaRow& row : schemaRows) {
            if (row.type == QLatin1String("table") &&
                row.sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                virtualTables << row.name;
        }
        QStringList copied;
        for (const SchemaRow& row : schemaRows) {
            if (row.type != QLatin1String("table") || derivedForSearch(row.name) ||
                virtualTables.contains(row.name) ||
                std::any_of(virtualTables.begin(), virtualTables.end(),
                            [&row](const QString& v) { return row.name.startsWith(v + QLatin1Char('_')); }))
                continue;
            // Tables the fresh catalog lacks are made from their original SQL.
            QStringList present = columnsOf(to.get(), row.name);
            if (present.isEmpty()) {
                try {
                    execOn(to.get(), row.sql);
                } catch (const DbError&) {
                    continue; // a table the engine cannot make again: nothing of it can be kept
                }
                present = columnsOf(to.get(), row.name);
            }
            QStringList columns;
            // Only columns both sides have are copied, matched case-insensitively; a column the
            // new table lacks is left out.
            for (const QString& column : columnsOf(from.get(), row.name)) {
                if (present.contains(column, Qt::CaseInsensitive))
                    columns << column;
            }
            // A table with no shared column is not copied, and its indexes and triggers are not
            // made.
            if (columns.isEmpty())
                continue;
            // Only tables that were actually copied get their indexes and triggers made below.
            salvaged.tables << run.copy(row.name, columns);
            copied << row.name;
        }
        // The indexes and triggers of the program's own tables, over the rows now in place.
        const QStringList made = [&to] {
            QStringList names;
            // Names already in the fresh file, so its own indexes and triggers are not made twice.
            const Stmt existing(to.get(), QStringLiteral("SELECT name FROM sqlite_master"));
            while (sqlite3_step(existing.get()) == SQLITE_ROW)
                names << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(existing.get(), 0)));
            return names;
        }();
        // Auto-indexes have no SQL and are skipped. A statement that fails is ignored, since the
        // rows are already in place.
        for (const SchemaRow& row : schemaRows) {
            if ((row.type == QLatin1String("index") || row.type == QLatin1String("trigger")) &&
                !row.sql.isEmpty() && copied.contains(row.table) && !made.contains(row.name) &&
                !derivedForSearch(row.name)) {
                try {
                    execOn(to.get(), row.sql);
                } catch (const DbError&) {
                }
            }
        }
        // All rows, indexes and triggers are written as one change.
        execOn(to.get(), QStringLiteral("COMMIT"));
        {
            // The same counts as readCounts, with the categories key given as a literal.
            const Stmt sources(
                to.get(),
                QStringLiteral("SELECT (SELECT count(*) FROM WebSites WHERE NodeKeyValue <> 'Categories'),"
                               " (SELECT count(*) FROM Notes)"));
            if (sqlite3_step(sources.get()) == SQLITE_ROW) {
                salvaged.sources = sqlite3_column_int(sources.get(), 0);
                salvaged.notes = sqlite3_column_int(sources.get(), 1);
            }
            // The full integrity check, stricter than the quick check that backups get.
            const Stmt integrity(to.get(), QStringLiteral("PRAGMA integrity_check"));
            QStringList rows;
            while (sqlite3_step(integrity.get()) == SQLITE_ROW)
                rows << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(integrity.get(), 0)));
            if (rows != QStringList{QStringLiteral("ok")})
                throw DbError(QStringLiteral("The salvaged copy failed its check: %1").arg(rows.value(0)));
        }
    } catch (const DbError&) {
        // The partial file and any journal beside it are removed on every failure.
        removeQuietly(partial);
        removeQuietly(partial + QStringLiteral("-journal"));
        throw;
    }
    // Same rule as backups: the database's permission bits plus owner read and write.
    QFile::setPermissions(partial,
                          QFile::permissions(database) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    flushToDisk(partial);
    try {
        // The flushed file becomes visible under its final name only after it has passed its
        // check.
        renameInPlace(partial, salvaged.path);
    } catch (const DbError&) {
        removeQuietly(partial);
        throw;
    }
    return salvaged;
}

} // namespace backup
