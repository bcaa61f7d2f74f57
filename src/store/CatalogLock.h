#pragma once

#include <QLockFile>
#include <QString>

// One program at a time writes a catalog: a lock file beside the database ("WebSites.mdb.lock"),
// held while the object lives. A lock left behind by a program that ended without releasing it
// (a crash, kill -9) is taken over; a lock of a program that still runs is not.
class CatalogLock {
public:
    explicit CatalogLock(const QString& databasePath);
    CatalogLock(const CatalogLock&) = delete;
    CatalogLock& operator=(const CatalogLock&) = delete;

    // Takes the lock; false when another program holds it, or it cannot be made (then error() says why).
    bool tryLock();
    bool isLocked() const { return m_file.isLocked(); }
    // Whether tryLock failed because another running program holds the lock (as against a folder
    // where no lock can be made).
    bool heldElsewhere() const { return m_file.error() == QLockFile::LockFailedError; }
    // Who holds the lock, for a message: "quellmark (process 1234 on host)"; empty when unknown.
    QString holder() const;
    // Why the lock could not be taken, for a message.
    QString error() const;

private:
    QLockFile m_file;
};
