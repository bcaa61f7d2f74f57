#pragma once

#include <QStringList>

// quellmark-db export [--format text|html] [FILE]: writes the whole catalog of
// the research database FILE (default WebSites.mdb) to standard output.
// Returns the process exit status (0 done, 1 failed, 2 bad arguments); store
// failures pass up as DbError.
int exportCatalog(const QStringList& args);
