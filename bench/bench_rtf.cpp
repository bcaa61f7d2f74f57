// Throughput of the RTF reader, the plain-text extraction that search scans with, the writer
// and Find, in MB of RTF (or of plain text, for Find) per second.
//
// The texts are made here, in the dialect the stored texts come in: a rich edit control's
// header, paragraphs of a few dozen words with bold, italic and coloured runs, cp1252 accents
// as \'hh, other scripts as \uN?, and now and then a metafile picture.

#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

QByteArray makeText(std::mt19937& rng, int targetBytes) {
    static const char* const words[] = {"the",
                                        "research",
                                        "source",
                                        "notes",
                                        "web",
                                        "site",
                                        "page",
                                        "archive",
                                        "of",
                                        "and",
                                        "library",
                                        "caf\\'e9",
                                        "na\\'efve",
                                        "r\\'e9sum\\'e9",
                                        "M\\'fcller",
                                        "stra\\'dfe",
                                        "catalog",
                                        "history",
                                        "quoted",
                                        "reference",
                                        "evidence",
                                        "\\ldblquote",
                                        "\\rdblquote",
                                        "2004",
                                        "article",
                                        "journal",
                                        "\\u937?\\u956?\\u949?\\u947?\\u945?",
                                        "\\u1052?\\u1080?\\u1088?",
                                        "findings",
                                        "summary",
                                        "(see",
                                        "above)",
                                        "author",
                                        "editor",
                                        "volume",
                                        "\\'96"};
    const int wordCount = int(std::size(words));
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\froman\\fcharset0 Times New Roman;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "\\viewkind4\\uc1\\pard\\f0\\fs20 ";
    std::uniform_int_distribution<int> pick(0, wordCount - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    bool bold = false;
    bool italic = false;
    int colour = 0;
    int inParagraph = 0;
    // Appends until the text reaches targetBytes, so it ends up longer by the last word or picture
    // plus the closing "\par" and brace.
    while (out.size() < targetBytes) {
        // One draw sets the run change: 0–2 toggles bold (3%), 3–4 italic (2%), 5 the colour, 6
        // and 7 switch font and size, and 92 of 100 draws change nothing.
        const int r = percent(rng);
        if (r < 3) {
            out += bold ? "\\b0 " : "\\b ";
            bold = !bold;
        } else if (r < 5) {
            out += italic ? "\\i0 " : "\\i ";
            italic = !italic;
        } else if (r < 6) {
            // Cycles 0, 1, 2 over the colour table, whose entry 0 is the empty default before the
            // first ';'.
            colour = (colour + 1) % 3;
            out += "\\cf" + QByteArray::number(colour) + ' ';
        } else if (r < 7) {
            out += "\\f1\\fs24 ";
        } else if (r < 8) {
            out += "\\f0\\fs20 ";
        }
        out += words[pick(rng)];
        out += ' ';
        // The limit is drawn anew for each word, so a paragraph closes after between 41 (draw 0)
        // and 140 (draw 99) words.
        if (++inParagraph > 40 + percent(rng)) {
            out += "\\par\r\n";
            inParagraph = 0;
            // About one paragraph end in 25 adds a picture group: 16 lines of 64 hex digits plus
            // "0a\r\n" each, 1,088 bytes of data.
            if (percent(rng) < 4) {
                out += "{\\pict\\wmetafile8\\picw2117\\pich1058\\picwgoal1200\\pichgoal600\r\n";
                for (int line = 0; line < 16; ++line) {
                    for (int i = 0; i < 64; ++i)
                        out += "0123456789abcdef"[percent(rng) % 16];
                    out += "0a\r\n";
                }
                out += "}\\par\r\n";
            }
        }
    }
    // Closes the last paragraph and the outer group that the header's "{\rtf1" opened.
    out += "\\par\r\n}\r\n";
    return out;
}

// The three vectors run in step: index i of each comes from the same generated text.
struct Corpus {
    std::vector<QByteArray> rtf;
    std::vector<QString> plain;
    std::vector<std::unique_ptr<QTextDocument>> docs;
    qint64 rtfBytes = 0;
    // Counted as UTF-16, two bytes per QChar, so Find's MB/s is over that size and not over the
    // RTF.
    qint64 plainBytes = 0;
};

const Corpus& corpus() {
    // Built once, on the first call; the fixed seed gives the same 300 texts of 1,500–8,000 bytes
    // on every run.
    static const Corpus c = [] {
        Corpus k;
        std::mt19937 rng(1997);
        std::uniform_int_distribution<int> size(1500, 8000);
        for (int i = 0; i < 300; ++i) {
            k.rtf.push_back(makeText(rng, size(rng)));
            k.rtfBytes += k.rtf.back().size();
            k.plain.push_back(rtf::plainText(k.rtf.back()));
            k.plainBytes += k.plain.back().size() * 2;
            // Each text is read into a document here, so BM_WriteRtf times the writing alone.
            auto doc = std::make_unique<QTextDocument>();
            rtf::readRtf(k.rtf.back(), *doc);
            k.docs.push_back(std::move(doc));
        }
        return k;
    }();
    return c;
}

void reportMBps(benchmark::State& state, qint64 bytesPerIteration) {
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
    // kIsRate divides the total by the elapsed seconds, and MB is decimal (1e6 bytes).
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations()) * double(bytesPerIteration) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_ReadRtf(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const QByteArray& text : c.rtf) {
            // A fresh document for each text, so every read starts empty and the document's
            // construction is timed with it.
            QTextDocument doc;
            rtf::readRtf(text, doc);
            // Using the result stops the compiler from dropping the read.
            benchmark::DoNotOptimize(doc.characterCount());
        }
    }
    reportMBps(state, c.rtfBytes);
}

void BM_PlainText(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const QByteArray& text : c.rtf)
            benchmark::DoNotOptimize(rtf::plainText(text).size());
    }
    reportMBps(state, c.rtfBytes);
}

// Stored texts arrive as QString: what search does per stored text.
void BM_PlainTextFromStored(benchmark::State& state) {
    const Corpus& c = corpus();
    // The conversion to stored form runs before the timed loop, so only plainText over a QString
    // is measured, still rated against the RTF bytes.
    std::vector<QString> stored;
    for (const QByteArray& text : c.rtf)
        stored.push_back(rtf::storedText(text));
    for (auto _ : state) {
        for (const QString& text : stored)
            benchmark::DoNotOptimize(rtf::plainText(text).size());
    }
    reportMBps(state, c.rtfBytes);
}

void BM_WriteRtf(benchmark::State& state) {
    const Corpus& c = corpus();
    // The output size is taken once, outside the timing, and used as the bytes of every iteration.
    qint64 written = 0;
    for (const auto& doc : c.docs)
        written += rtf::writeRtf(*doc).size();
    for (auto _ : state) {
        for (const auto& doc : c.docs)
            benchmark::DoNotOptimize(rtf::writeRtf(*doc).size());
    }
    reportMBps(state, written);
}

void BM_Find(benchmark::State& state) {
    const Corpus& c = corpus();
    // Each registered argument (0, 2, 4) runs as its own benchmark with that value passed to find.
    // The corpus holds only lowercase "evidence" and "quoted", so a case-sensitive search never
    // matches the capital E.
    const int options = int(state.range(0));
    for (auto _ : state) {
        for (const QString& text : c.plain)
            benchmark::DoNotOptimize(rtf::find(text, QStringLiteral("Evidence quoted"), 0, options));
    }
    reportMBps(state, c.plainBytes);
}

BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextFromStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Lets the QGuiApplication start on a machine with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run with status 1 before any timing.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the corpus up front, so its generation is not counted in the first benchmark's time.
    corpus();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
