#include "store/CatalogLock.h"

CatalogLock::CatalogLock(const QString& databasePath) : m_file(databasePath + QStringLiteral(".lock")) {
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
