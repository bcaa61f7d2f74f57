// quellmark-db: the companion command line for research database files.
// Each subcommand is one row of kCommands; adding one is adding a row.

#include "CatalogExport.h"
#include "LinkCheckCommand.h"
#include "Recovery.h"
#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editor/rtf/Find.h"
#include "import/Import.h"
#include "store/Backup.h"
#include "store/CatalogLock.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"
#include "store/SearchIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// main prints the usage text whenever a command returns kUsage.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

// Results go to standard output unprefixed; err's messages go to standard error with the tool's
// name in front.
void out(const QString& text) {
    std::fputs(qPrintable(text + u'\n'), stdout);
}
void err(const QString& text) {
    std::fputs(qPrintable(QStringLiteral("quellmark-db: ") + text + u'\n'), stderr);
}

// The one optional FILE argument, defaulting to the database in the current folder.
bool fileArgument(const QStringList& args, QString& path) {
    // No argument gives kDatabaseFileName in the current folder; two or more arguments make the
    // command a usage error.
    if (args.size() > 1)
        return false;
    path = args.value(0, kDatabaseFileName);
    return true;
}

// The same derivation is handed to SearchIndex::Compare and SearchIndex::Refresh, so check and
// reindex judge the search tables by what one function gives for each stored text.
SearchIndex::DerivedText deriveSearchText(const QString& stored) {
    rtf::SearchableText text = rtf::searchableText(stored);
    return {std::move(text.plain), std::move(text.folded), text.foldKeepsWords};
}

int init(const QStringList& args) {
    QString path;
    if (!fileArgument(args, path))
        return kUsage;
    // The existing file is left untouched and the command fails, even when that file is empty.
    if (QFileInfo::exists(path)) {
        err(QStringLiteral("%1 already exists; not overwriting it.").arg(path));
        return kFailed;
    }
    CreateResearchDatabase(path);
    out(QStringLiteral("Created the research database %1.").arg(path));
    return kOk;
}

int check(const QStringList& args) {
    QString path;
    if (!fileArgument(args, path))
        return kUsage;
    if (!QFileInfo(path).isFile()) {
        err(QStringLiteral("%1 not found.").arg(path));
        return kFailed;
    }
    recoverInterruptedWrite(path);
    // Opened read-only, so check itself writes nothing; recovery has already done the only write
    // it may need.
    Database database(path, Database::OpenMode::ReadOnly);
    VerifyResearchSchema(database);

    QStringList problems;
    for (const QStringList& row : database.Rows(QStringLiteral("PRAGMA integrity_check")))
        problems << row.value(0);
    // SQLite answers a single row "ok" when it finds no problem; otherwise each row is one
    // problem, printed below.
    const bool intact = problems == QStringList{QStringLiteral("ok")};

    auto count = [&](const QString& sql, const QStringList& values = {}) {
        // The first column of the first row; an empty result gives an empty string rather than
        // throwing.
        return database.Rows(sql, values).value(0).value(0);
    };
    out(QStringLiteral("integrity: %1").arg(intact ? QStringLiteral("ok") : QStringLiteral("FAILED")));
    out(QStringLiteral("sources: %1")
            .arg(count(QStringLiteral("SELECT count(*) FROM WebSites WHERE NodeKeyValue <> ?"),
                       {schema::kCategoriesKey})));
    out(QStringLiteral("notes: %1").arg(count(QStringLiteral("SELECT count(*) FROM Notes"))));
    out(QStringLiteral("hits: %1").arg(count(QStringLiteral("SELECT count(*) FROM SearchNotes"))));
    // The search tables are compared only when the file itself is intact.
    if (!intact) {
        for (const QString& problem : problems)
            err(problem);
        return kFailed;
    }
    // What search keeps, against what every text derives to now.
    const QStringList differences = SearchIndex::Compare(database, deriveSearchText);
    if (!differences.isEmpty()) {
        out(QStringLiteral("search tables: %1 differences").arg(differences.size()));
        for (const QString& difference : differences)
            err(difference);
        err(QStringLiteral(
            "The program makes them again at its next search; `quellmark-db reindex` does it now."));
        return kFailed;
    }
    // Texts still to derive are not a failure: the program derives them later.
    out(QStringLiteral("search tables: ok, %1 texts still to derive").arg(SearchIndex::StaleCount(database)));
    return kOk;
}

// The rotation as the program keeps it, from the [Backup] section of the user's settings.
backup::Rotation rotationSetting() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, kSettingsApplication,
                             kSettingsApplication);
    const backup::Rotation defaults;
    // A missing, non-numeric or negative setting falls back to the default, e.g. KeepDaily=-3
    // keeps defaults.daily.
    auto number = [&settings](const char* key, int fallback) {
        bool ok = false;
        const int value =
            settings.value(QStringLiteral("Backup/") + QLatin1String(key)).toString().toInt(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    return {number("KeepDaily", defaults.daily), number("KeepWeekly", defaults.weekly),
            number("KeepMonthly", defaults.monthly)};
}

// The folder of the backups of `database`, as the program keeps them: the [Backup] Folder setting.
QString backupFolder(const QString& database) {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, kSettingsApplication,
                             kSettingsApplication);
    QString chosen = settings.value(QStringLiteral("Backup/Folder")).toString().trimmed();
    // "~" and "~/Backups" expand to the home folder, e.g. "~/Backups" becomes home + "/Backups";
    // "~user" forms are passed on unexpanded.
    if (chosen == QLatin1String("~") || chosen.startsWith(QLatin1String("~/")))
        chosen = QDir::homePath() + chosen.mid(1);
    return backup::folderFor(database, chosen);
}

// The entry is taken by value so readCounts can fill in its counts; a negative count before the
// read means not yet read, and one after it means unreadable.
QString describe(backup::Entry entry) {
    if (entry.sources < 0)
        backup::readCounts(entry);
    const QString date = entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString why = backup::reasonText(entry.reason);
    const QString reason = why.isEmpty() ? QString() : QStringLiteral(", made ") + why;
    if (entry.sources < 0)
        return QStringLiteral("%1  %2  (cannot be read%3)").arg(date, entry.path, reason);
    return QStringLiteral("%1  %2  (%3 sources, %4 notes%5)")
        .arg(date, entry.path)
        .arg(entry.sources)
        .arg(entry.notes)
        .arg(reason);
}

int makeBackup(const QStringList& given) {
    QStringList args = given;
    // --within MS: give up, leaving no backup, when it is not done in time (as the program's exit does).
    backup::Options options;
    // --within may stand anywhere; both it and its value are removed before FILE is looked for. A
    // missing value reads as "" and fails toInt, so it is a usage error; 0 is allowed.
    if (const qsizetype at = args.indexOf(QStringLiteral("--within")); at >= 0) {
        bool ok = false;
        const int ms = args.value(at + 1).toInt(&ok);
        if (!ok || ms < 0)
            return kUsage;
        options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        args.remove(at, 2);
    }
    QString path;
    if (!fileArgument(args, path))
        return kUsage;
    // The database must be a catalog before recovery writes anything to it.
    backup::requireCatalog(path, QStringLiteral("The database"));
    recoverInterruptedWrite(path);
    options.folder = backupFolder(path);
    const backup::Made made = backup::make(path, QDateTime::currentDateTime(), rotationSetting(), options);
    // No path means the deadline passed; without --within the options carry no deadline.
    if (!made.path) {
        out(QStringLiteral("No backup made: it did not finish in time."));
        return kFailed;
    }
    // When the made file is not recognised as a backup of this database, it is described with
    // default fields; readCounts then decides whether it counts as made.
    backup::Entry entry = backup::entryOf(path, *made.path).value_or(backup::Entry{*made.path, {}});
    backup::readCounts(entry);
    if (entry.sources < 0) {
        err(QStringLiteral("The backup %1 cannot be read back: it does not count as made.").arg(*made.path));
        return kFailed;
    }
    out(QStringLiteral("Made the backup ") + describe(entry));
    return kOk;
}

// Commands that write a catalog take the lock the program holds while it runs; a folder where no
// lock can be made is left to the write itself to report.
bool takeLock(CatalogLock& lock, const QString& database) {
    // Returns true also when the lock could not be made but nobody else holds it, e.g. a read-only
    // folder; the write that follows then reports the failure.
    if (lock.tryLock() || !lock.heldElsewhere())
        return true;
    // A lock left by a program that no longer runs is not removed here; the user is told how to
    // remove it.
    if (lock.holderIsGone()) {
        err(QStringLiteral("%1: the lock file %2 names no running program (%3). When no Quellmark uses this "
                           "catalog, remove it (rm -r '%2') and try again.")
                .arg(database, lock.path(), lock.whyNoHolder()));
        return false;
    }
    err(QStringLiteral("%1: %2 Close it there first.").arg(database, lock.error()));
    return false;
}

// Drops what search keeps and derives it again from every text.
int reindex(const QStringList& args) {
    QString path;
    if (!fileArgument(args, path))
        return kUsage;
    if (!QFileInfo(path).isFile()) {
        err(QStringLiteral("%1 not found.").arg(path));
        return kFailed;
    }
    // The absolute path makes the lock the same as the program's, whatever the current folder.
    CatalogLock lock(QFileInfo(path).absoluteFilePath());
    if (!takeLock(lock, path))
        return kFailed;
    recoverInterruptedWrite(path);
    Database database(path, Database::OpenMode::ReadWrite);
    VerifyResearchSchema(database);
    // Pages of the search's tables that cannot be read are left out of the schema rather than
    // dropped, and the copy made by VACUUM leaves them behind.
    bool damaged = false;
    // Either a non-"ok" answer or a quick_check that cannot even run marks the file as damaged;
    // then the search tables are rebuilt with that known, and VACUUM runs at the end.
    try {
        const QList<QStringList> result = database.Rows(QStringLiteral("PRAGMA quick_check"));
        damaged = result.size() != 1 || result.value(0).value(0) != QStringLiteral("ok");
    } catch (const DbError&) {
        damaged = true;
    }
    // Only the search tables may be rebuilt; if a source or note table is damaged the command
    // stops before any write and points to salvage.
    for (const QString& table : {QStringLiteral("WebSites"), QStringLiteral("Notes")}) {
        const QList<QStringList> result = database.Rows(QStringLiteral("PRAGMA quick_check(%1)").arg(table));
        if (result.size() != 1 || result.value(0).value(0) != QStringLiteral("ok")) {
            err(QStringLiteral(
                    "The table %1 or one of its indexes is damaged, so nothing was written. "
                    "`quellmark-db salvage` copies what can still be read into a new file beside it "
                    "and shows it beside the newest backup.")
                    .arg(table));
            return kFailed;
        }
    }
    {
        Transaction transaction(database);
        // Rebuild and Refresh run in one transaction and become visible together at Commit.
        SearchIndex::Rebuild(database, damaged);
        SearchIndex::Refresh(database, deriveSearchText, [](int done, int total) {
            // Progress appears while done lies within the first 256 after a multiple of 10000, and
            // at the end: 10100 of 25000 prints, 10300 does not.
            if (done % 10000 < 256 || done == total)
                err(QStringLiteral("derived %1 of %2 texts").arg(done).arg(total));
        });
        transaction.Commit();
    }
    {
        // What the program would do in the background next: the index in one segment, once the
        // documents derived above are written out of memory by the commit.
        Transaction transaction(database);
        // Merge is called until it reports nothing left to merge.
        while (SearchIndex::Merge(database, 1024)) {
        }
        transaction.Commit();
    }
    // VACUUM runs after both commits: SQLite cannot vacuum inside a transaction.
    if (damaged)
        database.Execute(QStringLiteral("VACUUM"));
    out(QStringLiteral("Made the search tables of %1 again.").arg(path));
    return kOk;
}

// The database's messages go to standard error; a question is answered No.
class ConsolePrompts : public Prompts {
public:
    // Carriage returns become spaces so a message stays on one console line; questions with Ok or
    // OkCancel buttons get Ok, every other question gets No.
    PromptAnswer show(const QString& text, const QString&, PromptIcon, PromptButtons buttons) override {
        err(QString(text).replace(u'\r', u' '));
        return buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel ? PromptAnswer::Ok
                                                                                  : PromptAnswer::No;
    }
};

int importBookmarks(const QStringList& args) {
    QString file;
    QString category;
    QString path = kDatabaseFileName;
    bool duplicates = false;
    // Options may come in any order; FILE is the first argument without "--", and a second one, or
    // an option missing its value, is a usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--category") && i + 1 < args.size())
            category = args.at(++i);
        else if (arg == QLatin1String("--database") && i + 1 < args.size())
            path = args.at(++i);
        else if (arg == QLatin1String("--duplicates"))
            duplicates = true;
        else if (file.isEmpty() && !arg.startsWith(QLatin1String("--")))
            file = arg;
        else
            return kUsage;
    }
    if (file.isEmpty())
        return kUsage;
    // The category must be a single digit 0 to 8, e.g. "9" or "10" fail.
    if (category.size() != 1 || category.at(0) < u'0' || category.at(0) > u'8') {
        // The numbers, with the names this catalog gives them, so that the right one can be chosen.
        QStringList named;
        // Reading the names is only a help: any DbError, such as a missing file, leaves the list
        // empty and the message ends with a plain full stop.
        try {
            Database database(path, Database::OpenMode::ReadOnly);
            const CategoryNames names = DecodeCategoryNames(
                database
                    .Rows(QStringLiteral("SELECT WebSiteInfo FROM WebSites WHERE NodeKeyValue = ?"),
                          {schema::kCategoriesKey})
                    .value(0)
                    .value(0));
            // Nine categories, numbered 0 to 8, each shown with its name, e.g. "0 Name".
            for (int i = 0; i < 9; ++i)
                named << QStringLiteral("%1 %2").arg(i).arg(names[std::size_t(i)]);
        } catch (const DbError&) {
        }
        err(QStringLiteral("--category takes a category's number, 0 to 8%1")
                .arg(named.isEmpty() ? QStringLiteral(".")
                                     : QStringLiteral(": ") + named.join(QStringLiteral(", "))));
        return kUsage;
    }
    backup::requireCatalog(path, QStringLiteral("The database"));
    // The bookmark file is read before any application, lock or backup, so a bad file changes
    // nothing.
    const BookmarkRead read = ReadBookmarkFile(file);
    if (!read.error.isEmpty()) {
        err(read.error);
        return kFailed;
    }
    // The research information is written through text documents, which need a GUI
    // application; a command line tool has no display to ask for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "quellmark-db";
    char* argv[] = {name, nullptr};
    // The QGuiApplication must exist before ResearchDatabase writes through text documents below.
    const QGuiApplication application(argc, argv);

    // The lock is taken before recovery and the backup, so no running program writes between the
    // backup and the import.
    CatalogLock lock(QFileInfo(path).absoluteFilePath());
    if (!takeLock(lock, path))
        return kFailed;
    recoverInterruptedWrite(path);
    // Many sources arrive at once: the catalog as it was is kept first, as the program does.
    backup::Options before;
    before.reason = backup::Reason::BeforeImport;
    before.folder = backupFolder(path);
    // A failed backup stops the import before the database is opened for writing.
    if (!backup::make(path, QDateTime::currentDateTime(), rotationSetting(), before).path) {
        err(QStringLiteral("No backup could be made first: nothing was imported."));
        return kFailed;
    }
    ConsolePrompts prompts;
    ResearchDatabase db(prompts);
    // Problems on opening are shown through ConsolePrompts, so only the exit status is set here.
    const auto opened = db.OpenResearchDatabase(path);
    if (opened != ResearchDatabase::OpenOutcome::Opened)
        return kFailed;
    // Everything in the tree is chosen for the category; --duplicates then decides whether sources
    // already in the catalog are imported again.
    ImportChoice choice = ImportEverything(read.tree, category);
    choice.duplicates = duplicates;
    const ImportResult result = ImportBookmarks(db, read.tree, choice);
    if (!result.stored) {
        if (!result.error.isEmpty())
            err(result.error);
        err(QStringLiteral("Nothing was imported."));
        return kFailed;
    }
    out(QStringLiteral("imported: %1").arg(result.imported));
    out(QStringLiteral("skipped as already in the catalog: %1").arg(result.duplicates));
    out(QStringLiteral("skipped as repeated in the file: %1").arg(result.repeats));
    out(QStringLiteral("skipped as no web address: %1").arg(result.unusable));
    // Each other reason for skipping is shown with its count, indented under the totals.
    for (const auto& [reason, count] : result.skipped)
        out(QStringLiteral("  %1: %2").arg(reason).arg(count));
    return kOk;
}

int restoreBackup(const QStringList& given) {
    QStringList args = given;
    QString database = kDatabaseFileName;
    // --database and its value are taken out first, so the remaining argument is the backup or
    // --latest.
    if (const qsizetype at = args.indexOf(QStringLiteral("--database")); at >= 0) {
        if (at + 1 >= args.size())
            return kUsage;
        database = args.takeAt(at + 1);
        args.removeAt(at);
    }
    if (args.size() > 1)
        return kUsage;
    // With no backup named nothing is locked or changed: the backups are only listed.
    if (args.isEmpty()) {
        const QList<backup::Entry> entries = backup::list(database, backupFolder(database));
        if (entries.isEmpty())
            out(QStringLiteral("No backups of %1 in %2.").arg(database, backupFolder(database)));
        for (const backup::Entry& entry : entries)
            out(describe(entry));
        out(QStringLiteral("Name one (restore FILE) or take the newest good one (restore --latest)."));
        return kOk;
    }
    backup::Entry chosen;
    if (args.first() == QLatin1String("--latest")) {
        const std::optional<backup::Entry> newest = backup::newestGood(database, backupFolder(database));
        if (!newest) {
            err(QStringLiteral("No backup of %1 in %2 passes the check.")
                    .arg(database, backupFolder(database)));
            return kFailed;
        }
        chosen = *newest;
    } else {
        chosen.path = args.first();
        backup::requireCatalog(chosen.path, QStringLiteral("The backup"));
        // The time comes from the backup's file name when it has this database's naming, else from
        // the file's modification time.
        chosen.time = backup::timeOf(database, QFileInfo(chosen.path).fileName())
                          .value_or(QFileInfo(chosen.path).lastModified());
    }
    // The program holds the catalog while it runs: replacing the file under it would lose its saves.
    CatalogLock lock(QFileInfo(database).absoluteFilePath());
    if (!takeLock(lock, database))
        return kFailed;
    // The current file's health decides how restore keeps it: a damaged one is kept with its
    // detail shown, a sound one may be kept as a backup.
    const backup::Checked current = backup::check(database);
    const bool damaged = current.health == backup::Health::Damaged;
    const backup::Restored restored =
        backup::restore(database, chosen.path, damaged, QDateTime::currentDateTime(), rotationSetting(),
                        backupFolder(database));
    out(QStringLiteral("Restored ") + describe(chosen) + QStringLiteral(" as ") + database +
        QLatin1Char('.'));
    if (damaged)
        out(QStringLiteral("The damaged database (%1) is kept as %2.").arg(current.detail, restored.keptAs));
    else if (!restored.keptAs.isEmpty())
        out(QStringLiteral("The database as it was is kept as the backup %1.").arg(restored.keptAs));
    return kOk;
}

// What a salvage kept, beside the newest good backup, so that the user can choose.
int salvageDatabase(const QStringList& args) {
    QString path;
    if (!fileArgument(args, path))
        return kUsage;
    // A non-empty kind means the path is not a regular file; it is named in the message.
    if (const QString kind = backup::notAFile(path); !kind.isEmpty()) {
        err(QStringLiteral("%1 is %2.").arg(path, kind));
        return kFailed;
    }
    CatalogLock lock(QFileInfo(path).absoluteFilePath());
    if (!takeLock(lock, path))
        return kFailed;
    const backup::Checked checked = backup::check(path);
    if (checked.health == backup::Health::Sound)
        out(QStringLiteral("%1 passes the check; a salvaged copy is made all the same.").arg(path));
    else if (checked.health == backup::Health::Damaged)
        out(QStringLiteral("%1 is damaged: %2").arg(path, checked.detail.section(QLatin1Char('\n'), 0, 1)));
    const auto started = std::chrono::steady_clock::now();
    const backup::Salvaged salvaged = backup::salvage(path, QDateTime::currentDateTime());
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    out(QStringLiteral("Salvaged into %1 in %2 s (it passes the integrity check):")
            .arg(salvaged.path)
            .arg(double(took.count()) / 1000.0, 0, 'f', 1));
    for (const backup::TableSalvage& table : salvaged.tables) {
        out(QStringLiteral("  %1: %2 rows%3")
                .arg(table.table)
                .arg(table.saved)
                .arg(table.unreadable == 0 ? QString()
                     : table.unreadable == 1
                         ? QStringLiteral(", one stretch could not be read")
                         : QStringLiteral(", %1 stretches could not be read").arg(table.unreadable)));
    }
    out(QStringLiteral("salvaged:      %1 sources, %2 notes, last written %3")
            .arg(salvaged.sources)
            .arg(salvaged.notes)
            .arg(salvaged.lastWritten.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    // The salvaged counts are set beside the newest backup that passes the check, so the user can
    // compare the two before choosing which to restore.
    const std::optional<backup::Entry> newest = backup::newestGood(path, backupFolder(path));
    if (newest) {
        out(QStringLiteral("newest backup: %1 sources, %2 notes, made %3 (%4)")
                .arg(newest->sources)
                .arg(newest->notes)
                .arg(newest->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), newest->path));
    } else {
        out(QStringLiteral("newest backup: none that passes the check in %1").arg(backupFolder(path)));
    }
    out(QStringLiteral("To use the salvaged copy: quellmark-db restore --database %1 %2")
            .arg(path, salvaged.path));
    // The --latest hint is shown only when a good backup exists.
    if (newest)
        out(QStringLiteral("To use the backup:        quellmark-db restore --database %1 --latest")
                .arg(path));
    out(QStringLiteral("Either way the damaged file is kept beside it."));
    return kOk;
}

// One subcommand: name and arguments and summary feed the usage text, and run gets the arguments
// after the name.
struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    int (*run)(const QStringList& args);
};

// main searches this table in order for the first argument; a new command needs only a row here.
constexpr Command kCommands[] = {
    {"init", "[FILE]", "create a new, empty research database (default WebSites.mdb)", init},
    {"check", "[FILE]",
     "check the database's integrity, count sources, notes and hits, compare the search tables", check},
    {"reindex", "[FILE]", "make the search tables again from every text", reindex},
    {"export", "[--format text|html] [FILE]", "write the whole catalog, with every text, to standard output",
     exportCatalog},
    {"backup", "[--within MS] [FILE]", "make a checked backup in the Backups folder beside the database",
     makeBackup},
    {"restore", "[--database DB] [BACKUP | --latest]",
     "put a backup in place of the database (none given: list the backups)", restoreBackup},
    {"salvage", "[FILE]",
     "copy what can be read of a damaged database into a new checked file beside it, and compare it with the "
     "newest backup",
     salvageDatabase},
    {"check-links",
     "[--category N] [--older-than DAYS] [--timeout SECONDS] [--max-time SECONDS] [--format tsv|json] [FILE]",
     "check every source's address, keep the results, print them (a header line, then one line per source); "
     "exit status 1 when a source is dead",
     checkLinks},
    {"import-bookmarks", "FILE --category N [--duplicates] [--database DB]",
     "import a browser's bookmarks (HTML export, places.sqlite or Bookmarks JSON) as sources",
     importBookmarks},
};

void usage() {
    // Usage goes to standard error, so it never mixes with a command's output.
    std::fputs("usage: quellmark-db COMMAND [ARGUMENTS]\n\ncommands:\n", stderr);
    for (const Command& command : kCommands)
        std::fprintf(stderr, "  %-7s %-8s %s\n", command.name, command.arguments, command.summary);
}

} // namespace

int main(int argc, char* argv[]) {
    // The name a lock of this tool shows to the program.
    QCoreApplication::setApplicationName(QStringLiteral("quellmark-db"));
    QStringList args;
    // Arguments are decoded from the local 8-bit encoding, so file names in the user's locale
    // arrive intact.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) {
        usage();
        return kUsage;
    }
    const QString name = args.takeFirst();
    for (const Command& command : kCommands) {
        if (name != QLatin1String(command.name))
            continue;
        // A DbError thrown anywhere in a command ends it with its description and status 1.
        try {
            const int status = command.run(args);
            if (status == kUsage)
                usage();
            return status;
        } catch (const DbError& error) {
            err(error.description());
            return kFailed;
        }
    }
    // help and --help are not rows of kCommands; they print the usage with status 0, and any other
    // unknown name prints an error and the usage with status 2.
    if (name != QLatin1String("help") && name != QLatin1String("--help"))
        err(QStringLiteral("unknown command %1").arg(name));
    usage();
    return name == QLatin1String("help") || name == QLatin1String("--help") ? kOk : kUsage;
}
