// Whole-process timings of text search over a generated catalog:
//   bench_search [--sources N] [--notes M] [--rescan] [--ripgrep DIR] FILE
// Makes FILE with the corpus generator when it does not exist, plants a rare word in about a
// thousand texts, then times the first derivation of every text, a mix of queries through the
// search itself, (with --ripgrep) ripgrep over the same plain texts written to DIR, one line
// per text, and (with --rescan) the plain rescan that loads every stored text to find.

#include "corpus.h"

#include "common/Prompts.h"
#include "editor/ScratchText.h"
#include "editor/rtf/Rtf.h"
#include "search/Search.h"
#include "store/Database.h"
#include "store/Recordset.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"
#include "store/SearchIndex.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class PrintedPrompts : public Prompts {
public:
    PromptAnswer show(const QString& text, const QString&, PromptIcon, PromptButtons) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return PromptAnswer::Ok;
    }
};

struct Query {
    const char* name;
    QString text;
    int options;
};

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CorpusOptions options;
    options.sources = 100000;
    options.notes = 300000;
    bool rescan = false;
    QString ripgrepDir;
    QString path;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sources") && i + 1 < args.size())
            options.sources = args[++i].toInt();
        else if (args[i] == QLatin1String("--notes") && i + 1 < args.size())
            options.notes = args[++i].toInt();
        else if (args[i] == QLatin1String("--rescan"))
            rescan = true;
        else if (args[i] == QLatin1String("--ripgrep") && i + 1 < args.size())
            ripgrepDir = args[++i];
        else
            path = args[i];
    }
    if (path.isEmpty()) {
        std::fputs("usage: bench_search [--sources N] [--notes M] [--rescan] [--ripgrep DIR] FILE\n", stderr);
        return 2;
    }

    QElapsedTimer timer;
    if (!QFileInfo::exists(path)) {
        timer.start();
        WriteCorpus(path, options);
        Database database(path);
        // The rare word, in some 850 texts, written as another tool would write it.
        const QString plant = QStringLiteral("\\viewkind4 Quagga ");
        database.Execute(
            QStringLiteral("UPDATE WebSites SET WebSiteInfo = replace(WebSiteInfo, '\\viewkind4', ?) "
                           "WHERE rowid % 400 = 0"),
            {plant});
        database.Execute(
            QStringLiteral(
                "UPDATE Notes SET NoteInfo = replace(NoteInfo, '\\viewkind4', ?) WHERE rowid % 500 = 0"),
            {plant});
        std::printf("corpus written in %.0f ms\n", ms(timer));
    }

    {
        Database database(path);
        const qint64 before = QFileInfo(path).size();
        const QList<QStringList> sizes = database.Rows(
            QStringLiteral("SELECT (SELECT sum(length(CAST(WebSiteInfo AS BLOB))) FROM WebSites) + "
                           "(SELECT sum(length(CAST(NoteInfo AS BLOB))) FROM Notes)"));
        const int stale = SearchIndex::StaleCount(database);
        timer.start();
        Transaction transaction(database);
        SearchIndex::Install(database);
        SearchIndex::Refresh(database, DeriveSearchText);
        transaction.Commit();
        std::printf(
            "derived %d stale texts in %.0f ms; file %lld -> %lld bytes (growth %lld), stored RTF %s bytes\n",
            stale, ms(timer), before, QFileInfo(path).size(), QFileInfo(path).size() - before,
            qPrintable(sizes.value(0).value(0)));
    }

    QStringList plainFiles;
    if (!ripgrepDir.isEmpty()) {
        // One line per text, its paragraphs joined by a unit separator, which no query holds.
        QDir().mkpath(ripgrepDir);
        Database database(path, Database::OpenMode::ReadOnly);
        timer.start();
        for (const char* table : {"WebSites", "Notes"}) {
            const QString file =
                QDir(ripgrepDir).filePath(QString::fromLatin1(table) + QStringLiteral(".txt"));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            const QString sql =
                QStringLiteral("SELECT %1Info FROM %2")
                    .arg(QLatin1String(table[0] == 'W' ? "WebSite" : "Note"), QLatin1String(table));
            for (const QStringList& row : database.Rows(sql)) {
                QString plain = rtf::plainText(row.value(0));
                plain.replace(u'\n', u'\x1f');
                out.write(plain.toUtf8());
                out.write("\n");
            }
            plainFiles << file;
        }
        std::printf("plain texts written for ripgrep in %.0f ms\n", ms(timer));
    }

    const Query queries[] = {
        {"rare word", QStringLiteral("quagga"), 0},
        {"common word", QStringLiteral("museum"), 0},
        {"phrase with a blank", QStringLiteral("daily guide"), 0},
        {"whole word only", QStringLiteral("date"), 2},
        {"match case", QStringLiteral("Quagga"), 4},
        {"match case, no hit", QStringLiteral("quagga"), 4},
        {"non-ASCII (Cyrillic)", QStringLiteral("МИР"), 0},
        {"non-ASCII (accented)", QStringLiteral("ZÜRICH"), 0},
        {"two characters", QStringLiteral("zq"), 0},
        {"markup only", QStringLiteral("Times New Roman"), 0},
    };
    PrintedPrompts prompts;
    ResearchDatabase db(prompts);
    db.OpenResearchDatabase(path);
    for (const Query& query : queries) {
        double best = 1e18;
        SearchHits hits;
        for (int run = 0; run < 3; ++run) {
            timer.start();
            hits = SearchAllTexts(db, prompts, query.text, query.options);
            best = std::min(best, ms(timer));
        }
        std::printf("%-24s %-18s options %d: %7d hit rows, %8.1f ms", query.name, qPrintable(query.text),
                    query.options, hits.rows, best);
        if (!plainFiles.isEmpty()) {
            QStringList rgArgs{QStringLiteral("-c"), QStringLiteral("-F")};
            if (!(query.options & 4))
                rgArgs << QStringLiteral("-i");
            if (query.options & 2)
                rgArgs << QStringLiteral("-w");
            rgArgs << QStringLiteral("--") << query.text << plainFiles;
            double rgBest = 1e18;
            long long lines = 0;
            for (int run = 0; run < 3; ++run) {
                QProcess rg;
                timer.start();
                rg.start(QStringLiteral("rg"), rgArgs);
                rg.waitForFinished(-1);
                rgBest = std::min(rgBest, ms(timer));
                lines = 0;
                for (const QByteArray& line : rg.readAllStandardOutput().split('\n'))
                    lines += line.mid(line.lastIndexOf(':') + 1).toLongLong();
            }
            std::printf("; ripgrep %7lld lines, %7.1f ms", lines, rgBest);
        }
        std::printf("\n");
    }

    {
        // What saving a 20 MB text costs now that the program derives what search keeps of it in
        // the same transaction: the same save with and without deriving.
        QTemporaryDir dir;
        std::mt19937 random(7);
        const QString large = CorpusRtf(random, 20000000);
        for (const bool derive : {false, true}) {
            const QString file = dir.filePath(derive ? QStringLiteral("d.mdb") : QStringLiteral("n.mdb"));
            CreateResearchDatabase(file);
            ResearchDatabase research(prompts);
            if (derive)
                research.SetSearchDeriver(DeriveSearchText);
            research.OpenResearchDatabase(file);
            research.OpenAllSites();
            Recordset& sites = research.SitesRecordset();
            sites.AddNew();
            sites.SetField(QStringLiteral("NodeKeyValue"), QStringLiteral("K123456"));
            sites.SetField(QStringLiteral("Category"), QStringLiteral("0"));
            sites.SetField(QStringLiteral("WebSiteInfo"), large);
            timer.start();
            sites.Update();
            std::printf("saving a 20 MB text %s deriving: %.0f ms\n", derive ? "with" : "without", ms(timer));
        }
    }

    if (rescan) {
        // Every stored text loaded into the scratch text and searched, as a plain scan does.
        Database database(path, Database::OpenMode::ReadOnly);
        timer.start();
        ScratchText scratch;
        int found = 0;
        for (const char* sql : {"SELECT WebSiteInfo FROM WebSites", "SELECT NoteInfo FROM Notes"}) {
            for (const QStringList& row : database.Rows(QString::fromLatin1(sql))) {
                scratch.setTextRTF(row.value(0));
                found += scratch.Find(QStringLiteral("quagga"), 0, 0) != -1;
            }
        }
        std::printf("rescan of every stored text: %d hits, %.0f ms\n", found, ms(timer));
    }
    return 0;
}
