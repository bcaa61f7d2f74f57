// Whole-process timings of text search over a generated catalog:
//   bench_search [--size S|L] [--sources N] [--notes M] [--vocabulary zipf|small] [--seed S]
//                [--runs R] [--no-save] [--rescan] [--ripgrep DIR] [--only TEXT] FILE
// Makes FILE with the corpus generator when it does not exist (S: 10,000 sources and 30,000
// notes, L: 100,000 and 300,000, the default; the Zipf vocabulary unless told), plants a rare
// word in about 850 texts at L, then times the first derivation of every text and a mix of
// queries through the search itself. Each query opens the file anew and searches R times (3
// unless told): the first search after opening and the best of the others are shown, in wall
// and CPU time, with the hit rows and the resident memory before, at its peak during and after
// the searches; "written" is the shortest writing of hit rows a search left for after its results
// are shown (0 when it wrote them itself). With --ripgrep, ripgrep over the same plain texts written to DIR,
// one line per text; with --rescan, the plain rescan that loads every stored text to find; unless
// --no-save, saving a 20 MB text with and without deriving what search keeps. With --only, just the
// queries whose name starts with TEXT (to profile one of them).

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

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <cstdio>
#include <ctime>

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

// A line of /proc/self/status in MB ("VmRSS", "VmHWM"), or -1 where there is none.
double statusMb(const char* name) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ':';
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return double(std::stoll(line.substr(prefix.size()))) / 1024.0;
    }
    return -1;
}

// The CPU time of the whole process, every thread, in ms: on a shared machine the wall time
// also holds the waits for a core.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Starts the peak resident memory (VmHWM) anew from the present one; false where the kernel
// does not let the process do so.
bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

} // namespace

int main(int argc, char* argv[]) {
    GiveBackLargeBlocksAtOnce(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CorpusOptions options;
    options.sources = 100000;
    options.notes = 300000;
    bool rescan = false;
    bool save = true;
    int runs = 3;
    QString ripgrepDir;
    QString only;
    QString path;
    bool ok = true;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size() && ok; ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--size") && hasValue) {
            const QString size = args[++i];
            ok = size == QLatin1String("S") || size == QLatin1String("L");
            options.sources = size == QLatin1String("S") ? 10000 : 100000;
            options.notes = 3 * options.sources;
        } else if (args[i] == QLatin1String("--sources") && hasValue) {
            options.sources = args[++i].toInt(&ok);
        } else if (args[i] == QLatin1String("--notes") && hasValue) {
            options.notes = args[++i].toInt(&ok);
        } else if (args[i] == QLatin1String("--seed") && hasValue) {
            options.seed = args[++i].toUInt(&ok);
        } else if (args[i] == QLatin1String("--vocabulary") && hasValue) {
            const std::optional<CorpusVocabulary> vocabulary = ParseCorpusVocabulary(args[++i]);
            ok = vocabulary.has_value();
            options.vocabulary = vocabulary.value_or(CorpusVocabulary::Zipf);
        } else if (args[i] == QLatin1String("--runs") && hasValue) {
            runs = args[++i].toInt(&ok);
            ok = ok && runs >= 1;
        } else if (args[i] == QLatin1String("--no-save")) {
            save = false;
        } else if (args[i] == QLatin1String("--rescan")) {
            rescan = true;
        } else if (args[i] == QLatin1String("--ripgrep") && hasValue) {
            ripgrepDir = args[++i];
        } else if (args[i] == QLatin1String("--only") && hasValue) {
            only = args[++i];
        } else if (path.isEmpty() && !args[i].startsWith(u'-')) {
            path = args[i];
        } else {
            ok = false;
        }
    }
    if (!ok || path.isEmpty()) {
        std::fputs("usage: bench_search [--size S|L] [--sources N] [--notes M] [--vocabulary zipf|small] "
                   "[--seed S] [--runs R] [--no-save] [--rescan] [--ripgrep DIR] [--only TEXT] FILE\n",
                   stderr);
        return 2;
    }

    QElapsedTimer timer;
    if (!QFileInfo::exists(path)) {
        timer.start();
        const CorpusFigures figures = WriteCorpus(path, options);
        std::printf("corpus: %d sources, %d notes, %s vocabulary, %.1f MB of RTF\n", options.sources,
                    options.notes, options.vocabulary == CorpusVocabulary::Zipf ? "zipf" : "small",
                    double(figures.rtfBytes) / 1e6);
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
    } else {
        std::printf("corpus: %s as it is (sizes and vocabulary of the options it was made with)\n",
                    qPrintable(path));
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
        std::printf("derived %d stale texts in %.0f ms; file %lld -> %lld bytes (growth %lld), stored RTF %s "
                    "bytes; resident memory %.0f MB, peak %.0f MB\n",
                    stale, ms(timer), before, QFileInfo(path).size(), QFileInfo(path).size() - before,
                    qPrintable(sizes.value(0).value(0)), statusMb("VmRSS"), statusMb("VmHWM"));
        // The merge the program runs in the background once every text is derived, in its steps.
        const auto inUse = [&database] {
            const QList<QStringList> pages =
                database.Rows(QStringLiteral("SELECT (SELECT page_count FROM pragma_page_count()) - "
                                             "(SELECT freelist_count FROM pragma_freelist_count()), (SELECT "
                                             "page_size FROM pragma_page_size())"));
            return pages.value(0).value(0).toLongLong() * pages.value(0).value(1).toLongLong();
        };
        const qint64 usedBefore = inUse();
        timer.start();
        int steps = 0;
        double longest = 0;
        while (SearchIndex::MergeWanted(database)) {
            QElapsedTimer step;
            step.start();
            Transaction merging(database);
            const bool more = SearchIndex::Merge(database, 32);
            merging.Commit();
            longest = std::max(longest, ms(step));
            ++steps;
            if (!more)
                break;
        }
        std::printf("merged the index in %d steps, %.0f ms (longest step %.1f ms); pages in use %lld -> %lld "
                    "bytes (growth %lld), file %lld bytes\n",
                    steps, ms(timer), longest, usedBefore, inUse(), inUse() - before, QFileInfo(path).size());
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

    // The common word is the Zipf vocabulary's 20th; the word of up to 1,000 hits its 14,000th (or the next
    // of plain letters), in about a thousand texts at L and a hundred at S. The small vocabulary has neither:
    // its common word is "museum" and the rare word with match case stands for the few hits.
    const bool zipf = options.vocabulary == CorpusVocabulary::Zipf;
    const QString commonWord = zipf ? CorpusZipfWord(options, 20) : QStringLiteral("museum");
    QString fewHits = QStringLiteral("Quagga");
    for (int rank = 14000; zipf && rank < 15000; ++rank) {
        fewHits = CorpusZipfWord(options, rank);
        if (std::all_of(fewHits.begin(), fewHits.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
            break;
    }
    const std::vector<Query> queries = {
        {"rare word", QStringLiteral("quagga"), 0},
        {"of", QStringLiteral("of"), 0},
        {"the", QStringLiteral("the"), 0},
        {"common word (rank 20)", commonWord, 0},
        {"the, whole word", QStringLiteral("the"), 2},
        {"The, case + whole word", QStringLiteral("The"), 6},
        {"phrase", QStringLiteral("of the"), 0},
        {"phrase, a short word", QStringLiteral("is a"), 0},
        {"phrase, whole word", QStringLiteral("of the"), 2},
        {"non-ASCII (accented)", QStringLiteral("café"), 0},
        {"non-ASCII (Cyrillic)", QStringLiteral("МИР"), 0},
        {"two characters", QStringLiteral("th"), 0},
        {"apostrophe", QStringLiteral("don't"), 0},
        {"up to 1,000 hits", fewHits, zipf ? 0 : 4},
        {"markup only", QStringLiteral("Times New Roman"), 0},
    };
    PrintedPrompts prompts;
    const bool peaks = resetPeakMemory();
    std::printf("\n%d searches a query, each after opening the file; times in ms, resident memory in MB%s\n",
                runs, peaks ? "" : " (the peak is the whole process's: it could not be reset)");
    std::printf("%-24s %-17s %3s %8s %9s %9s %9s %9s %7s %7s %7s %7s", "query", "text", "opt", "hits",
                "first", "first cpu", "warm", "warm cpu", "rss", "peak", "after", "written");
    if (!plainFiles.isEmpty())
        std::printf(" %9s %8s", "rg lines", "rg ms");
    std::printf("\n");
    for (const Query& query : queries) {
        if (!QString::fromLatin1(query.name).startsWith(only))
            continue;
        const double before = statusMb("VmRSS");
        resetPeakMemory();
        double first = 0;
        double warm = 1e18;
        double firstCpu = 0;
        double warmCpu = 1e18;
        double written = 1e18;
        {
            ResearchDatabase db(prompts);
            db.OpenResearchDatabase(path);
            for (int run = 0; run < runs; ++run) {
                const double cpu = cpuMs();
                timer.start();
                SearchAllTexts(db, prompts, query.text, query.options);
                const double took = ms(timer);
                if (run == 0) {
                    first = took;
                    firstCpu = cpuMs() - cpu;
                } else {
                    warm = std::min(warm, took);
                    warmCpu = std::min(warmCpu, cpuMs() - cpu);
                }
                // What the window does once the results are shown.
                timer.start();
                db.WritePendingSearchHits();
                written = std::min(written, ms(timer));
            }
        }
        // Rows left pending are counted only as far as the categories need.
        const int rows = Database(path, Database::OpenMode::ReadOnly)
                             .Rows(QStringLiteral("SELECT count(*) FROM SearchNotes"))
                             .value(0)
                             .value(0)
                             .toInt();
        std::printf("%-24s %s %3d %8d %9.1f %9.1f ", query.name,
                    qPrintable(query.text.left(17).leftJustified(17)), query.options, rows, first, firstCpu);
        if (runs > 1)
            std::printf("%9.1f %9.1f", warm, warmCpu);
        else
            std::printf("%9s %9s", "-", "-");
        std::printf(" %7.0f %7.0f %7.0f %7.1f", before, statusMb("VmHWM"), statusMb("VmRSS"), written);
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
            std::printf(" %9lld %8.1f", lines, rgBest);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    if (save) {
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
