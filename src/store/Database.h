#pragma once

#include "store/DbError.h"
#include "store/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace store_detail {
class Connection;
}

// A walk over the rows a query selects, made by the query itself: each row's
// named fields are handed to `row` as the query reaches the row, in the set's
// order, so a walk costs one statement and holds one row at a time.
struct FieldWalk {
    QStringList fields;
    std::function<void(const QStringList& values)> row;
    explicit operator bool() const { return !fields.isEmpty() && row; }
};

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
    // Whether a transaction is open on the connection (a write under way).
    bool InTransaction() const;
    // Releases the file. Result sets opened over this database stop working.
    void Close();
    // Called whenever the connection is about to be used, by this database, its result sets or
    // search: for a write of the program's own on another connection that must come first.
    void SetBeforeUse(std::function<void()> hook);

    // An updatable keyset over the rows that sql selects. sql has the form
    // "Select * From <table> [Where ...]" with a ? wherever a value goes;
    // values are bound to those in order, never spliced into the text.
    // With a walk, every row of the new set is read as the walk asks while the
    // set is made, and the set's cursor is left past its last row, as after a
    // walk from first to last.
    Recordset OpenRecordset(const QString& sql, const QStringList& values = {}, const FieldWalk& walk = {});

    // Runs a statement to its end; values are bound to its ? in order.
    void Execute(const QString& sql, const QStringList& values = {});
    // Runs a query and returns all its rows as texts; for small results only.
    QList<QStringList> Rows(const QString& sql, const QStringList& values = {});
    // Runs a query and hands each row to `row` as the query reaches it, one row held at a time.
    void EachRow(const QString& sql, const QStringList& values,
                 const std::function<void(const QStringList& row)>& row);

    // How long a statement waits for another program's lock before it fails (2 seconds unless
    // changed); see BusyWait.
    void SetBusyTimeout(int milliseconds);
    static constexpr int kBusyTimeoutMs = 2000;

    // Writes a compacted copy of the closed database at source to destination,
    // which must not exist yet.
    static void CompactDatabase(const QString& source, const QString& destination);

private:
    friend class Transaction;
    friend class SearchIndex;
    QString m_path;
    std::shared_ptr<store_detail::Connection> m_connection;
};

// A shorter wait for another program's lock while it lives: for a write that may as well be
// tried again later, so that a file locked elsewhere does not hold the window each time.
class BusyWait {
public:
    BusyWait(Database& database, int milliseconds) : m_database(database) {
        m_database.SetBusyTimeout(milliseconds);
    }
    ~BusyWait() { m_database.SetBusyTimeout(Database::kBusyTimeoutMs); }
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;

private:
    Database& m_database;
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
