#pragma once

// Internal to the store: the connection shared by a Database and the result sets
// opened over it, so that closing the database closes every set at once (a set
// used afterwards reports the closed database instead of touching a freed handle).

#include "store/DbError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store_detail {

// One table as a result set sees it: its columns and the statement texts that
// read and write a row by rowid.
struct TableInfo {
    QString name;
    QStringList columns;
    std::vector<std::string> selectColumnSql; // per column: SELECT "c" FROM "t" WHERE rowid = ?
    std::string existsSql;                    // SELECT 1 FROM "t" WHERE rowid = ?
    std::string deleteSql;                    // DELETE FROM "t" WHERE rowid = ?

    // Index of a column by name, compared without regard to case; -1 when absent.
    int columnIndex(const QString& column) const;
};

class Connection;

// A prepared statement taken from the connection's cache; reset and unbound
// when the guard goes, so the cached statement is ready for its next use.
class Statement {
public:
    Statement(Connection& connection, sqlite3_stmt* stmt) : m_connection(connection), m_stmt(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QString& value);
    void bind(int index, long long value);
    // Binds values to ?1, ?2 ...; with exact, the statement must take exactly that many.
    void bindAll(const QStringList& values, bool exact = true);
    // Steps once: true when a row is there, false when done; throws DbError on failure.
    bool step();
    int columnCount() const;
    long long columnInt64(int column) const;
    QString columnText(int column) const;
    // The column's text as SQLite holds it (UTF-8), without decoding it.
    QByteArray columnBytes(int column) const;

private:
    // Valid until the statement steps or is reset.
    QByteArrayView columnView(int column) const;

    Connection& m_connection;
    sqlite3_stmt* m_stmt;
};

class Connection {
public:
    explicit Connection(sqlite3* db) : m_db(db) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const;                   // throws DbError when closed
    void close();                              // finalizes every cached statement, then closes
    Statement prepare(const std::string& sql); // cached by text
    std::shared_ptr<const TableInfo> table(const QString& name);
    DbError error() const; // DbError carrying sqlite3_errmsg

    // Run whenever the connection is about to be used (handle()): a write of the program's own
    // on another connection that must come first is waited for there.
    std::function<void()> beforeUse;
    // Run after a result set wrote a row (table, rowid), inside the write's transaction; set
    // when the program wants what search keeps of its texts derived as it writes them.
    std::function<void(const QString& table, long long rowid)> afterRowWrite;
    // The count of other connections' commits (PRAGMA data_version) when what search keeps was
    // last checked in a transaction that was not rolled back since; -1 when it is to be checked.
    long long searchCheckedVersion = -1;

private:
    sqlite3* m_db;
    std::map<std::string, sqlite3_stmt*> m_statements;
    std::map<QString, std::shared_ptr<const TableInfo>> m_tables;
};

// "name" with embedded quotes doubled; for identifiers only, never for values.
std::string quoteIdentifier(const QString& name);

} // namespace store_detail
