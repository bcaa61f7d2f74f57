// The table of link check results, beside the catalog's own tables: one row
// per source checked, which a later check replaces.

#include "linkcheck/LinkCheck.h"

#include "store/Database.h"
#include "store/Schema.h"

namespace linkcheck {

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
                   " MovedTo TEXT NOT NULL DEFAULT '')");

QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}
} // namespace

void EnsureTable(Database& database) {
    database.Execute(kCreate);
}

void Store(Database& database, const QList<Result>& results) {
    if (results.isEmpty())
        return;
    EnsureTable(database);
    Transaction transaction(database);
    for (const Result& result : results) {
        database.Execute(QStringLiteral("INSERT OR REPLACE INTO LinkChecks (NodeKeyValue, CheckedAt, "
                                        "CheckedURL, Outcome, Status, Error, FinalURL, MovedTo) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                         {result.key, timeText(result.checkedAt), result.url, outcomeName(result.outcome),
                          QString::number(result.status), result.error, result.finalUrl, result.movedTo});
    }
    transaction.Commit();
}

void Forget(Database& database, const QString& key) {
    EnsureTable(database);
    database.Execute(QStringLiteral("DELETE FROM LinkChecks WHERE NodeKeyValue = ?"), {key});
}

QHash<QString, Result> StoredResults(Database& database) {
    QHash<QString, Result> results;
    const bool present =
        !database
             .Rows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'LinkChecks'"))
             .isEmpty();
    if (!present)
        return results;
    const QList<QStringList> rows = database.Rows(
        QStringLiteral("SELECT NodeKeyValue, CheckedAt, CheckedURL, Outcome, Status, Error, FinalURL, "
                       "MovedTo FROM LinkChecks"));
    results.reserve(rows.size());
    for (const QStringList& row : rows) {
        Result result;
        result.key = row.value(0);
        result.checkedAt = QDateTime::fromString(row.value(1), Qt::ISODate);
        result.url = row.value(2);
        result.outcome = outcomeFromName(row.value(3));
        result.status = row.value(4).toInt();
        result.error = row.value(5);
        result.finalUrl = row.value(6);
        result.movedTo = row.value(7);
        results.insert(result.key, result);
    }
    return results;
}

QList<Target> SourcesToCheck(Database& database, const QString& category, std::optional<int> olderThanDays) {
    // "Checked within no days": every source.
    const int days = olderThanDays.value_or(0);
    const bool skipRecent = days > 0;
    QString sql =
        QStringLiteral("SELECT w.NodeKeyValue, w.Category, w.WebSiteTitle, w.WebSiteURL FROM WebSites w");
    QStringList values;
    if (skipRecent) {
        EnsureTable(database);
        sql += QStringLiteral(" LEFT JOIN LinkChecks c ON c.NodeKeyValue = w.NodeKeyValue");
    }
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
    QList<Target> targets;
    const QList<QStringList> rows = database.Rows(sql, values);
    targets.reserve(rows.size());
    for (const QStringList& row : rows)
        targets.append({row.value(0), row.value(1), row.value(2), row.value(3)});
    return targets;
}

} // namespace linkcheck
