#include "store/LinkChecks.h"

#include "store/Database.h"
#include "store/Schema.h"

#include <QStringList>

#include <utility>

namespace linkchecks {

namespace {
const QString kCreate =
    QStringLiteral("CREATE TABLE IF NOT EXISTS LinkChecks ("
                   " NodeKeyValue TEXT NOT NULL PRIMARY KEY,"
                   " CheckedAt TEXT NOT NULL DEFAULT '',"  // UTC, ISO 8601: compares as text
                   " CheckedURL TEXT NOT NULL DEFAULT ''," // the address that was checked
                   " Outcome TEXT NOT NULL DEFAULT '',"
                   " Status INTEGER NOT NULL DEFAULT 0," // the last HTTP status, 0 when none
                   " Error TEXT NOT NULL DEFAULT '',"
                   " FinalURL TEXT NOT NULL DEFAULT '',"
                   " MovedTo TEXT NOT NULL DEFAULT '',"
                   " Attempts INTEGER NOT NULL DEFAULT 0,"
                   " Message TEXT NOT NULL DEFAULT '')");

// Fields that came after the first version of the table, with their definitions.
const std::pair<QString, QString> kLaterFields[] = {
    {QStringLiteral("Attempts"), QStringLiteral("INTEGER NOT NULL DEFAULT 0")},
    {QStringLiteral("Message"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
};

QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

// The table's fields, lower case; none when there is no table. A file another version wrote (or
// one opened read-only, which cannot be given them) may lack the later ones.
QStringList fieldsOfTable(Database& database) {
    QStringList fields;
    database.EachRow(QStringLiteral("SELECT lower(name) FROM pragma_table_info('LinkChecks')"), {},
                     [&fields](const QStringList& row) { fields << row.value(0); });
    return fields;
}

// A later field where the table has it, else its default in its place.
QString laterField(const QStringList& fields, const QString& name, const QString& fallback) {
    return fields.contains(name.toLower()) ? QStringLiteral("c.") + name : fallback;
}

std::optional<Mark> markOf(const QString& outcome) {
    if (outcome == kDead)
        return Mark::Dead;
    if (outcome == kMoved)
        return Mark::Moved;
    if (outcome == kUncertain)
        return Mark::Uncertain;
    if (outcome == kBadRedirect)
        return Mark::BadRedirect;
    return std::nullopt;
}
} // namespace

void EnsureTable(Database& database) {
    database.Execute(kCreate);
    const QStringList fields = fieldsOfTable(database);
    for (const auto& [name, definition] : kLaterFields) {
        if (!fields.contains(name.toLower()))
            database.Execute(QStringLiteral("ALTER TABLE LinkChecks ADD COLUMN %1 %2").arg(name, definition));
    }
}

void Store(Database& database, const QList<Row>& rows) {
    if (rows.isEmpty())
        return;
    EnsureTable(database);
    Transaction transaction(database);
    for (const Row& row : rows) {
        database.Execute(QStringLiteral("INSERT OR REPLACE INTO LinkChecks (NodeKeyValue, CheckedAt, "
                                        "CheckedURL, Outcome, Status, Error, FinalURL, MovedTo, Attempts, "
                                        "Message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {row.key, timeText(row.checkedAt), row.url, row.outcome, QString::number(row.status),
                          row.error, row.finalUrl, row.movedTo, QString::number(row.attempts), row.message});
    }
    transaction.Commit();
}

void Forget(Database& database, const QString& key) {
    if (fieldsOfTable(database).isEmpty())
        return;
    database.Execute(QStringLiteral("DELETE FROM LinkChecks WHERE NodeKeyValue = ?"), {key});
}

QHash<QString, Row> StoredRows(Database& database) {
    QHash<QString, Row> rows;
    const QStringList fields = fieldsOfTable(database);
    if (fields.isEmpty())
        return rows;
    const QString sql =
        QStringLiteral("SELECT c.NodeKeyValue, c.CheckedAt, c.CheckedURL, c.Outcome, c.Status, c.Error, "
                       "c.FinalURL, c.MovedTo, %1, %2 FROM LinkChecks c")
            .arg(laterField(fields, QStringLiteral("Attempts"), QStringLiteral("0")),
                 laterField(fields, QStringLiteral("Message"), QStringLiteral("''")));
    database.EachRow(sql, {}, [&rows](const QStringList& values) {
        Row row;
        row.key = values.value(0);
        row.checkedAt = QDateTime::fromString(values.value(1), Qt::ISODate);
        row.url = values.value(2);
        row.outcome = values.value(3);
        row.status = values.value(4).toInt();
        row.error = values.value(5);
        row.finalUrl = values.value(6);
        row.movedTo = values.value(7);
        row.attempts = values.value(8).toInt();
        row.message = values.value(9);
        rows.insert(row.key, row);
    });
    return rows;
}

QList<Source> SourcesToCheck(Database& database, const QString& category, std::optional<int> olderThanDays) {
    // "Checked within no days": every source; without the table no source was checked yet.
    const int days = olderThanDays.value_or(0);
    const bool skipRecent = days > 0 && !fieldsOfTable(database).isEmpty();
    QString sql =
        QStringLiteral("SELECT w.NodeKeyValue, w.Category, w.WebSiteTitle, w.WebSiteURL FROM WebSites w");
    QStringList values;
    if (skipRecent)
        sql += QStringLiteral(" LEFT JOIN LinkChecks c ON c.NodeKeyValue = w.NodeKeyValue");
    sql += QStringLiteral(" WHERE w.NodeKeyValue <> ? AND w.Category <> ?");
    values << schema::kCategoriesKey << schema::kCategoriesCategory;
    if (!category.isEmpty()) {
        sql += QStringLiteral(" AND w.Category = ?");
        values << category;
    }
    if (skipRecent) {
        // A source counts as checked only at the address it has now.
        sql += QStringLiteral(
            " AND (c.NodeKeyValue IS NULL OR c.CheckedURL <> w.WebSiteURL OR c.CheckedAt < ?)");
        values << timeText(QDateTime::currentDateTimeUtc().addDays(-days));
    }
    sql += QStringLiteral(" ORDER BY w.Category, w.WebSiteTitle, w.NodeKeyValue");
    QList<Source> sources;
    database.EachRow(sql, values, [&sources](const QStringList& row) {
        sources.append({row.value(0), row.value(1), row.value(2), row.value(3)});
    });
    return sources;
}

QHash<QString, SourceMark> MarksOfCategory(Database& database, const QString& category) {
    QHash<QString, SourceMark> marks;
    const QStringList fields = fieldsOfTable(database);
    if (fields.isEmpty())
        return marks;
    // Only the results worth a mark are read, and only those for the address a source has now:
    // one that was checked at another address tells nothing about it. The outcome comes first, so
    // that a source's own row (the address) is read only for the results worth a mark.
    const QString sql =
        QStringLiteral("SELECT c.NodeKeyValue, c.Outcome, c.CheckedAt, %1, c.Error, c.Status "
                       "FROM LinkChecks c JOIN WebSites w ON w.NodeKeyValue = c.NodeKeyValue "
                       "WHERE w.Category = ? AND c.Outcome IN (?, ?, ?, ?) AND c.CheckedURL = w.WebSiteURL")
            .arg(laterField(fields, QStringLiteral("Message"), QStringLiteral("''")));
    database.EachRow(sql, {category, kDead, kMoved, kUncertain, kBadRedirect},
                     [&marks](const QStringList& row) {
                         const std::optional<Mark> mark = markOf(row.value(1));
                         if (!mark)
                             return;
                         marks.insert(row.value(0), {*mark, QDateTime::fromString(row.value(2), Qt::ISODate),
                                                     row.value(3), row.value(4), row.value(5).toInt()});
                     });
    return marks;
}

} // namespace linkchecks
