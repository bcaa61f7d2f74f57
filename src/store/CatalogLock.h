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
    // Whether tryLock failed on a lock file that names no program at all (empty, garbage, a
    // dangling symbolic link, a folder): no running program can be holding it.
    bool holderIsGone() const;
    // What that lock file is, for a message: "it is empty", "it is a folder", ...
    QString whyNoHolder() const;
    // Removes a lock file that names no program (an empty folder only) and takes the lock;
    // false when it could not be removed (error() or whyNoHolder() says why) or is taken after all.
    bool removeStaleAndLock();
    const QString& path() const { return m_path; }
    // Why the lock could not be taken, for a message.
    QString error() const;

private:
    QString m_path;
    QLockFile m_file;
};
