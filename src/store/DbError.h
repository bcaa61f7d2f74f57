#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error every store operation raises. description() is the text shown to the
// user: SQLite's own message (sqlite3_errmsg) when the engine refused something,
// otherwise one of our own, phrased the same way.
class DbError : public std::exception {
public:
    explicit DbError(QString description)
        : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}

    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// Descriptions of our own, for misuse of the engine layer and for the state
// without an open database.
namespace dbtext {
inline const QString kNoDatabaseOpen = QStringLiteral("No database is open.");
inline const QString kDatabaseClosed = QStringLiteral("The database has been closed.");
inline const QString kNoCurrentRecord = QStringLiteral("No current record.");
inline const QString kRecordDeleted = QStringLiteral("Record is deleted.");
inline const QString kNoEditPending = QStringLiteral("No row is open for change: call AddNew or Edit first.");
inline const QString kChangePending =
    QStringLiteral("A new or edited row is pending: call Update or CancelUpdate first.");
inline const QString kRowGone =
    QStringLiteral("The entry shown is no longer in the database: another program may have deleted it.");
// Told after the engine's description when a search or the writing of its hits fails.
inline const QString kSearchNotCompleted = QStringLiteral(" ... The search could not be completed.");
} // namespace dbtext
