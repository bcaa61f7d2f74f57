#pragma once

#include <QStringList>

// quellmark-db check-links [--category N] [--older-than DAYS] [--timeout SECONDS] [FILE]:
// checks the address of every source (or of one category's, or of those not checked
// within DAYS days) and keeps each result in the database. Prints one line per source,
// tab-separated: key, outcome (alive, moved, dead, not checked), HTTP status (or -),
// final address, message; then a count line. Returns 0 when it ran, whatever it found,
// 1 when it could not, 2 on bad arguments; store failures pass up as DbError.
int checkLinks(const QStringList& args);
