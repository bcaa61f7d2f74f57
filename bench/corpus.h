#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <random>

// A seeded, deterministic research database for the benchmarks: sources spread
// over the nine categories with research information of a few KB each, and
// notes spread over the sources, all in the RTF a classic rich edit control
// writes (font and colour tables, bold and coloured runs, accented letters as
// \'hh, Cyrillic under a charset-204 font, other scripts as \uN?).
//
// Two vocabularies:
// - Zipf (the default): English-like prose. Sentences of words drawn from a
//   vocabulary of 60,000 words whose frequencies follow Zipf's law with
//   exponent 1: the English function words ("the", "of", "and", ...) are the
//   most frequent, so "the" and "of" are in nearly every text; some words
//   carry an apostrophe ("don't"), some are accented ("café", "Müller"),
//   Cyrillic, Greek or Chinese. The long tail is made of syllables. Texts hold
//   about 2.5 KB of plain text on average, most between 0.2 and 3.8 KB, one in
//   forty from 10 to 30 KB.
// - Small: the first generator's texts, made of some sixty distinct words,
//   sources of 2 to 5 KB of RTF and notes of 0.3 to 1.5 KB. The same seed
//   makes the same file as before, so older figures can be made again.
enum class CorpusVocabulary { Zipf, Small };

struct CorpusOptions {
    int sources = 1000;
    int notes = 3000;
    std::uint32_t seed = 1998;
    CorpusVocabulary vocabulary = CorpusVocabulary::Zipf;
    int vocabularySize = 60000; // Zipf only: 1,000 to 1,000,000
};

struct CorpusFigures {
    qint64 rtfBytes = 0;   // research information and note texts together
    qint64 plainChars = 0; // their plain text, in characters
};

// Writes a new database at path (which must not exist) in one transaction.
// Throws DbError.
CorpusFigures WriteCorpus(const QString& path, const CorpusOptions& options);

// One RTF text of about approxBytes bytes of the small vocabulary, drawn from random.
QString CorpusRtf(std::mt19937& random, int approxBytes);

// The word of the Zipf vocabulary at rank (1 is the most frequent) as the
// texts hold it, for choosing queries.
QString CorpusZipfWord(const CorpusOptions& options, int rank);

// "zipf" or "small".
std::optional<CorpusVocabulary> ParseCorpusVocabulary(const QString& name);
