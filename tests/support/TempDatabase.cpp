/*
 * Makes WebSites.mdb in a temporary folder of its own and writes rows into it with plain SQL. Each
 * method opens a new Database on the path and lets it go on return, so no connection stays open
 * between calls.
 */
#include "TempDatabase.h"

#include "store/Database.h"
#include "store/Schema.h"

TempDatabase::TempDatabase(const CategoryNames& names)
    : m_path(m_dir.filePath(QStringLiteral("WebSites.mdb"))) {
    CreateResearchDatabase(m_path, names);
}

void TempDatabase::execute(const QString& sql, const QStringList& values) {
    Database database(m_path);
    database.Execute(sql, values);
}

void TempDatabase::addSite(const QString& key, const QString& category, const QString& title,
                           const QString& url, const QString& info) {
    execute(
        QStringLiteral("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, WebSiteURL, WebSiteInfo) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {key, category, title, url, info});
}

void TempDatabase::addNote(const QString& noteKey, const QString& siteKey, const QString& category,
                           const QString& title, const QString& info) {
    execute(QStringLiteral("INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {noteKey, siteKey, category, title, info});
}

void TempDatabase::addHit(const QString& noteKey, const QString& siteKey, const QString& category) {
    // Links a note to a site and category in SearchNotes.
    execute(QStringLiteral("INSERT INTO SearchNotes (NoteKeyValue, NodeKeyValue, Category) VALUES (?, ?, ?)"),
            {noteKey, siteKey, category});
}

int TempDatabase::count(const QString& table, const QString& where, const QStringList& values) {
    Database database(m_path, Database::OpenMode::ReadOnly);
    // table and where are pasted into the SQL text; only values are bound.
    QString sql = QStringLiteral("SELECT count(*) FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // When there is no row, value(0).value(0) is empty and toInt() gives 0.
    return database.Rows(sql, values).value(0).value(0).toInt();
}
