#pragma once

#include <QList>
#include <QString>

// Damage as a disk or a sync tool leaves it, page by page, on a database file no connection has
// open: what a salvage and the checks before a restore must cope with.

// The page size of the file and the first page of a table or an index (its root).
qint64 pageSizeOf(const QString& path);
int rootPageOf(const QString& path, const QString& name);
// The pages an interior page of a b-tree points to, left to right; empty for a leaf.
QList<int> childPagesOf(const QString& path, int page);
// Overwrites one page with zeros; false when the file could not be written.
bool zeroPage(const QString& path, int page);
// Zeros the root page of an index (one page in a small catalog) and returns its number; 0 when
// that could not be done.
int zeroIndexRoot(const QString& path, const QString& index = QStringLiteral("WebSitesListing"));
