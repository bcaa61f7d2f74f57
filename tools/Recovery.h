#pragma once

#include <QString>

// A program that stopped in the middle of a write (a crash, a power cut) leaves the file
// with a hot journal next to it (FILE-journal). The file cannot be read until that journal
// is rolled back, and rolling back takes write access: the next program that opens the
// file for writing does it, as Quellmark itself would at start-up. Does that when such a
// journal is there and says so on standard error; throws DbError telling what to do when
// the file may not be written.
void recoverInterruptedWrite(const QString& path);
