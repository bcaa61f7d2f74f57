#include "store/Database.h"

#include "store/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

using store_detail::Connection;
using store_detail::Statement;

namespace {

// Qt 6 converts to UTF-8 here, the encoding SQLite expects for statement texts.
std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

Database::Database(const QString& path, OpenMode mode) : m_path(path) {
    // The check comes before opening, because SQLITE_OPEN_CREATE would otherwise simply open an
    // existing file.
    if (mode == OpenMode::CreateNew && QFileInfo::exists(path))
        throw DbError(QStringLiteral("The file %1 already exists.").arg(path));

    // Without SQLITE_OPEN_CREATE, a missing file fails for ReadWrite instead of being made empty.
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::ReadOnly)
        flags = SQLITE_OPEN_READONLY;
    else if (mode == OpenMode::CreateNew)
        flags |= SQLITE_OPEN_CREATE;

    sqlite3* db = nullptr;
    const QByteArray fileName = QFile::encodeName(path);
    if (sqlite3_open_v2(fileName.constData(), &db, flags, nullptr) != SQLITE_OK) {
        // db is null only when SQLite could not even allocate the handle; otherwise the handle
        // holds the message and must still be closed.
        DbError failure(db ? QString::fromUtf8(sqlite3_errmsg(db))
                           : QStringLiteral("Out of memory while opening %1.").arg(path));
        sqlite3_close_v2(db);
        throw failure;
    }
    m_connection = std::make_shared<Connection>(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // These read the file's header, so a file that is not a database fails here
    // rather than at the first query.
    Execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // journal_mode answers with a row naming the mode, and that row is ignored.
    Rows(QStringLiteral("PRAGMA journal_mode = DELETE"));
    Execute(QStringLiteral("PRAGMA synchronous = FULL"));
    Rows(QStringLiteral("SELECT count(*) FROM sqlite_master"));

    // SQLite quietly falls back to read-only when it may not write the file;
    // a database we mean to change must refuse that.
    if (mode != OpenMode::ReadOnly && sqlite3_db_readonly(db, "main") == 1) {
        // The connection is closed explicitly so the file is released before the error leaves the
        // constructor.
        m_connection->close();
        throw DbError(QStringLiteral("The database file %1 is read-only.").arg(path));
    }
}

Database::~Database() = default;

bool Database::IsOpen() const {
    return m_connection && m_connection->isOpen();
}

bool Database::InTransaction() const {
    // Autocommit is off only between a BEGIN and its COMMIT or ROLLBACK; handle() also runs the
    // beforeUse hook.
    return IsOpen() && sqlite3_get_autocommit(m_connection->handle()) == 0;
}

void Database::Close() {
    if (m_connection)
        m_connection->close();
}

Recordset Database::OpenRecordset(const QString& sql, const QStringList& values, const FieldWalk& walk) {
    if (!IsOpen())
        throw DbError(dbtext::kDatabaseClosed);
    // The quote before the name must match the one after it (\1), and anything after the name must
    // start with whitespace. "Select * From WebSites Where Category = ?" gives the table WebSites
    // and the rest " Where Category = ?".
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+("?)([A-Za-z_][A-Za-z0-9_]*)\1(\s.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = shape.match(sql);
    if (!match.hasMatch())
        throw DbError(QStringLiteral("Only \"Select * From <table> ...\" can be opened as an updatable "
                                     "set: %1")
                          .arg(sql));
    const QString tableName = match.captured(2);
    const QString rest = match.captured(3);
    // When the rest names an ORDER BY, the rowids keep the query's order and are not sorted below.
    const bool ordered = orderBy.match(rest).hasMatch();
    std::shared_ptr<const store_detail::TableInfo> table = m_connection->table(tableName);

    // Column 0 is always the rowid; walk fields follow, spelled as the table spells them.
    std::string select = "SELECT rowid";
    for (const QString& field : walk ? walk.fields : QStringList()) {
        const int index = table->columnIndex(field);
        if (index < 0)
            throw DbError(QStringLiteral("The table %1 has no field named %2.").arg(tableName, field));
        select += ", " + store_detail::quoteIdentifier(table->columns.at(index));
    }
    // The rest is appended as written, and its ? values are bound below, never spliced in: "SELECT
    // rowid, "URL" FROM "WebSites" Where Category = ?".
    select += " FROM " + store_detail::quoteIdentifier(tableName) + utf8(rest);
    if (walk && !ordered)
        select += " ORDER BY rowid"; // the walk goes in table order, as the set does

    Statement keys = m_connection->prepare(select);
    keys.bindAll(values);
    std::vector<long long> rowids;
    QStringList fields;
    while (keys.step()) {
        rowids.push_back(keys.columnInt64(0));
        if (walk) {
            fields.clear();
            // Starts at 1 because column 0 holds the rowid.
            for (int c = 1; c <= walk.fields.size(); ++c)
                fields << keys.columnText(c);
            walk.row(fields);
        }
    }
    // Without ORDER BY the rowids are sorted ascending: 7, 3, 5 become 3, 5, 7.
    if (!ordered)
        std::sort(rowids.begin(), rowids.end()); // table order
    Recordset set(m_connection, std::move(table), std::move(rowids));
    // After a walk the cursor is put past the last row, at the index equal to the count.
    if (walk)
        set.m_position = set.m_rowids.size();
    return set;
}

void Database::Execute(const QString& sql, const QStringList& values) {
    if (!IsOpen())
        throw DbError(dbtext::kDatabaseClosed);
    Statement statement = m_connection->prepare(utf8(sql));
    statement.bindAll(values);
    // Steps until done; any rows the statement returns are thrown away.
    while (statement.step()) {
    }
}

QList<QStringList> Database::Rows(const QString& sql, const QStringList& values) {
    QList<QStringList> rows;
    EachRow(sql, values, [&rows](const QStringList& row) { rows << row; });
    return rows;
}

void Database::EachRow(const QString& sql, const QStringList& values,
                       const std::function<void(const QStringList& row)>& row) {
    if (!IsOpen())
        throw DbError(dbtext::kDatabaseClosed);
    Statement statement = m_connection->prepare(utf8(sql));
    statement.bindAll(values);
    QStringList fields;
    while (statement.step()) {
        fields.clear();
        for (int c = 0; c < statement.columnCount(); ++c)
            fields << statement.columnText(c);
        row(fields);
    }
}

void Database::SetBusyTimeout(int milliseconds) {
    // On a closed database the call does nothing and raises no error.
    if (IsOpen())
        sqlite3_busy_timeout(m_connection->handle(), milliseconds);
}

void Database::CompactDatabase(const QString& source, const QString& destination) {
    if (QFileInfo::exists(destination))
        throw DbError(QStringLiteral("The file %1 already exists.").arg(destination));
    // The source is opened read-only; VACUUM INTO writes only the new file, whose name is bound as
    // a value.
    Database database(source, OpenMode::ReadOnly);
    database.Execute(QStringLiteral("VACUUM INTO ?"), {destination});
    database.Close();
}

void Database::SetBeforeUse(std::function<void()> hook) {
    if (m_connection)
        m_connection->beforeUse = std::move(hook);
}

Transaction::Transaction(Database& database) : m_database(database) {
    // IMMEDIATE takes the write lock at once, so a busy wait or failure happens here; when it
    // throws, no Transaction exists and the destructor never runs.
    m_database.Execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    // Nothing is done after Commit, or once the database is closed.
    if (!m_open || !m_database.IsOpen())
        return;
    try {
        m_database.Execute(QStringLiteral("ROLLBACK"));
    } catch (const DbError&) {
        // A failed statement may already have ended the transaction.
    }
}

void Transaction::Commit() {
    m_database.Execute(QStringLiteral("COMMIT"));
    // m_open is cleared only after COMMIT succeeds, so when COMMIT throws, the destructor still
    // tries to roll back.
    m_open = false;
}
