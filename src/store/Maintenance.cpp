#include "store/Maintenance.h"

#include "store/Database.h"
#include "store/DbError.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance {
namespace {

QString systemError(const QString& what, const QString& path, int error) {
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// Flushes a file or folder to disk; a folder is flushed so that a rename or a
// new entry in it survives a crash.
void flushToDisk(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DbError(systemError(QStringLiteral("Could not open"), path, errno));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw DbError(systemError(QStringLiteral("Could not write to disk"), path, error));
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// Writes all of `bytes`; a failure says why in the system's words ("No space
// left on device"), also when part of the bytes were written before it.
void writeAll(int fd, const QByteArray& bytes, const QString& path) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw DbError(systemError(QStringLiteral("Could not write"), path, errno));
        }
        data += written;
        left -= written;
    }
}

// A database file and the files the engine keeps beside it while writing.
void removeWithCompanions(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

QString formatByteCount(qint64 bytes, const QLocale& locale) {
    QLocale grouped = locale;
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(bytes);
}

void backupDatabase(const QString& database, const QString& backup) {
    // Closing any descriptor of the file drops the process's locks on it, so
    // the source is declared first and closed only after the engine has let go.
    QFile source(database);
    // The lock comes before the copy: a file that another program is writing
    // must not be copied halfway through a commit.
    Database locked(database);
    locked.Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    if (!source.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Could not read %1: %2").arg(database, source.errorString()));
    // The copy is made afresh and never through a link: whatever else has that name (a link planted
    // there, a folder, another user's file) is left alone and compaction stops. Only a plain file of
    // this user's, left by an earlier compaction, is removed first.
    const QByteArray name = QFile::encodeName(backup);
    struct stat existing {};
    if (::lstat(name.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) || existing.st_uid != ::geteuid())
            throw DbError(
                QStringLiteral("%1 is in the way and is no copy left by Quellmark: move it away and "
                               "compact again.")
                    .arg(backup));
        if (::unlink(name.constData()) != 0)
            throw DbError(systemError(QStringLiteral("Could not delete"), backup, errno));
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw DbError(systemError(QStringLiteral("Could not create"), backup, errno));
    QFile target;
    if (!target.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw DbError(QStringLiteral("Could not create %1: %2").arg(backup, target.errorString()));
    }
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            throw DbError(QStringLiteral("Could not read %1: %2").arg(database, source.errorString()));
        writeAll(target.handle(), chunk, backup);
    }
    if (::fsync(target.handle()) != 0)
        throw DbError(systemError(QStringLiteral("Could not write to disk"), backup, errno));
    target.close();
    if (source.size() != QFileInfo(backup).size())
        throw DbError(QStringLiteral("The copy %1 is incomplete.").arg(backup));
    locked.Execute(QStringLiteral("ROLLBACK"));
    locked.Close();
    source.close();
    flushToDisk(folderOf(backup));
}

void compactInto(const QString& source, const QString& destination) {
    // Someone else's file of that name is no leftover of ours to remove.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        throw DbError(QStringLiteral("The file %1 already exists.").arg(destination));
    try {
        Database::CompactDatabase(source, destination);
        QFile::setPermissions(destination, QFile::permissions(source));
        flushToDisk(destination);
        Database copy(destination, Database::OpenMode::ReadOnly);
        const QList<QStringList> result = copy.Rows(QStringLiteral("PRAGMA quick_check"));
        copy.Close();
        if (result != QList<QStringList>{{QStringLiteral("ok")}})
            throw DbError(QStringLiteral("The compacted copy %1 failed its check: %2")
                              .arg(destination, result.value(0).value(0)));
    } catch (const DbError&) {
        // A half-written copy, and the journal the engine wrote beside it.
        removeWithCompanions(destination);
        throw;
    }
}

void replaceFile(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::rename(source.constData(), target.constData()) != 0)
        throw DbError(systemError(QStringLiteral("Could not put %1 in place of").arg(from), to, errno));
    flushToDisk(folderOf(to));
}

void removeDatabaseFile(const QString& path) {
    for (const char* suffix : {"-journal", "-wal", "-shm", ""})
        removeFile(path + QLatin1String(suffix));
}

void removeFile(const QString& path) {
    // Only what compaction itself makes is removed: a plain file of this user's. A link or anything
    // else of that name is not ours to delete.
    struct stat existing {};
    if (::lstat(QFile::encodeName(path).constData(), &existing) != 0 || !S_ISREG(existing.st_mode) ||
        existing.st_uid != ::geteuid())
        return;
    QFile file(path);
    if (!file.remove())
        throw DbError(QStringLiteral("Could not delete %1: %2").arg(path, file.errorString()));
}

} // namespace maintenance

QString maintenance::engineVersion() {
    return QString::fromLatin1(sqlite3_libversion());
}
