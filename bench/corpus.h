#pragma once

#include <QString>

#include <cstdint>
#include <random>

// A seeded, deterministic research database for the benchmarks: sources spread
// over the nine categories with research information of a few KB each, and
// notes spread over the sources, all in the RTF a classic rich edit control
// writes (font and colour tables, bold and coloured runs, accented letters as
// \'hh, Cyrillic under a charset-204 font, other scripts as \uN?).
struct CorpusOptions {
    int sources = 1000;
    int notes = 3000;
    std::uint32_t seed = 1998;
};

struct CorpusFigures {
    qint64 rtfBytes = 0; // research information and note texts together
};

// Writes a new database at path (which must not exist) in one transaction.
// Throws DbError.
CorpusFigures WriteCorpus(const QString& path, const CorpusOptions& options);

// One RTF text of about approxBytes bytes, drawn from random.
QString CorpusRtf(std::mt19937& random, int approxBytes);
