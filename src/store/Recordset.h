#pragma once

#include "store/DbError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace store_detail {
class Connection;
struct TableInfo;
} // namespace store_detail

// An updatable result set over one table, kept as a keyset: the query collects
// the rowids of its rows in table order, and a field is read from the table only
// when it is asked for, so a set over 100,000 rows holds 100,000 integers and no
// texts. Rows added through the set belong to the table whatever the query was;
// they are appended to the set's keyset as well.
//
// Misuse (a field of no row, Update without AddNew or Edit, any use after the
// database was closed) raises DbError with a plain description.
class Recordset {
public:
    enum class EditMode { None, Edit, AddNew };

    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    ~Recordset();

    const QString& table() const;

    // Rows of the set that have not been deleted through it: non-zero exactly
    // when the set holds a row.
    int RecordCount() const { return m_liveCount; }
    void MoveFirst();
    void MoveNext();
    // True once the cursor is past the last row (also for an empty set).
    bool Eof() const { return m_position >= m_rowids.size(); }

    // The field's text, read from the current row (or, while AddNew or Edit is
    // pending, the value set since). An empty text comes back empty.
    QString Fields(const QString& name) const;
    // The same field as the UTF-8 bytes the database holds, undecoded:
    // QString::fromUtf8(FieldBytes(name)) == Fields(name). For texts too long
    // to be worth decoding before a reader that takes bytes looks at them.
    QByteArray FieldBytes(const QString& name) const;
    // Several fields of the current row, read together in one statement.
    QStringList ReadFields(const QStringList& names) const;
    // Sets a field of the row opened by AddNew or Edit.
    void SetField(const QString& name, const QString& value);

    void AddNew();
    void Edit();
    // Stores the pending row; on failure the change stays pending, so the
    // caller may alter it and try again, or drop it with CancelUpdate.
    void Update();
    void CancelUpdate();
    EditMode editMode() const { return m_mode; }
    // Removes the current row at once. The cursor stays where it was, on a
    // deleted row, until the next move.
    void Delete();

private:
    friend class Database;
    Recordset(std::shared_ptr<store_detail::Connection> connection,
              std::shared_ptr<const store_detail::TableInfo> table, std::vector<long long> rowids);

    store_detail::Connection& connection() const;
    int column(const QString& name) const;
    long long currentRowid() const;
    // Reads column `index` of the current row from the table, handing the
    // stepped statement and the column to `take`.
    template <class Take> auto readStored(int index, Take&& take) const;
    void dropPending();

    std::shared_ptr<store_detail::Connection> m_connection;
    std::shared_ptr<const store_detail::TableInfo> m_table;
    std::vector<long long> m_rowids;
    std::size_t m_position = 0;
    int m_liveCount = 0;
    EditMode m_mode = EditMode::None;
    std::vector<std::optional<QString>> m_pending; // per column, while AddNew or Edit is pending
};
