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
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {
namespace {

using Clock = std::chrono::steady_clock;

const QString kPartial = QStringLiteral(".partial");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HHmm");

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString stemOf(const QString& database) {
    return QFileInfo(database).completeBaseName();
}

QString suffixOf(const QString& database) {
    const QString suffix = QFileInfo(database).suffix();
    return suffix.isEmpty() ? QStringLiteral("mdb") : suffix;
}

// Flushes a file or a folder to disk; a folder so that a new name in it
// survives a power cut.
void flushToDisk(const QString& path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DbError(QStringLiteral("Could not open %1: %2").arg(path, systemError(errno)));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw DbError(QStringLiteral("Could not write %1 to disk: %2").arg(path, systemError(error)));
}

void removeQuietly(const QString& path) {
    ::unlink(native(path).constData());
}

// One engine connection, closed at the end of its scope.
class Handle {
public:
    Handle(const QString& path, int flags) {
        const int rc = sqlite3_open_v2(native(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            m_code = rc;
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
        } else {
            sqlite3_extended_result_codes(m_db, 1);
        }
    }
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    sqlite3* get() const { return m_db; }
    int openCode() const { return m_code; }
    const QString& openError() const { return m_error; }
    QString message() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_error; }

private:
    sqlite3* m_db = nullptr;
    int m_code = SQLITE_OK;
    QString m_error;
};

struct CheckResult {
    int code = SQLITE_OK; // the engine's result code of the check itself
    QStringList rows;     // "ok" alone when sound
    QString message;
};

// Runs the quick check on an open connection; a deadline interrupts it. The engine checks every
// page inside one step of its program, where no progress handler runs: a watch of its own
// interrupts it at the deadline, and again every millisecond until the check has ended (an
// interrupt before the statement runs is lost).
CheckResult quickCheck(sqlite3* db, const std::optional<Clock::time_point>& deadline) {
    CheckResult result;
    std::optional<std::jthread> watch;
    if (deadline) {
        watch.emplace([db, limit = *deadline](const std::stop_token& stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait_until(lock, stop, limit, [] { return false; });
            while (!stop.stop_requested()) {
                sqlite3_interrupt(db);
                wake.wait_for(lock, stop, std::chrono::milliseconds(1), [] { return false; });
            }
        });
    }
    sqlite3_stmt* stmt = nullptr;
    result.code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (result.code == SQLITE_OK) {
        while ((result.code = sqlite3_step(stmt)) == SQLITE_ROW)
            result.rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (result.code == SQLITE_DONE)
            result.code = SQLITE_OK;
    }
    if (result.code != SQLITE_OK)
        result.message = QString::fromUtf8(sqlite3_errmsg(db));
    watch.reset(); // stopped and joined before the connection is used again
    sqlite3_finalize(stmt);
    return result;
}

bool sound(const CheckResult& result) {
    return result.code == SQLITE_OK && result.rows == QStringList{QStringLiteral("ok")};
}

// The header's page count against the file's length: a file cut short is found
// without reading it all.
bool cutShort(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith("SQLite format 3"))
        return false;
    auto be32 = [&header](int at) {
        return quint32(quint8(header[at])) << 24 | quint32(quint8(header[at + 1])) << 16 |
               quint32(quint8(header[at + 2])) << 8 | quint32(quint8(header[at + 3]));
    };
    qint64 pageSize = (quint32(quint8(header[16])) << 8) | quint8(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    // The count is valid only when written by the same change as the counter.
    if (be32(24) != be32(92) || pageSize < 512)
        return false;
    return qint64(be32(28)) * pageSize > file.size();
}

// Copies the database at `source` into the new file `target` with the engine's
// online backup and checks the copy. False (and no target) when the deadline
// passed; throws with no target left on any failure.
bool copyChecked(const QString& source, const QString& target, const Options& options) {
    try {
        {
            Handle from(source, SQLITE_OPEN_READONLY);
            if (!from.get())
                throw DbError(QStringLiteral("Could not read %1: %2").arg(source, from.openError()));
            Handle to(target, SQLITE_OPEN_READWRITE);
            if (!to.get())
                throw DbError(QStringLiteral("Could not write %1: %2").arg(target, to.openError()));
            // The copy is checked and flushed as a whole before it counts.
            sqlite3_exec(to.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                         nullptr);
            sqlite3_backup* copy = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!copy)
                throw DbError(QStringLiteral("Could not copy %1: %2").arg(source, to.message()));
            int rc = SQLITE_OK;
            bool late = false;
            for (;;) {
                rc = sqlite3_backup_step(copy, std::max(1, options.pagesPerStep));
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                if (options.deadline && Clock::now() > *options.deadline) {
                    late = true;
                    break;
                }
                // Another program is writing the database: the copy goes on after its commit.
                if (rc != SQLITE_OK)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sqlite3_backup_finish(copy);
            if (late) {
                removeQuietly(target);
                return false;
            }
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
        Handle copy(target, SQLITE_OPEN_READONLY);
        if (!copy.get())
            throw DbError(QStringLiteral("Could not read the backup %1: %2").arg(target, copy.openError()));
        const CheckResult checked = quickCheck(copy.get(), options.deadline);
        if ((checked.code & 0xff) == SQLITE_INTERRUPT) {
            removeQuietly(target);
            return false;
        }
        if (!sound(checked))
            throw DbError(
                QStringLiteral("The backup %1 failed its check: %2")
                    .arg(target, checked.message.isEmpty() ? checked.rows.value(0) : checked.message));
        QFile::setPermissions(target,
                              QFile::permissions(source) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        flushToDisk(target);
        return true;
    } catch (const DbError&) {
        removeQuietly(target);
        throw;
    }
}

// Makes the folder if needed; the message tells why it could not be.
void makeFolder(const QString& folder) {
    if (::mkdir(native(folder).constData(), 0777) == 0 || (errno == EEXIST && QFileInfo(folder).isDir()))
        return;
    throw DbError(QStringLiteral("Could not make the backup folder %1: %2").arg(folder, systemError(errno)));
}

// Creates `path` as a new empty file; the message tells why it could not be.
void createEmpty(const QString& path) {
    const int fd = ::open(native(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("Could not write in the backup folder %1: %2")
                          .arg(QFileInfo(path).absolutePath(), systemError(errno)));
    ::close(fd);
}

void renameInPlace(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw DbError(QStringLiteral("Could not rename %1 to %2: %3").arg(from, to, systemError(errno)));
    flushToDisk(QFileInfo(to).absolutePath());
}

void removeLeftovers(const QString& database) {
    const QDir folder(folderFor(database));
    const QString prefix = stemOf(database) + QLatin1Char('-');
    for (const QString& name : folder.entryList(
             {prefix + QStringLiteral("*") + kPartial + QStringLiteral("*")}, QDir::Files | QDir::Hidden)) {
        removeQuietly(folder.filePath(name));
    }
}

void applyRotation(const QString& database, const QDateTime& now, const Rotation& rotation) {
    const QList<Entry> entries = list(database);
    QList<QDateTime> times;
    for (const Entry& entry : entries)
        times << entry.time;
    const QList<int> keep = toKeep(times, now, rotation);
    for (int i = 0; i < entries.size(); ++i) {
        if (!keep.contains(i))
            removeQuietly(entries[i].path);
    }
}

} // namespace

QString folderFor(const QString& database) {
    return QFileInfo(database).absoluteDir().filePath(QStringLiteral("Backups"));
}

QString fileNameFor(const QString& database, const QDateTime& time, int sequence) {
    QString name = stemOf(database) + QLatin1Char('-') + time.toString(kTimeFormat);
    if (sequence > 1)
        name += QLatin1Char('-') + QString::number(sequence);
    return name + QLatin1Char('.') + suffixOf(database);
}

std::optional<QDateTime> timeOf(const QString& database, const QString& fileName) {
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(stemOf(database)) +
                                     QStringLiteral(R"(-(\d{4}-\d{2}-\d{2}T\d{4})(?:-([1-9]\d*))?\.)") +
                                     QRegularExpression::escape(suffixOf(database)) + QLatin1Char('$'));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(match.captured(1), kTimeFormat);
    if (!time.isValid())
        return std::nullopt;
    // Within one minute the sequence orders the backups.
    return time.addSecs(std::min(match.captured(2).toInt(), 59));
}

QList<Entry> list(const QString& database) {
    QList<Entry> entries;
    const QDir folder(folderFor(database));
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (const std::optional<QDateTime> time = timeOf(database, name))
            entries.append(Entry{folder.filePath(name), *time});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.time > b.time; });
    return entries;
}

void readCounts(Entry& entry) {
    try {
        Database db(entry.path, Database::OpenMode::ReadOnly);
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

QList<int> toKeep(const QList<QDateTime>& times, const QDateTime& now, const Rotation& rotation) {
    QList<int> order;
    for (int i = 0; i < times.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&times](int a, int b) { return times[a] > times[b]; });

    QSet<int> keep;
    QList<int> past;
    // Names tell the minute, and the sequence of backups within it as seconds: whatever falls in
    // the present minute is the past, however many backups it saw.
    QDateTime minute = now;
    minute.setTime(QTime(now.time().hour(), now.time().minute()));
    const QDateTime latest = minute.addSecs(59);
    for (int i : order) {
        if (times[i] > latest)
            keep.insert(i);
        else
            past << i;
    }
    // The newest backup stays whatever the settings say.
    if (!past.isEmpty())
        keep.insert(past.first());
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
    period(rotation.weekly, [](const QDate& d) {
        int year = 0;
        const int week = d.weekNumber(&year);
        return qint64(year) * 100 + week;
    });
    period(rotation.monthly, [](const QDate& d) { return qint64(d.year()) * 100 + d.month(); });

    QList<int> result(keep.begin(), keep.end());
    std::sort(result.begin(), result.end());
    return result;
}

Made make(const QString& database, const QDateTime& now, const Rotation& rotation, const Options& options) {
    if (!QFileInfo(database).isFile())
        throw DbError(QStringLiteral("%1 not found.").arg(database));
    const QString folder = folderFor(database);
    makeFolder(folder);
    removeLeftovers(database);
    const QDir dir(folder);
    QString final;
    for (int sequence = 1;; ++sequence) {
        final = dir.filePath(fileNameFor(database, now, sequence));
        if (!QFileInfo::exists(final) && !QFileInfo::exists(final + kPartial))
            break;
    }
    const QString partial = final + kPartial;
    createEmpty(partial);
    if (!copyChecked(database, partial, options))
        return {};
    try {
        renameInPlace(partial, final);
    } catch (const DbError&) {
        removeQuietly(partial);
        throw;
    }
    applyRotation(database, now, rotation);
    return {final};
}

bool isDue(const QString& database, const QDateTime& now, std::chrono::hours interval) {
    const QFileInfo file(database);
    if (!file.isFile())
        return false;
    const QList<Entry> entries = list(database);
    if (entries.isEmpty())
        return true;
    const Entry& newest = entries.first();
    if (newest.time > now.addSecs(-std::chrono::seconds(interval).count()))
        return false;
    // A backup's file is written after everything it holds was read: a database
    // written since is newer. Equal times count as changed; a spare backup does no harm.
    return file.lastModified() >= QFileInfo(newest.path).lastModified();
}

Checked check(const QString& database, std::optional<Clock::time_point> deadline) {
    const QFileInfo file(database);
    if (!file.isFile())
        return {};
    if (file.size() == 0)
        return {Health::Damaged, QStringLiteral("the file is empty")};
    if (cutShort(database))
        return {Health::Damaged, QStringLiteral("the file is shorter than the database it holds")};
    // Read and write, as the program opens it: an unfinished write is rolled back first.
    Handle db(database, file.isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    if (!db.get())
        return {Health::Unchecked, db.openError()};
    const CheckResult result = quickCheck(db.get(), deadline);
    if (sound(result))
        return {Health::Sound, {}};
    if ((result.code & 0xff) == SQLITE_INTERRUPT)
        return {Health::Unchecked, result.message, true};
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

std::optional<Entry> newestGood(const QString& database) {
    for (Entry entry : list(database)) {
        if (check(entry.path).health != Health::Sound)
            continue;
        readCounts(entry);
        if (entry.sources >= 0)
            return entry;
    }
    return std::nullopt;
}

Restored restore(const QString& database, const QString& backupFile, bool damaged, const QDateTime& now,
                 const Rotation& rotation) {
    const Checked checked = check(backupFile);
    if (checked.health != Health::Sound)
        throw DbError(QStringLiteral("The backup %1 cannot be used: %2")
                          .arg(backupFile, checked.detail.isEmpty() ? QStringLiteral("it cannot be read")
                                                                    : checked.detail));
    const QFileInfo info(database);
    const QDir dir = info.absoluteDir();
    const QString target = info.absoluteFilePath();
    const QString temporary = dir.filePath(stemOf(database) + QStringLiteral("-restoring") + kPartial);
    removeQuietly(temporary);
    createEmpty(temporary);
    copyChecked(backupFile, temporary, {});

    Restored restored;
    try {
        if (info.isFile() && damaged) {
            const QString stamp = now.toString(kTimeFormat);
            for (int sequence = 1;; ++sequence) {
                restored.keptAs =
                    dir.filePath(stemOf(database) + QStringLiteral("-damaged-") + stamp +
                                 (sequence > 1 ? QLatin1Char('-') + QString::number(sequence) : QString()) +
                                 QLatin1Char('.') + suffixOf(database));
                if (!QFileInfo::exists(restored.keptAs))
                    break;
            }
            // A journal of an unfinished write belongs to the damaged file, never to the restored one.
            const QString journal = target + QStringLiteral("-journal");
            if (QFileInfo::exists(journal))
                renameInPlace(journal, restored.keptAs + QStringLiteral("-journal"));
            // The damaged file gets its second name first, so the database's name never goes missing.
            if (::link(native(target).constData(), native(restored.keptAs).constData()) != 0)
                renameInPlace(target, restored.keptAs);
        } else if (info.isFile()) {
            const Made made = make(database, now, rotation);
            restored.keptAs = made.path.value_or(QString());
        }
        renameInPlace(temporary, target);
    } catch (const DbError&) {
        removeQuietly(temporary);
        throw;
    }
    return restored;
}

} // namespace backup
