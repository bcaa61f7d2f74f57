#pragma once

// Looking after the database file itself: a consistent byte copy, a compacted
// copy that is checked before it is used, and replacing one file by another in
// a single step. Every failure raises DbError with a description for the user.
// None of these ever leaves the database path without a complete database.

#include <QLocale>
#include <QString>

namespace maintenance {

// The length of a file in bytes, or -1 when there is no such file.
qint64 fileLength(const QString& path);

// Digits grouped by threes with the locale's group separator, no decimals.
QString formatByteCount(qint64 bytes, const QLocale& locale = QLocale());

// Copies the closed database at `database` byte for byte to `backup`
// (replacing it) and flushes the copy to disk. The database is held under an
// exclusive lock meanwhile, so no other program can be writing it; a database
// that another program has open for writing fails with "database is locked".
void backupDatabase(const QString& database, const QString& backup);

// Lets the engine write a compacted copy of the closed database at `source` to
// `destination` (which must not exist), with the source file's permissions,
// flushes it to disk and checks it. A copy that fails the check is removed.
void compactInto(const QString& source, const QString& destination);

// Puts the file `from` in place of `to` in one step (a rename within the same
// folder) and flushes the folder, so that `to` names either the old or the new
// file even across a crash.
void replaceFile(const QString& from, const QString& to);

// Removes a plain file of this user's if it exists (a link or anything else of that name is left
// alone); throws when it cannot be removed.
void removeFile(const QString& path);
// Removes a database file that is not open, with the journal files the engine
// may have left beside it; throws as removeFile does.
void removeDatabaseFile(const QString& path);

// The version of the database engine the program runs on.
QString engineVersion();
} // namespace maintenance
