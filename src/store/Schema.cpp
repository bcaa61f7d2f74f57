#include "store/Schema.h"

#include "store/Database.h"
#include "store/SearchIndex.h"

#include <QFile>

namespace {

struct TableFields {
    const QString& table;
    QStringList fields;
};

const std::array<TableFields, 3>& tables() {
    static const std::array<TableFields, 3> all = {{
        {schema::kWebSites,
         {QStringLiteral("NodeKeyValue"), QStringLiteral("Category"), QStringLiteral("WebSiteTitle"),
          QStringLiteral("WebSiteURL"), QStringLiteral("WebSiteInfo")}},
        {schema::kNotes,
         {QStringLiteral("NoteKeyValue"), QStringLiteral("NodeKeyValue"), QStringLiteral("Category"),
          QStringLiteral("NoteTitle"), QStringLiteral("NoteInfo")}},
        {schema::kSearchNotes,
         {QStringLiteral("NoteKeyValue"), QStringLiteral("NodeKeyValue"), QStringLiteral("Category")}},
    }};
    return all;
}

// Every field holds a text, possibly empty, never NULL. The unique keys also
// serve the lookups by key; the search hits' lookups are served by the indexes
// search makes (SearchIndex::IndexHits), the lookups by category and by source
// by the listing indexes below.
const char* const kSchema[] = {
    "CREATE TABLE WebSites ("
    " NodeKeyValue TEXT NOT NULL DEFAULT '' UNIQUE,"
    " Category TEXT NOT NULL DEFAULT '',"
    " WebSiteTitle TEXT NOT NULL DEFAULT '',"
    " WebSiteURL TEXT NOT NULL DEFAULT '',"
    " WebSiteInfo TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE Notes ("
    " NoteKeyValue TEXT NOT NULL DEFAULT '' UNIQUE,"
    " NodeKeyValue TEXT NOT NULL DEFAULT '',"
    " Category TEXT NOT NULL DEFAULT '',"
    " NoteTitle TEXT NOT NULL DEFAULT '',"
    " NoteInfo TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE SearchNotes ("
    " NoteKeyValue TEXT NOT NULL DEFAULT '',"
    " NodeKeyValue TEXT NOT NULL DEFAULT '',"
    " Category TEXT NOT NULL DEFAULT '')",
    "PRAGMA user_version = 1",
};

// A category's sources and a source's notes are listed by title and key:
// these indexes hold both beside the lookup value, so a list is read from the
// index alone, without touching the rows and their long texts. They replace
// the plain indexes on Category and NodeKeyValue of earlier files.
const char* const kListingIndexes[] = {
    "CREATE INDEX IF NOT EXISTS WebSitesListing ON WebSites (Category, WebSiteTitle, NodeKeyValue)",
    "CREATE INDEX IF NOT EXISTS NotesListing ON Notes (NodeKeyValue, NoteTitle, NoteKeyValue)",
    "DROP INDEX IF EXISTS WebSitesByCategory",
    "DROP INDEX IF EXISTS NotesBySite",
};

bool hasListingIndexes(Database& database) {
    return database
               .Rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                    "('WebSitesListing', 'NotesListing')"))
               .value(0)
               .value(0) == QStringLiteral("2");
}

void addListingIndexes(Database& database) {
    for (const char* statement : kListingIndexes)
        database.Execute(QString::fromLatin1(statement));
}

} // namespace

void AddListingIndexes(Database& database) {
    try {
        if (hasListingIndexes(database))
            return;
        Transaction transaction(database);
        addListingIndexes(database);
        transaction.Commit();
    } catch (const DbError&) {
        // Lists are read the slow way until the file takes the indexes.
    }
}

void AddCategoriesRecord(Database& database, const CategoryNames& names) {
    database.Execute(
        QStringLiteral("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteInfo) VALUES (?, ?, ?)"),
        {schema::kCategoriesKey, schema::kCategoriesCategory, EncodeCategoryNames(names)});
}

void CreateResearchDatabase(const QString& path, const CategoryNames& names) {
    Database database(path, Database::OpenMode::CreateNew);
    try {
        Transaction transaction(database);
        for (const char* statement : kSchema)
            database.Execute(QString::fromLatin1(statement));
        addListingIndexes(database);
        SearchIndex::IndexHits(database);
        SearchIndex::Install(database);
        AddCategoriesRecord(database, names);
        transaction.Commit();
        database.Close();
    } catch (const DbError&) {
        database.Close();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw;
    }
}

void VerifyResearchSchema(Database& database) {
    for (const TableFields& table : tables()) {
        QStringList present;
        for (const QStringList& row :
             database.Rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table.table}))
            present << row.value(0);
        if (present.isEmpty())
            throw DbError(
                QStringLiteral("Not a research database: the table %1 is missing.").arg(table.table));
        for (const QString& field : table.fields) {
            if (!present.contains(field, Qt::CaseInsensitive))
                throw DbError(QStringLiteral("Not a research database: the table %1 has no field %2.")
                                  .arg(table.table, field));
        }
    }
}
