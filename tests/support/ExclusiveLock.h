#pragma once

#include "store/Database.h"

// Another program's exclusive lock on a database file, for as long as it lives.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& path) : m_db(path) {
        m_db.Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~ExclusiveLock() { m_db.Execute(QStringLiteral("ROLLBACK")); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    Database m_db;
};
