// quellmark-db: the companion command line for research database files.
// Each subcommand is one row of kCommands; adding one is adding a row.

#include "CatalogExport.h"
#include "Recovery.h"
#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "import/Import.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

void out(const QString& text) {
    std::fputs(qPrintable(text + u'\n'), stdout);
}
void err(const QString& text) {
    std::fputs(qPrintable(QStringLiteral("quellmark-db: ") + text + u'\n'), stderr);
}

// The one optional FILE argument, defaulting to the database in the current folder.
bool fileArgument(const QStringList& args, QString& path) {
    if (args.size() > 1)
        return false;
    path = args.value(0, kDatabaseFileName);
    return true;
}

int init(const QStringList& args) {
    QString path;
    if (!fileArgument(args, path))
        return kUsage;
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
    Database database(path, Database::OpenMode::ReadOnly);
    VerifyResearchSchema(database);

    QStringList problems;
    for (const QStringList& row : database.Rows(QStringLiteral("PRAGMA integrity_check")))
        problems << row.value(0);
    const bool intact = problems == QStringList{QStringLiteral("ok")};

    auto count = [&](const QString& sql, const QStringList& values = {}) {
        return database.Rows(sql, values).value(0).value(0);
    };
    out(QStringLiteral("integrity: %1").arg(intact ? QStringLiteral("ok") : QStringLiteral("FAILED")));
    out(QStringLiteral("sources: %1")
            .arg(count(QStringLiteral("SELECT count(*) FROM WebSites WHERE NodeKeyValue <> ?"),
                       {schema::kCategoriesKey})));
    out(QStringLiteral("notes: %1").arg(count(QStringLiteral("SELECT count(*) FROM Notes"))));
    out(QStringLiteral("hits: %1").arg(count(QStringLiteral("SELECT count(*) FROM SearchNotes"))));
    if (!intact) {
        for (const QString& problem : problems)
            err(problem);
        return kFailed;
    }
    return kOk;
}

// The database's messages go to standard error; a question is answered No.
class ConsolePrompts : public Prompts {
public:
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
    if (file.isEmpty() || category.size() != 1 || category.at(0) < u'0' || category.at(0) > u'8')
        return kUsage;
    if (!QFileInfo(path).isFile()) {
        err(QStringLiteral("%1 not found.").arg(path));
        return kFailed;
    }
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
    const QGuiApplication application(argc, argv);

    recoverInterruptedWrite(path);
    ConsolePrompts prompts;
    ResearchDatabase db(prompts);
    const auto opened = db.OpenResearchDatabase(path);
    if (opened != ResearchDatabase::OpenOutcome::Opened)
        return kFailed;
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
    out(QStringLiteral("skipped as duplicates: %1").arg(result.duplicates));
    out(QStringLiteral("skipped as no web address: %1").arg(result.unusable));
    return kOk;
}

struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    int (*run)(const QStringList& args);
};

constexpr Command kCommands[] = {
    {"init", "[FILE]", "create a new, empty research database (default WebSites.mdb)", init},
    {"check", "[FILE]", "check the database's integrity and count sources, notes and hits", check},
    {"export", "[--format text|html] [FILE]", "write the whole catalog, with every text, to standard output",
     exportCatalog},
    {"import-bookmarks", "FILE --category N [--duplicates] [--database DB]",
     "import a browser's bookmarks (HTML export, places.sqlite or Bookmarks JSON) as sources",
     importBookmarks},
};

void usage() {
    std::fputs("usage: quellmark-db COMMAND [ARGUMENTS]\n\ncommands:\n", stderr);
    for (const Command& command : kCommands)
        std::fprintf(stderr, "  %-6s %-8s %s\n", command.name, command.arguments, command.summary);
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList args;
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
    if (name != QLatin1String("help") && name != QLatin1String("--help"))
        err(QStringLiteral("unknown command %1").arg(name));
    usage();
    return name == QLatin1String("help") || name == QLatin1String("--help") ? kOk : kUsage;
}
