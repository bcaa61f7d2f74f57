#pragma once

#include "store/CategoryNames.h"

#include <QString>

class Database;

// Table and fixed key names of the research database.
namespace schema {
inline const QString kWebSites = QStringLiteral("WebSites");
inline const QString kNotes = QStringLiteral("Notes");
inline const QString kSearchNotes = QStringLiteral("SearchNotes");
// NodeKeyValue of the row that holds the category names.
inline const QString kCategoriesKey = QStringLiteral("Categories");
// Category of that row: not a digit, so it is never listed as a source.
inline const QString kCategoriesCategory = QStringLiteral("C");
} // namespace schema

// Makes a new research database file at path (which must not exist) with the
// three tables, their indexes and the categories record holding names.
// Throws DbError; a half-made file is removed.
// Adds the categories record, for a file that lost it.
void AddCategoriesRecord(Database& database, const CategoryNames& names);
void CreateResearchDatabase(const QString& path, const CategoryNames& names = kInitialCategoryNames);

// Gives a database the indexes that the source and note lists are read from
// (made by an older version, it may lack them). They only make the lists
// fast, so a database that cannot take them now (locked, read-only) is used
// without them.
void AddListingIndexes(Database& database);

// Throws DbError unless the open database has the research tables with all
// their fields.
void VerifyResearchSchema(Database& database);
