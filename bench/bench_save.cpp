// Saving one research text of 20 MB of RTF, as the window's thread runs the save: the editor's
// document written as RTF (at once, and in steps with the window's events between them), and
// the row written by its key. Prints figures and checks nothing. BM_EditorTextRTF gives the
// longest time the window's event loop stood still while the editor's text was written, at
// once (argument 0, as every save did before) and in steps (1).
//
//   bench_save [--benchmark_repetitions=3]
//
// The store's derivation for search runs inside the write; BM_StoreText times the write with
// and without it (argument 1 and 0). The derivation here is the search's: the text's plain
// text, case-folded.

#include "corpus.h"

#include "common/Prompts.h"
#include "editor/RichTextBox.h"
#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include <time.h>

namespace {

const QString kKey = QStringLiteral("KSAVE20MB");

class StderrPrompts : public Prompts {
public:
    PromptAnswer show(const QString& text, const QString&, PromptIcon, PromptButtons) override {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return PromptAnswer::Ok;
    }
};

struct Text {
    QString stored; // as the row holds it
    std::unique_ptr<QTextDocument> doc;
};

const Text& text() {
    static const Text t = [] {
        Text made;
        std::mt19937 random(20);
        made.stored = CorpusRtf(random, 20000000);
        made.doc = std::make_unique<QTextDocument>();
        rtf::readRtf(made.stored, *made.doc);
        return made;
    }();
    return t;
}

void BM_WriteRtf(benchmark::State& state) {
    const Text& t = text();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray rtf = rtf::writeRtf(*t.doc);
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.size());
    }
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["paragraphs"] = t.doc->blockCount();
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// In steps: the longest time between two pauses is how long the window's events wait. On a
// busy machine the wall clock counts the time the thread was not run; the thread's processor
// time does not.
void BM_WriteRtfInSteps(benchmark::State& state) {
    const Text& t = text();
    double longest = 0;
    double longestCpu = 0;
    int pauses = 0;
    for (auto _ : state) {
        QElapsedTimer step;
        double stepCpu = threadCpuMs();
        step.start();
        const auto stepEnds = [&] {
            longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
            const double now = threadCpuMs();
            longestCpu = std::max(longestCpu, now - stepCpu);
            stepCpu = now;
            step.restart();
        };
        const rtf::Pause pause = [&] {
            stepEnds();
            ++pauses;
        };
        benchmark::DoNotOptimize(rtf::writeRtf(*t.doc, pause).size());
        stepEnds();
    }
    state.counters["longest_step_ms"] = longest;
    state.counters["longest_step_cpu_ms"] = longestCpu;
    state.counters["pauses"] = double(pauses) / double(state.iterations());
}

void BM_EditorTextRTF(benchmark::State& state) {
    const Text& t = text();
    RichTextBox editor;
    editor.resize(800, 600);
    editor.show();
    editor.setTextRTF(t.stored);
    // The editor lays the text out in steps after the load; that runs out first, as it is not
    // what is measured: until the document's height stays put for a second.
    QElapsedTimer settle;
    settle.start();
    QElapsedTimer still;
    still.start();
    double height = -1;
    while (still.elapsed() < 1000 && settle.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double now = editor.document()->documentLayout()->documentSize().height();
        if (now != height) {
            height = now;
            still.restart();
        }
    }
    double longest = 0;
    QElapsedTimer tick;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double gap = double(tick.nsecsElapsed()) / 1e6;
        longest = std::max(longest, gap);
        tick.restart();
    });
    const bool inSteps = state.range(0) != 0;
    for (auto _ : state) {
        tick.start();
        heartbeat.start();
        QCoreApplication::processEvents();
        const QString rtf = inSteps ? editor.TextRTFInSteps().value_or(QString()) : editor.TextRTF();
        benchmark::DoNotOptimize(rtf.size());
        QCoreApplication::processEvents();
        heartbeat.stop();
    }
    state.counters["longest_stall_ms"] = longest;
}

void BM_StoreText(benchmark::State& state) {
    const Text& t = text();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("WebSites.mdb"));
    CorpusOptions options;
    options.sources = 10;
    options.notes = 0;
    WriteCorpus(path, options);
    {
        Database database(path);
        database.Execute(
            QStringLiteral("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, WebSiteURL, "
                           "WebSiteInfo) VALUES (?, '0', 'Large', '', '')"),
            {kKey});
        database.Close();
    }
    StderrPrompts prompts;
    ResearchDatabase db(prompts);
    if (state.range(0) != 0) {
        db.SetSearchDeriver([](const QString& stored) {
            SearchIndex::DerivedText derived;
            derived.folded = rtf::foldCase(rtf::plainText(stored));
            return derived;
        });
    }
    db.OpenResearchDatabase(path);
    // Two texts by turns, so that every write changes the row.
    const QString other = t.stored + QStringLiteral(" ");
    bool flip = false;
    for (auto _ : state) {
        db.WriteFields(ResearchDatabase::Table::WebSites, kKey,
                       {{QStringLiteral("WebSiteInfo"), flip ? other : t.stored}});
        flip = !flip;
    }
}

BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteRtfInSteps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditorTextRTF)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
