/*
 * Wraps the SQLite C API for the store. A Connection owns the handle, a cache of prepared
 * statements keyed by their exact SQL text, and a cache of each table's columns and row
 * statements. A Statement borrows one cached statement to bind, step and read it, and resets it
 * when it goes, so the next prepare of the same text finds it ready. Failures become DbError with
 * sqlite3_errmsg, or the closed-database text once the handle is gone. close finalizes every
 * cached statement before closing the handle.
 */
#include "store/Connection.h"

#include <sqlite3.h>

namespace store_detail {

// Works on the UTF-8 bytes, where a quote is doubled: a"b becomes "a""b". Bytes of multibyte
// characters are never '"', so they pass through unchanged.
std::string quoteIdentifier(const QString& name) {
    std::string quoted = "\"";
    for (char c : name.toStdString()) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Scans the columns in order and returns the first that matches.
int TableInfo::columnIndex(const QString& column) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Resets the statement, then clears its bindings, so the cached statement keeps no values from
// this use; the return codes are not checked.
Statement::~Statement() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // A null pointer would bind SQL NULL; every field of ours holds a text.
    const char* data = utf8.isEmpty() ? "" : utf8.constData();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is freed when
    // this method returns.
    if (sqlite3_bind_text(m_stmt, index, data, int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw m_connection.error();
}

void Statement::bind(int index, long long value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw m_connection.error();
}

void Statement::bindAll(const QStringList& values, bool exact) {
    // With exact, 3 placeholders and 2 values throw "takes 3 values, 2 were given"; without exact,
    // fewer values are allowed and the rest of the placeholders stay unbound.
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (exact ? expected != values.size() : expected < values.size())
        throw DbError(
            QStringLiteral("The statement takes %1 values, %2 were given.").arg(expected).arg(values.size()));
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool Statement::step() {
    // Any other code, including a lock still busy after the busy timeout, becomes a DbError.
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        throw m_connection.error();
    }
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

long long Statement::columnInt64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

QByteArrayView Statement::columnView(int column) const {
    // sqlite3_column_bytes after sqlite3_column_text: the length of the text form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    // A NULL column gives a null pointer and so an empty view; callers cannot tell NULL from an
    // empty text.
    if (text == nullptr)
        return {};
    return QByteArrayView(text, bytes);
}

QString Statement::columnText(int column) const {
    const QByteArrayView text = columnView(column);
    // Returns an empty, non-null QString for both NULL and empty columns.
    if (text.isEmpty())
        return QStringLiteral("");
    return QString::fromUtf8(text);
}

QByteArray Statement::columnBytes(int column) const {
    return columnView(column).toByteArray();
}

Connection::~Connection() {
    close();
}

sqlite3* Connection::handle() const {
    // The check comes before beforeUse, so the hook runs only for an open connection.
    if (m_db == nullptr)
        throw DbError(dbtext::kDatabaseClosed);
    if (beforeUse)
        beforeUse();
    return m_db;
}

void Connection::close() {
    if (m_db == nullptr)
        return;
    // Every cached statement is finalized first, so sqlite3_close_v2 can free the handle at once.
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
    // TableInfo objects already handed out are shared pointers and stay valid after the cache is
    // cleared.
    m_tables.clear();
    // close_v2 cannot fail for want of finalized statements; all of ours are.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

Statement Connection::prepare(const std::string& sql) {
    sqlite3* db = handle();
    // The key is the exact text, so two texts that differ only in spacing or case each get their
    // own cached statement.
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return Statement(*this, found->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        // The message is taken before finalize, so it is the one prepare left.
        DbError failure = error();
        sqlite3_finalize(stmt);
        throw failure;
    }
    if (stmt == nullptr) // only blanks or a comment
        throw DbError(QStringLiteral("The statement is empty."));
    m_statements.emplace(sql, stmt);
    return Statement(*this, stmt);
}

std::shared_ptr<const TableInfo> Connection::table(const QString& name) {
    // The cache key is the name as given, so "WebSites" and "websites" are probed and stored
    // separately.
    auto found = m_tables.find(name);
    if (found != m_tables.end())
        return found->second;

    const std::string quoted = quoteIdentifier(name);
    // Only prepared and never stepped, so no row is read; a missing table fails here with SQLite's
    // "no such table".
    const std::string probe = "SELECT * FROM " + quoted + " LIMIT 0";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle(), probe.c_str(), int(probe.size()), &stmt, nullptr) != SQLITE_OK) {
        DbError failure = error();
        sqlite3_finalize(stmt);
        throw failure;
    }
    auto info = std::make_shared<TableInfo>();
    info->name = name;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        info->columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    sqlite3_finalize(stmt);

    // One statement per column, at the same index as in columns.
    for (const QString& column : info->columns)
        info->selectColumnSql.push_back("SELECT " + quoteIdentifier(column) + " FROM " + quoted +
                                        " WHERE rowid = ?");
    info->existsSql = "SELECT 1 FROM " + quoted + " WHERE rowid = ?";
    info->deleteSql = "DELETE FROM " + quoted + " WHERE rowid = ?";
    m_tables.emplace(name, info);
    return info;
}

DbError Connection::error() const {
    // After close there is no handle to ask, so the fixed closed-database text is returned.
    if (m_db == nullptr)
        return DbError(dbtext::kDatabaseClosed);
    return DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

} // namespace store_detail
