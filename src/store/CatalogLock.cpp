#include "store/CatalogLock.h"

#include <QFile>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CatalogLock::CatalogLock(const QString& databasePath)
    : m_path(databasePath + QStringLiteral(".lock")), m_file(m_path) {
    // Only a holder that no longer runs makes a lock stale, however old the lock is: a program may
    // keep its catalog open for days.
    m_file.setStaleLockTime(0);
}

bool CatalogLock::tryLock() {
    return m_file.isLocked() || m_file.tryLock(0);
}

QString CatalogLock::holder() const {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_file.getLockInfo(&pid, &host, &application))
        return {};
    return QStringLiteral("%1 (process %2 on %3)")
        .arg(application.isEmpty() ? QStringLiteral("another program") : application)
        .arg(pid)
        .arg(host.isEmpty() ? QStringLiteral("this computer") : host);
}

bool CatalogLock::holderIsGone() const {
    if (m_file.isLocked() || m_file.error() != QLockFile::LockFailedError)
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_file.getLockInfo(&pid, &host, &application))
        return false;
    // A program holding the lock also holds the system's lock on the file, from a moment after it
    // made the file until it ends, however it ends. A file whose system lock is free has no holder;
    // one read again a moment later tells apart a program that is taking the lock right now.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return true;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (held)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !m_file.getLockInfo(&pid, &host, &application);
}

QString CatalogLock::whyNoHolder() const {
    struct stat info {};
    const QByteArray name = QFile::encodeName(m_path);
    if (::lstat(name.constData(), &info) != 0)
        return QStringLiteral("it is gone");
    if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        return ::stat(name.constData(), &target) != 0
                   ? QStringLiteral("it is a symbolic link to a missing file")
                   : QStringLiteral("it is a symbolic link");
    }
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("it is not a regular file");
    if (info.st_size == 0)
        return QStringLiteral("it is empty");
    return QStringLiteral("it does not hold a lock's details");
}

bool CatalogLock::removeStaleAndLock() {
    if (!holderIsGone())
        return tryLock();
    const QByteArray name = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0) {
        const int removed = S_ISDIR(info.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData());
        if (removed != 0)
            return false;
    }
    return tryLock();
}

QString CatalogLock::error() const {
    switch (m_file.error()) {
    case QLockFile::NoError:
        return {};
    case QLockFile::LockFailedError: {
        const QString who = holder();
        return who.isEmpty() ? QStringLiteral("Another program is using it.")
                             : QStringLiteral("It is in use by %1.").arg(who);
    }
    case QLockFile::PermissionError:
        return QStringLiteral("Its folder may not be written, so it cannot be locked for this program.");
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("It could not be locked for this program.");
}
