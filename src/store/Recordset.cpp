/*
 * Implements the keyset set over one table. The constructor gets the connection, the table's
 * prepared SQL texts and the rowids the query found; reads then fetch one column (or several) of
 * the current rowid on demand. A change goes through the order AddNew or Edit, SetField, then
 * Update or CancelUpdate, with values kept per column in m_pending until Update builds one INSERT
 * or UPDATE from the columns that were set. Rows deleted through the set stay in the keyset as
 * kDeletedRow, which moves skip and m_liveCount leaves out.
 */
#include "store/Recordset.h"

#include "store/Connection.h"

#include <sqlite3.h>

#include <exception>
#include <limits>

using store_detail::Statement;

namespace {

// Prepares and steps once, for savepoint statements that return no rows.
void run(store_detail::Connection& db, const char* sql) {
    store_detail::Statement statement = db.prepare(sql);
    statement.step();
}

// The write and the connection's follow-up in one transaction (a savepoint, so that it nests
// in the caller's): a failing write undoes both and throws, a failing follow-up is undone alone
// and the write stands.
template <typename Write>
long long writeWithFollowUp(store_detail::Connection& db, const QString& table, const Write& write) {
    // Autocommit on means no transaction was open, so the savepoint below begins one and its
    // RELEASE commits it; on failure that whole transaction is rolled back rather than only the
    // savepoint.
    const bool outermost = sqlite3_get_autocommit(db.handle()) != 0;
    run(db, "SAVEPOINT RecordsetWrite");
    try {
        const long long rowid = write();
        run(db, "SAVEPOINT RecordsetFollowUp");
        try {
            db.afterRowWrite(table, rowid);
            run(db, "RELEASE RecordsetFollowUp");
        } catch (const std::exception&) {
            // An error that ended the whole transaction took the write with it: that is the
            // failure to report. Otherwise only the follow-up is undone.
            if (sqlite3_get_autocommit(db.handle()) != 0)
                throw;
            // ROLLBACK TO leaves the savepoint open, so it is released as well, and the write's
            // savepoint stays the innermost one.
            run(db, "ROLLBACK TO RecordsetFollowUp");
            run(db, "RELEASE RecordsetFollowUp");
        }
        run(db, "RELEASE RecordsetWrite");
        return rowid;
    } catch (...) {
        try {
            // An outermost transaction the engine has already ended needs no rollback; a nested
            // one returns to the savepoint so the caller's transaction goes on.
            if (outermost && sqlite3_get_autocommit(db.handle()) == 0) {
                run(db, "ROLLBACK");
            } else if (!outermost) {
                run(db, "ROLLBACK TO RecordsetWrite");
                run(db, "RELEASE RecordsetWrite");
            }
        } catch (const DbError&) {
            // The failure that brought us here is the one to report.
        }
        // Rethrows the write's or follow-up's failure, not any error from the rollback.
        throw;
    }
}
// Marks a keyset entry whose row was deleted through the set.
constexpr long long kDeletedRow = std::numeric_limits<long long>::min();
} // namespace

// Starts on the first rowid, with every rowid counted as live.
Recordset::Recordset(std::shared_ptr<store_detail::Connection> connection,
                     std::shared_ptr<const store_detail::TableInfo> table, std::vector<long long> rowids)
    : m_connection(std::move(connection)), m_table(std::move(table)), m_rowids(std::move(rowids)),
      m_liveCount(int(m_rowids.size())) {}

Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

const QString& Recordset::table() const {
    return m_table->name;
}

store_detail::Connection& Recordset::connection() const {
    // Many methods call this only for its check, so that each use after the database was closed
    // raises the same error.
    if (!m_connection || !m_connection->isOpen())
        throw DbError(dbtext::kDatabaseClosed);
    return *m_connection;
}

int Recordset::column(const QString& name) const {
    const int index = m_table->columnIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("The table %1 has no field named %2.").arg(m_table->name, name));
    return index;
}

long long Recordset::currentRowid() const {
    if (Eof())
        throw DbError(dbtext::kNoCurrentRecord);
    // Eof() was false, so m_position is within m_rowids.
    const long long rowid = m_rowids[m_position];
    if (rowid == kDeletedRow)
        throw DbError(dbtext::kRecordDeleted);
    return rowid;
}

void Recordset::dropPending() {
    m_mode = EditMode::None;
    m_pending.clear();
}

// Moving away from a row drops a change that was not stored: a walk never
// carries a half-made change to another row.
void Recordset::MoveFirst() {
    // Unlike MoveNext, MoveFirst can be called at any time, also on an empty set.
    connection();
    dropPending();
    m_position = 0;
    // Skipping deleted entries: when every row was deleted through the set, the cursor ends at
    // Eof.
    while (!Eof() && m_rowids[m_position] == kDeletedRow)
        ++m_position;
}

void Recordset::MoveNext() {
    connection();
    if (Eof())
        throw DbError(dbtext::kNoCurrentRecord);
    dropPending();
    ++m_position;
    while (!Eof() && m_rowids[m_position] == kDeletedRow)
        ++m_position;
}

template <class Take> auto Recordset::readStored(int index, Take&& take) const {
    // One prepared text per column, with the rowid as its only parameter.
    Statement read = connection().prepare(m_table->selectColumnSql[std::size_t(index)]);
    read.bind(1, currentRowid());
    if (!read.step())
        throw DbError(dbtext::kRecordDeleted); // deleted elsewhere since the query
    return take(read, 0);
}

QString Recordset::Fields(const QString& name) const {
    connection();
    const int index = column(name);
    // A column set since AddNew or Edit answers its pending value; in Edit, a column not set is
    // read from the table.
    if (m_mode != EditMode::None && m_pending[std::size_t(index)])
        return *m_pending[std::size_t(index)];
    if (m_mode == EditMode::AddNew)
        return QStringLiteral(""); // the column's default
    return readStored(index, [](const Statement& read, int c) { return read.columnText(c); });
}

QByteArray Recordset::FieldBytes(const QString& name) const {
    connection();
    const int index = column(name);
    if (m_mode != EditMode::None && m_pending[std::size_t(index)])
        return m_pending[std::size_t(index)]->toUtf8();
    if (m_mode == EditMode::AddNew)
        return QByteArray(); // the column's default
    return readStored(index, [](const Statement& read, int c) { return read.columnBytes(c); });
}

QStringList Recordset::ReadFields(const QStringList& names) const {
    store_detail::Connection& db = connection();
    QStringList values;
    // While a change is pending, each field goes through Fields so that pending values win over
    // stored ones.
    if (m_mode != EditMode::None) {
        for (const QString& name : names)
            values << Fields(name);
        return values;
    }
    std::string select;
    // column() throws on an unknown name before any statement runs; the selected columns keep the
    // order of names, so result column c is names[c].
    for (const QString& name : names)
        select += (select.empty() ? "SELECT " : ", ") +
                  store_detail::quoteIdentifier(m_table->columns.at(column(name)));
    // An empty list of names returns an empty list without a query.
    if (select.empty())
        return values;
    select += " FROM " + store_detail::quoteIdentifier(m_table->name) + " WHERE rowid = ?";
    Statement read = db.prepare(select);
    read.bind(1, currentRowid());
    if (!read.step())
        throw DbError(dbtext::kRecordDeleted); // deleted elsewhere since the query
    for (int c = 0; c < names.size(); ++c)
        values << read.columnText(c);
    return values;
}

void Recordset::SetField(const QString& name, const QString& value) {
    connection();
    const int index = column(name);
    if (m_mode == EditMode::None)
        throw DbError(
            QStringLiteral("Cannot set %1: no row is open for change (AddNew or Edit first).").arg(name));
    // Nothing is written here; setting a column twice keeps the last value.
    m_pending[std::size_t(index)] = value;
}

void Recordset::AddNew() {
    connection();
    dropPending();
    m_mode = EditMode::AddNew;
    // One slot per column, all unset: Update writes only the columns given a value.
    m_pending.assign(std::size_t(m_table->columns.size()), std::nullopt);
}

void Recordset::Edit() {
    store_detail::Connection& db = connection();
    if (m_mode != EditMode::None)
        throw DbError(dbtext::kChangePending);
    // Finding the row gone here fails Edit itself, before any field is set.
    Statement exists = db.prepare(m_table->existsSql);
    exists.bind(1, currentRowid());
    if (!exists.step())
        throw DbError(dbtext::kRecordDeleted);
    m_mode = EditMode::Edit;
    m_pending.assign(std::size_t(m_table->columns.size()), std::nullopt);
}

void Recordset::Update() {
    store_detail::Connection& db = connection();
    if (m_mode == EditMode::None)
        throw DbError(dbtext::kNoEditPending);

    std::string names;
    std::string placeholders;
    std::string assignments;
    QStringList values;
    // Builds three lists in column order: with columns a and c set, names is "a, c", placeholders
    // "?, ?", assignments "a = ?, c = ?", and values holds two texts.
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        if (!m_pending[i])
            continue;
        const std::string quoted = store_detail::quoteIdentifier(m_table->columns.at(int(i)));
        // values is empty exactly until the first set column is added, so no separator comes
        // before it.
        if (!values.isEmpty()) {
            names += ", ";
            placeholders += ", ";
            assignments += ", ";
        }
        names += quoted;
        placeholders += "?";
        assignments += quoted + " = ?";
        values << *m_pending[i];
    }
    const std::string table = store_detail::quoteIdentifier(m_table->name);

    // Writes the row and answers its rowid; the set's own bookkeeping follows only once the
    // write has stood.
    const auto write = [&]() -> long long {
        if (m_mode == EditMode::AddNew) {
            // With no column set, the row is inserted with every column at its default.
            const std::string sql =
                values.isEmpty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                 : "INSERT INTO " + table + " (" + names + ") VALUES (" + placeholders + ")";
            Statement insert = db.prepare(sql);
            insert.bindAll(values);
            insert.step();
            return sqlite3_last_insert_rowid(db.handle());
        }
        const long long rowid = currentRowid();
        // An Edit with no column set writes nothing but still fails when the row is gone.
        if (values.isEmpty()) {
            Statement exists = db.prepare(m_table->existsSql);
            exists.bind(1, rowid);
            if (!exists.step())
                throw DbError(dbtext::kRecordDeleted);
        } else {
            Statement update = db.prepare("UPDATE " + table + " SET " + assignments + " WHERE rowid = ?");
            update.bindAll(values, false);
            // The rowid is bound after the values: with two values it is parameter 3.
            update.bind(int(values.size()) + 1, rowid);
            update.step();
            // No changed row means no row has that rowid any more.
            if (sqlite3_changes(db.handle()) == 0)
                throw DbError(dbtext::kRecordDeleted);
        }
        return rowid;
    };

    // If write throws, the keyset, m_mode and m_pending are left as they were, so the change stays
    // pending for another try.
    const long long rowid = db.afterRowWrite ? writeWithFollowUp(db, m_table->name, write) : write();
    if (m_mode == EditMode::AddNew) {
        // The row that was current stays current; a cursor past the end stays there.
        const bool wasEof = Eof();
        // The new rowid goes to the end of the keyset. With 3 rowids and the cursor at 3 (Eof),
        // the size becomes 4 and the cursor moves to 4, so it stays past the end.
        m_rowids.push_back(rowid);
        ++m_liveCount;
        if (wasEof)
            m_position = m_rowids.size();
    }
    dropPending();
}

void Recordset::CancelUpdate() {
    connection();
    if (m_mode == EditMode::None)
        throw DbError(dbtext::kNoEditPending);
    dropPending();
}

void Recordset::Delete() {
    store_detail::Connection& db = connection();
    if (m_mode != EditMode::None)
        throw DbError(dbtext::kChangePending);
    const long long rowid = currentRowid();
    Statement remove = db.prepare(m_table->deleteSql);
    remove.bind(1, rowid);
    remove.step();
    // The entry is marked and counted out before the change count is checked, so a row another
    // program deleted first leaves the set as if it had been deleted here, and then the error is
    // raised.
    m_rowids[m_position] = kDeletedRow;
    --m_liveCount;
    if (sqlite3_changes(db.handle()) == 0)
        throw DbError(dbtext::kRecordDeleted); // someone else deleted it first
}
