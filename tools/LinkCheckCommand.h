#pragma once

#include <QStringList>

// quellmark-db check-links [--category N] [--older-than DAYS] [--timeout SECONDS]
//                          [--max-time SECONDS] [--format tsv|json] [FILE]:
// checks the address of every source (or of one category's, or of those not checked
// within DAYS days; within --max-time for the whole run) and keeps each result in the
// database, waiting for a catalog another program holds. Prints a header line and one
// line per source, tab-separated: key, outcome (alive, moved, dead, uncertain, bad
// redirect, not checked), HTTP status (or -), stored address, final address, title,
// message; or, with --format json, one array of those. The counts go to standard error.
// Returns 1 when a source is dead or results could not be kept, 0 otherwise, 2 on bad
// arguments.
int checkLinks(const QStringList& args);
