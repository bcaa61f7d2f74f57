// Store benchmarks over a corpus database. They print figures and check nothing.
//
//   quellmark-corpus --sources 100000 --notes 300000 corpus.mdb
//   QUELLMARK_CORPUS=corpus.mdb bench_store
//
// Without QUELLMARK_CORPUS a small corpus is generated first. The corpus is
// copied into a temporary folder, so the store benchmark never changes it.

#include "corpus.h"

#include "common/Prompts.h"
#include "store/LinkChecks.h"
#include "store/ResearchDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// The benchmarks make no mistakes a message would report; if one does, say so.
class StderrPrompts : public Prompts {
public:
    // Writes the prompt text to stderr and answers Ok at once, so a prompt raised during a run
    // shows in the output instead of waiting for a user.
    PromptAnswer show(const QString& text, const QString&, PromptIcon, PromptButtons) override {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return PromptAnswer::Ok;
    }
};

// prompts is declared before db, so it is constructed first and destroyed last, and db is built
// with a reference to it; keep this member order.
struct Context {
    StderrPrompts prompts;
    ResearchDatabase db{prompts};
    // Filled by main and shuffled with a fixed seed; keyLookup and notesOfSite step through it in
    // that order and wrap around at the end.
    QStringList siteKeys; // a random sample of source keys
};

// Looks up one column of the current row by name, converting the Latin-1 name to a QString on each
// call, so that conversion is part of the measured time.
QString field(Recordset& set, const char* name) {
    return set.Fields(QString::fromLatin1(name));
}

// Each iteration queries the next category, cycling 0 to 8, and reads the title of every row
// returned, so the time covers both the query and the walk.
void categoryWalk(benchmark::State& state, Context& c) {
    int category = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        c.db.FindSitesByCategory(QString::number(category));
        category = (category + 1) % 9;
        Recordset& set = c.db.SitesRecordset();
        for (set.MoveFirst(); !set.Eof(); set.MoveNext()) {
            QString title = field(set, "WebSiteTitle");
            benchmark::DoNotOptimize(title);
            ++rows;
        }
    }
    // Average rows per query; for a corpus from WriteCorpus, whose categories are drawn evenly
    // from 0 to 8, this is about a ninth of the sources.
    state.counters["rows/query"] = benchmark::Counter(double(rows) / double(state.iterations()));
    // kIsRate makes the library divide the row total by the measured time, giving rows per second.
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

// The same walk as categoryWalk, but over every source in each iteration, so it shows the cost of
// the full list.
void allSitesWalk(benchmark::State& state, Context& c) {
    qint64 rows = 0;
    for (auto _ : state) {
        c.db.OpenAllSites();
        Recordset& set = c.db.SitesRecordset();
        for (set.MoveFirst(); !set.Eof(); set.MoveNext()) {
            QString title = field(set, "WebSiteTitle");
            benchmark::DoNotOptimize(title);
            ++rows;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void keyLookup(benchmark::State& state, Context& c) {
    qsizetype next = 0;
    for (auto _ : state) {
        // Keys cycle through the shuffled sample, so consecutive lookups hit unrelated rows; both
        // fields are read whatever found returns.
        const bool found = c.db.FindSiteByKey(c.siteKeys.at(next));
        next = (next + 1) % c.siteKeys.size();
        Recordset& set = c.db.SitesRecordset();
        QString title = field(set, "WebSiteTitle");
        QString info = field(set, "WebSiteInfo");
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(title);
        benchmark::DoNotOptimize(info);
    }
}

// Walks the notes of each sampled source in turn; in a generated corpus a source has notes divided
// by sources notes on average, three for the 2,000 and 6,000 that main generates.
void notesOfSite(benchmark::State& state, Context& c) {
    qsizetype next = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        c.db.FindNotesBySite(c.siteKeys.at(next));
        next = (next + 1) % c.siteKeys.size();
        Recordset& set = c.db.NotesRecordset();
        for (set.MoveFirst(); !set.Eof(); set.MoveNext()) {
            QString title = field(set, "NoteTitle");
            benchmark::DoNotOptimize(title);
            ++rows;
        }
    }
    state.counters["notes/query"] = benchmark::Counter(double(rows) / double(state.iterations()));
}

void store50KText(benchmark::State& state, Context& c) {
    // Two texts in turn: SQLite skips writing a row whose content is unchanged.
    std::mt19937 random(7);
    // Both texts are built once before the timed loop from a fixed seed; CorpusRtf stops just past
    // 50 KB, so the two lengths differ only by part of a run.
    const QString texts[2] = {CorpusRtf(random, 50 * 1024), CorpusRtf(random, 50 * 1024)};
    // Positions on the first sampled source once; every iteration rewrites that same row.
    c.db.FindSiteByKey(c.siteKeys.first());
    Recordset& set = c.db.SitesRecordset();
    std::size_t turn = 0;
    for (auto _ : state) {
        set.Edit();
        set.SetField(QStringLiteral("WebSiteInfo"), texts[turn]);
        set.Update();
        // Toggles turn between 0 and 1, so each Update stores the text the row does not hold yet.
        turn ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * texts[0].size());
}

// The marks a source list reads with each category: every source checked, a third of them with a
// mark (dead, moved, uncertain), the rest alive.
void linkCheckMarks(benchmark::State& state, Context& c) {
    // Everything before the loop is setup and is not timed, but it runs again, storing the marks
    // again, each time the library calls this function.
    Database& database = *c.db.database();
    QList<linkchecks::Row> rows;
    // Nine outcomes repeated row by row: in each nine rows the third, sixth and ninth get dead,
    // moved and uncertain, the other six alive.
    const QString outcomes[] = {linkchecks::kAlive, linkchecks::kAlive, linkchecks::kDead,
                                linkchecks::kAlive, linkchecks::kAlive, linkchecks::kMoved,
                                linkchecks::kAlive, linkchecks::kAlive, linkchecks::kUncertain};
    int next = 0;
    database.EachRow(QStringLiteral("SELECT NodeKeyValue, WebSiteURL FROM WebSites"), {},
                     [&](const QStringList& row) {
                         linkchecks::Row check;
                         check.key = row.value(0);
                         check.url = row.value(1);
                         check.outcome = outcomes[next++ % 9];
                         check.checkedAt = QDateTime::currentDateTimeUtc();
                         check.message = QStringLiteral("Not Found");
                         rows.append(check);
                     });
    linkchecks::Store(database, rows);
    int category = 0;
    qint64 marks = 0;
    for (auto _ : state) {
        // Sums the marks returned for each category, cycling 0 to 8 as categoryWalk does.
        marks += c.db.LinkCheckMarks(QString::number(category)).size();
        category = (category + 1) % 9;
    }
    state.counters["marks/query"] = benchmark::Counter(double(marks) / double(state.iterations()));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The scratch folder and the copy inside it are removed when scratch goes out of scope at the
    // end of main.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("WebSites.mdb"));
    const QString corpus = qEnvironmentVariable("QUELLMARK_CORPUS");
    // Without the variable, a Zipf corpus is written straight to the scratch path; the three
    // values fill sources, notes and seed, and the other options keep their defaults.
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "QUELLMARK_CORPUS not set: generating 2,000 sources and 6,000 notes\n");
        WriteCorpus(copy, CorpusOptions{2000, 6000, 1998});
    } else if (!QFile::copy(corpus, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(corpus));
        return 1;
    }

    Context context;
    // Any outcome other than Opened ends the run with status 1 before a benchmark is registered.
    if (context.db.OpenResearchDatabase(copy) != ResearchDatabase::OpenOutcome::Opened)
        return 1;
    // Takes the first 1,000 sources by title, leaving out the row keyed Categories, then shuffles
    // them with a fixed seed so the sample and its order repeat from run to run.
    for (const QStringList& row : context.db.database()->Rows(
             QStringLiteral("SELECT NodeKeyValue FROM WebSites WHERE NodeKeyValue <> 'Categories' "
                            "ORDER BY WebSiteTitle LIMIT 1000")))
        context.siteKeys << row.value(0);
    std::shuffle(context.siteKeys.begin(), context.siteKeys.end(), std::mt19937(3));

    // Benchmarks run in registration order and share one context, and so one open database,
    // through std::ref; Unit only sets the time unit of the printed figures.
    benchmark::RegisterBenchmark("FindSitesByCategory + walk titles", categoryWalk, std::ref(context))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenAllSites + walk titles", allSitesWalk, std::ref(context))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FindSiteByKey + title and info", keyLookup, std::ref(context))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FindNotesBySite + walk titles", notesOfSite, std::ref(context))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Edit + Update of a 50 KB text", store50KText, std::ref(context))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Link check marks of a category", linkCheckMarks, std::ref(context))
        ->Unit(benchmark::kMillisecond);
    // Runs the benchmarks the command line selects, after Initialize has taken the library's own
    // flags out of argc and argv.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
