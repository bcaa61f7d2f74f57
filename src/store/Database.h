#pragma once

#include "store/DbError.h"
#include "store/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace store_detail {
class Connection;
}

// One SQLite database file. Opened shared for reading and writing with foreign
// keys off, journal_mode=DELETE (the database stays a single file) and
// synchronous=FULL. Every failure raises DbError with SQLite's own message.
class Database {
public:
    enum class OpenMode { ReadWrite, ReadOnly, CreateNew };

    explicit Database(const QString& path, OpenMode mode = OpenMode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    bool IsOpen() const;
    // Releases the file. Result sets opened over this database stop working.
    void Close();

    // An updatable keyset over the rows that sql selects. sql has the form
    // "Select * From <table> [Where ...]" with a ? wherever a value goes;
    // values are bound to those in order, never spliced into the text.
    Recordset OpenRecordset(const QString& sql, const QStringList& values = {});

    // Runs a statement to its end; values are bound to its ? in order.
    void Execute(const QString& sql, const QStringList& values = {});
    // Runs a query and returns all its rows as texts; for small results only.
    QList<QStringList> Rows(const QString& sql, const QStringList& values = {});

    // Writes a compacted copy of the closed database at source to destination,
    // which must not exist yet.
    static void CompactDatabase(const QString& source, const QString& destination);

private:
    friend class Transaction;
    friend class SearchIndex;
    QString m_path;
    std::shared_ptr<store_detail::Connection> m_connection;
};

// One write transaction: begun at construction, rolled back at destruction
// unless Commit() ran.
class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& m_database;
    bool m_open = true;
};
