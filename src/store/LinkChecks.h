#pragma once

// The table of link check results (LinkChecks), beside the catalog's own tables: one row per
// source checked, which a later check of it replaces. The link check writes it and reads it
// back; the source list reads a mark from it for each source whose last check found something
// wrong. Outcomes are kept as words ("dead", "moved" ...), so that the table reads the same in
// any tool; they are the link check's own names for them.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Database;

namespace linkchecks {

inline const QString kAlive = QStringLiteral("alive");
inline const QString kMoved = QStringLiteral("moved");
inline const QString kDead = QStringLiteral("dead");
inline const QString kNotChecked = QStringLiteral("not checked");
inline const QString kUncertain = QStringLiteral("uncertain");
inline const QString kBadRedirect = QStringLiteral("bad redirect");

// One source's last check.
struct Row {
    QString key;
    QDateTime checkedAt; // UTC
    QString url;         // the address checked
    QString outcome;     // one of the words above
    int status = 0;      // the last HTTP status answered, 0 when none
    QString error;
    QString finalUrl;
    QString movedTo;
    int attempts = 0;
    QString message; // what the user was told of it
};

// A source as the link check asks it.
struct Source {
    QString key;
    QString category;
    QString title;
    QString url;
};

// Creates the table when it is missing, and gives a table of an earlier version the fields it
// lacks.
void EnsureTable(Database& database);
// Writes rows in one transaction: all of them or none.
void Store(Database& database, const QList<Row>& rows);
void Forget(Database& database, const QString& key);
// Every row, by key; none when no source was ever checked.
QHash<QString, Row> StoredRows(Database& database);

// The sources to check: all of them, or one category's ("0" to "8"); with olderThanDays (above
// 0), only those not checked at their present address within that many days. In the catalog's
// order (category, title).
QList<Source> SourcesToCheck(Database& database, const QString& category = {},
                             std::optional<int> olderThanDays = std::nullopt);

// What a source list shows beside a source whose last check, at the address it has now, found
// it dead, moved, uncertain or with a bad redirect. Alive and unchecked sources have none.
enum class Mark { Dead, Moved, Uncertain, BadRedirect };
struct SourceMark {
    Mark mark = Mark::Dead;
    QDateTime checkedAt; // UTC
    QString message;     // empty in a table written before messages were kept
    QString error;
    int status = 0;
};
// The marks of one category's sources, by key: one query, however many sources it has.
QHash<QString, SourceMark> MarksOfCategory(Database& database, const QString& category);

} // namespace linkchecks
