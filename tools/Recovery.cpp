/*
 * Rolls back a hot journal left next to a database file by opening the file for writing once, and
 * reports on standard error when the journal is gone afterwards. A failure to open is turned into
 * a DbError that explains the needed write access and warns against deleting the journal.
 */
#include "Recovery.h"

#include "store/Database.h"

#include <QFileInfo>

#include <cstdio>

void recoverInterruptedWrite(const QString& path) {
    const QString journal = path + QStringLiteral("-journal");
    // QFileInfo gives size 0 for a missing file, so both no journal and an empty one return here.
    if (QFileInfo(journal).size() <= 0)
        return;
    try {
        // Opening reads the file, which rolls the journal back.
        Database database(path, Database::OpenMode::ReadWrite);
    } catch (const DbError& error) {
        // %2, the journal's path, is used twice in the message; the underlying error is appended
        // last.
        throw DbError(QStringLiteral("%1 holds an unfinished write left by a program that stopped (%2).\n"
                                     "Reading it first needs write access to the file and its folder to roll "
                                     "that write back: run this again as a user who may write there, or open "
                                     "the file in Quellmark. Do not delete %2: that would damage the "
                                     "database.\n(%3)")
                          .arg(path, journal, error.description()));
    }
    // The Database above has been closed by leaving the try block, so the journal's absence here
    // shows the rollback finished.
    if (!QFileInfo::exists(journal))
        std::fputs(
            qPrintable(QStringLiteral("quellmark-db: rolled back an unfinished write in %1.\n").arg(path)),
            stderr);
}
