/*
 * Generates the benchmark corpus. WriteCorpus creates a research database, then inserts sources
 * and notes in one transaction, taking every title, address and RTF text from one std::mt19937
 * seeded with options.seed. Texts come either from CorpusRtf, which strings together runs from a
 * small fixed word list, or from zipfRtf, which draws words by rank from a ZipfVocabulary. A
 * ZipfVocabulary is built once, from a generator of its own, and precomputes each word's length,
 * RTF forms and cumulative probability. Every helper draws from the generator it is handed, so
 * adding, removing or reordering one draw changes every row written after it.
 */
#include "corpus.h"

#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

// Draws below n; plain modulo keeps the sequence the same on every standard
// library (std distributions are not specified bit for bit).
int below(std::mt19937& random, int n) {
    // n must be above zero, as a modulo by zero is undefined; WriteCorpus skips the note loop when
    // there are no sources, which keeps n above zero there.
    return int(random() % std::uint32_t(n));
}

float unitFloat(std::mt19937& random) {
    // Keeps the top 24 bits of a draw and scales them by 2^-24, giving a float in [0, 1) that a
    // float holds exactly; a draw of 0x80000000 gives 0.5.
    return float(random() >> 8) * (1.0f / 16777216.0f);
}

// The word list of the small vocabulary, also used for the host names of site addresses in both
// vocabularies, so changing it changes every corpus.
constexpr std::array kWords = {
    "research", "source", "archive", "index",   "journal",  "review",   "library", "catalog", "network",
    "search",   "engine", "weather", "travel",  "market",   "science",  "history", "health",  "museum",
    "article",  "report", "summary", "data",    "link",     "page",     "update",  "notes",   "reference",
    "the",      "of",     "and",     "for",     "with",     "about",    "from",    "latest",  "annual",
    "online",   "public", "review",  "digital", "national", "regional", "daily",   "weekly",  "guide"};

// Accented words in Windows-1252 escapes, Cyrillic in Windows-1251 (font 2),
// and characters outside both as \uN? with '?' as the fallback.
constexpr std::array kAccented = {"caf\\'e9",  "na\\'efve",  "Z\\'fcrich",
                                  "se\\'f1or", "fa\\'e7ade", "\\'c5ngstr\\'f6m"};
constexpr std::array kCyrillic = {"\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\\'ec\\'e8\\'f0",
                                  "\\'e4\\'e0\\'ed\\'ed\\'fb\\'e5"};
constexpr std::array kUnicode = {"\\u26085?\\u26412?", "\\u8364?", "\\u945?\\u946?\\u947?",
                                 "\\u1488?\\u1489?"};

const char* word(std::mt19937& random) {
    return kWords[std::size_t(below(random, int(kWords.size())))];
}

// Two to four capitalized words plus the serial; right(maxLength) keeps the end, so the serial
// survives and the front is cut, and trimmed drops a space left at the cut: a 40-character text
// with maxLength 35 loses its first 5 characters.
QString title(std::mt19937& random, int maxLength, int serial) {
    QString text;
    const int words = 2 + below(random, 3);
    for (int i = 0; i < words; ++i) {
        QString w = QString::fromLatin1(word(random));
        w[0] = w[0].toUpper();
        text += (i ? QStringLiteral(" ") : QString()) + w;
    }
    text += QStringLiteral(" %1").arg(serial);
    return text.right(maxLength).trimmed();
}

// Unique key digits as newkey makes them, drawn from the corpus generator, which is seeded.
QString uniqueKey(std::mt19937& random, std::unordered_set<QString>& used) {
    // Draws again until the key is new to used; every draw takes a number from random, so a clash
    // shifts all later draws.
    for (;;) {
        QString key = QStringLiteral("K") + newkeyDigits(unitFloat(random));
        if (used.insert(key).second)
            return key;
    }
}

// The Zipf vocabulary: the most frequent English words in about their order,
// then words built of syllables, shorter ones more frequent, as in any language.
constexpr std::array kEnglish = {
    "the",     "of",        "and",     "to",      "a",       "in",       "is",       "that",      "for",
    "it",      "as",        "was",     "with",    "be",      "by",       "on",       "not",       "he",
    "this",    "are",       "or",      "his",     "from",    "at",       "which",    "but",       "have",
    "an",      "had",       "they",    "you",     "were",    "their",    "one",      "all",       "we",
    "can",     "her",       "has",     "there",   "been",    "if",       "more",     "when",      "will",
    "would",   "who",       "so",      "no",      "she",     "other",    "its",      "may",       "it's",
    "these",   "what",      "them",    "than",    "some",    "him",      "time",     "into",      "only",
    "do",      "could",     "new",     "about",   "two",     "first",    "then",     "also",      "any",
    "like",    "my",        "now",     "over",    "such",    "our",      "man",      "me",        "even",
    "most",    "made",      "after",   "don't",   "well",    "way",      "many",     "must",      "before",
    "through", "back",      "years",   "where",   "much",    "your",     "down",     "should",    "because",
    "each",    "just",      "those",   "people",  "how",     "too",      "little",   "state",     "good",
    "very",    "make",      "world",   "that's",  "still",   "see",      "own",      "men",       "work",
    "long",    "get",       "here",    "between", "both",    "life",     "being",    "under",     "never",
    "day",     "same",      "another", "know",    "while",   "last",     "us",       "might",     "great",
    "old",     "isn't",     "year",    "off",     "come",    "since",    "against",  "go",        "came",
    "right",   "can't",     "used",    "take",    "three",   "I'm",      "research", "source",    "archive",
    "index",   "journal",   "review",  "library", "catalog", "network",  "search",   "engine",    "doesn't",
    "weather", "travel",    "market",  "science", "history", "didn't",   "health",   "museum",    "article",
    "report",  "summary",   "data",    "link",    "page",    "update",   "there's",  "notes",     "won't",
    "latest",  "annual",    "online",  "public",  "digital", "national", "regional", "daily",     "weekly",
    "guide",   "reference", "we're",   "they're", "wasn't",  "couldn't", "place",    "found",     "number",
    "part",    "general",   "small",   "large",   "early",   "water",    "country",  "school",    "family",
    "city",    "company",   "group",   "problem", "system",  "program",  "question", "government"};

// Words outside ASCII at their ranks: Latin letters written as \'hh, Cyrillic
// under the charset-204 font, the rest as \uN?.
struct RankedWord {
    int rank;
    const char16_t* word;
};
// Placed at fixed ranks; ranks above the vocabulary size are dropped, so a 1,000-word vocabulary
// keeps only the three at ranks 400, 700 and 900.
constexpr std::array kForeign = {
    RankedWord{400, u"café"},      RankedWord{700, u"Müller"},   RankedWord{900, u"über"},
    RankedWord{1100, u"мир"},      RankedWord{1200, u"naïve"},   RankedWord{1300, u"данные"},
    RankedWord{1500, u"résumé"},   RankedWord{1800, u"Zürich"},  RankedWord{2000, u"Straße"},
    RankedWord{2200, u"déjà"},     RankedWord{2400, u"история"}, RankedWord{2500, u"señor"},
    RankedWord{2600, u"München"},  RankedWord{2800, u"музей"},   RankedWord{3000, u"façade"},
    RankedWord{3500, u"Привет"},   RankedWord{4000, u"São"},     RankedWord{4500, u"λόγος"},
    RankedWord{5000, u"élan"},     RankedWord{5500, u"日本"},    RankedWord{6000, u"Ångström"},
    RankedWord{7000, u"שלום"},     RankedWord{8000, u"Dvořák"},  RankedWord{9000, u"O'Brien"},
    RankedWord{10000, u"o'clock"}, RankedWord{12000, u"Łódź"}};

// Syllable parts for poolWord; kVowels and kCodas repeat entries, so the repeated ones come up
// more often.
constexpr std::array kOnsets = {"b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",  "m",  "n",
                                "p",  "r",  "s",  "t",  "v",  "w",  "z",  "br", "cr", "dr", "gr",
                                "pr", "tr", "st", "sp", "ch", "sh", "th", "pl", "cl", "fl", "sl"};
constexpr std::array kVowels = {"a", "e", "i", "o", "u", "a", "e", "i", "o", "ai", "ea", "ou", "io", "y"};
constexpr std::array kCodas = {"", "", "", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ck", "x"};
constexpr std::array kAccentedVowels = {u"é", u"è", u"ü", u"ö", u"ä", u"á", u"í", u"ó", u"å", u"ø"};
constexpr std::array kCyrillicOnsets = {u"б", u"в", u"г", u"д", u"к", u"л",
                                        u"м", u"н", u"п", u"р", u"с", u"т"};
constexpr std::array kCyrillicVowels = {u"а", u"е", u"и", u"о", u"у", u"я", u"ы"};
constexpr std::array kCyrillicCodas = {u"", u"", u"н", u"т", u"с", u"к", u"й"};
constexpr std::array kGreekSyllables = {u"κα", u"λο", u"μη", u"νε", u"πο", u"στα", u"τι", u"ρος"};

// Picks one element uniformly through below, taking one draw per call.
template <typename Array> auto pick(std::mt19937& random, const Array& array) {
    return array[std::size_t(below(random, int(array.size())))];
}

// The RTF of one word: \'hh for the Windows-1252 letters, the charset-204 font
// around Cyrillic, \uN? for the rest.
QString rtfWord(const QString& plain) {
    bool cyrillic = false;
    // A single letter in the basic Cyrillic range 0x410 to 0x44F puts the whole word under font 2.
    for (const QChar c : plain)
        cyrillic = cyrillic || (c.unicode() >= 0x410 && c.unicode() <= 0x44F);
    // The space after a control word ends it and is not text, here and after the closing \f0.
    QString rtf = cyrillic ? QStringLiteral("\\f2 ") : QString();
    for (const QChar c : plain) {
        const int u = c.unicode();
        if (u < 0x80) {
            // Backslash and braces are RTF syntax, so each gets a backslash in front.
            if (u == '\\' || u == '{' || u == '}')
                rtf += u'\\';
            rtf += c;
        } else if (u >= 0xA0 && u <= 0xFF) {
            // Latin-1 letters from 0xA0 up are written as their own code in hex: é, 0xE9, becomes
            // \'e9.
            rtf += QStringLiteral("\\'%1").arg(u, 2, 16, QLatin1Char('0'));
        } else if (u >= 0x410 && u <= 0x44F) {
            // Shifts the basic Cyrillic block onto bytes 0xC0 to 0xFF: м, 0x43C, becomes 0x43C -
            // 0x410 + 0xC0 = 0xEC, written \'ec.
            rtf += QStringLiteral("\\'%1").arg(u - 0x410 + 0xC0, 2, 16, QLatin1Char('0'));
        } else {
            rtf += QStringLiteral("\\u%1?").arg(u > 32767 ? u - 65536 : u);
        }
    }
    if (cyrillic)
        rtf += QStringLiteral("\\f0 ");
    return rtf;
}

class ZipfVocabulary {
public:
    // Words by rank with precomputed RTF and a cumulative table, so drawing a word costs one
    // binary search and no string work.
    ZipfVocabulary(std::uint32_t seed, int size) {
        // The lower bound keeps room for every kEnglish entry; CorpusZipfWord checks ranks against
        // this clamped size, not the requested one.
        size = std::clamp(size, 1000, 1000000);
        std::vector<QString> words(static_cast<std::size_t>(size));
        std::unordered_set<QString> used;
        // The common words take ranks 1 upward in list order and enter used, so no pool word can
        // repeat one.
        for (std::size_t i = 0; i < kEnglish.size(); ++i) {
            words[i] = QString::fromLatin1(kEnglish[i]);
            used.insert(words[i]);
        }
        for (const RankedWord& foreign : kForeign) {
            if (foreign.rank <= size) {
                words[std::size_t(foreign.rank - 1)] = QString::fromUtf16(foreign.word);
                used.insert(words[std::size_t(foreign.rank - 1)]);
            }
        }
        // A generator of its own, from a seed other than the corpus generator's, so building the
        // vocabulary takes no draws from the corpus generator.
        std::mt19937 random(seed ^ 0x9e3779b9u);
        for (int rank = 1; rank <= size; ++rank) {
            QString& word = words[std::size_t(rank - 1)];
            // Only ranks left empty get a pool word; a candidate already in used is dropped and
            // drawn again, so all ranks hold distinct words.
            while (word.isEmpty()) {
                QString candidate = poolWord(random, rank);
                if (used.insert(candidate).second)
                    word = candidate;
            }
        }
        m_plainLength.reserve(words.size());
        m_rtf.reserve(words.size());
        m_rtfCapital.reserve(words.size());
        m_cumulative.reserve(words.size());
        // total is the harmonic number of size; for 60,000 words it is about 11.58, so "the" at
        // rank 1 takes about 1/11.58 of all draws, some 8.6 percent.
        double total = 0;
        for (int rank = 1; rank <= size; ++rank)
            total += 1.0 / rank;
        double sum = 0;
        for (int rank = 1; rank <= size; ++rank) {
            const QString& word = words[std::size_t(rank - 1)];
            m_plain.push_back(word);
            m_plainLength.push_back(int(word.size()));
            m_rtf.push_back(rtfWord(word));
            // The form used at sentence starts: the first letter is upper-cased before conversion,
            // so über becomes \'dcber.
            m_rtfCapital.push_back(rtfWord(word.left(1).toUpper() + word.mid(1)));
            sum += 1.0 / rank;
            // The cumulative share up to this rank, scaled to 2^32 and capped at 2^32 - 1 so the
            // conversion stays in range.
            m_cumulative.push_back(std::uint32_t(std::min(4294967295.0, sum / total * 4294967296.0)));
        }
        // Forcing the last entry to the maximum means every draw but 0xFFFFFFFF finds an entry
        // above it, even if rounding left the sum short.
        m_cumulative.back() = 0xFFFFFFFFu;
    }

    // A rank below size(), the most frequent 0.
    int draw(std::mt19937& random) const {
        const std::uint32_t x = std::uint32_t(random());
        // upper_bound gives the first entry above x, and its index is the drawn rank: with 1,000
        // words index 0 covers x below about 2^32 / 7.49, some 13 percent.
        const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), x);
        // A draw of exactly 0xFFFFFFFF finds no entry above it and returns end; min maps it to the
        // last rank.
        return std::min(int(it - m_cumulative.begin()), int(m_cumulative.size()) - 1);
    }
    int size() const { return int(m_plain.size()); }
    const QString& plain(int index) const { return m_plain[std::size_t(index)]; }
    int plainLength(int index) const { return m_plainLength[std::size_t(index)]; }
    const QString& rtf(int index, bool capital) const {
        return capital ? m_rtfCapital[std::size_t(index)] : m_rtf[std::size_t(index)];
    }

private:
    // One word of the long tail: one or two syllables among the first 3,000
    // ranks, two or three beyond; some are names, some accented, Cyrillic or
    // Greek, a few carry an apostrophe.
    static QString poolWord(std::mt19937& random, int rank) {
        // Ranks below 3,000 get one or two syllables, later ranks two or three, so frequent words
        // come out shorter.
        const int syllables = (rank < 3000 ? 1 : 2) + below(random, 2);
        // kind sets the shape per thousand: below 15 Cyrillic, 15 to 17 Greek, 18 to 47 one
        // accented vowel, 48 to 52 a d' or l' prefix, 53 to 57 an 's ending, 900 and up a capital,
        // the rest plain.
        const int kind = below(random, 1000);
        QString word;
        if (kind < 15) {
            for (int i = 0; i < syllables; ++i)
                word += QString::fromUtf16(pick(random, kCyrillicOnsets)) +
                        QString::fromUtf16(pick(random, kCyrillicVowels)) +
                        QString::fromUtf16(pick(random, kCyrillicCodas));
            return word;
        }
        if (kind < 18) {
            // Greek words join one piece more than the syllable count from the two- and
            // three-letter pieces.
            for (int i = 0; i < syllables + 1; ++i)
                word += QString::fromUtf16(pick(random, kGreekSyllables));
            return word;
        }
        // The index of the syllable that gets an accented vowel; -1 matches no syllable, so the
        // other kinds get plain vowels only.
        const int accented = kind < 48 ? below(random, syllables) : -1;
        for (int i = 0; i < syllables; ++i) {
            word += QString::fromLatin1(pick(random, kOnsets));
            word += i == accented ? QString::fromUtf16(pick(random, kAccentedVowels))
                                  : QString::fromLatin1(pick(random, kVowels));
            word += QString::fromLatin1(pick(random, kCodas));
        }
        // The branches exclude each other: an accented word never gets a prefix, a suffix or a
        // capital.
        if (kind >= 48 && kind < 53)
            word = (kind < 50 ? QStringLiteral("d'") : QStringLiteral("l'")) + word;
        else if (kind >= 53 && kind < 58)
            word += QStringLiteral("'s");
        else if (kind >= 900)
            word[0] = word[0].toUpper(); // a name
        return word;
    }

    // Indexed by rank minus one, like the vectors below, which all hold size entries.
    std::vector<QString> m_plain;
    std::vector<int> m_plainLength;
    std::vector<QString> m_rtf;
    std::vector<QString> m_rtfCapital;
    std::vector<std::uint32_t> m_cumulative; // the distribution function in units of 2^-32
};

// Shared by every Zipf text: font 0 and 2 Arial, font 2 with charset 204 for Cyrillic, colour 1
// red for red bold runs and colour 2 dark blue for addresses.
const QString kRtfHeader =
    QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
                   "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times "
                   "New Roman;}{\\f2\\fswiss\\fcharset204 Arial;}}\r\n"
                   "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
                   "\\viewkind4\\uc1\\pard\\f0\\fs20 ");

// How much plain text a Zipf text holds: mostly 0.2 to 3.8 KB, one in forty 10 to 30 KB; 2.5 KB on
// average.
int zipfPlainLength(std::mt19937& random) {
    // One draw in forty gives a long text of 10,000 to 30,000 characters.
    if (below(random, 40) == 0)
        return 10000 + below(random, 20001);
    // Two uniform draws of 0 to 1,800 add up to a triangle from 200 to 3,800 peaking at 2,000;
    // with the long branch the mean is 39/40 × 2,000 + 1/40 × 20,000 = 2,450.
    return 200 + below(random, 1801) + below(random, 1801);
}

// One text of sentences of Zipf words, some bold, some bold and red, some
// web addresses in blue, in paragraphs of a few sentences.
QString zipfRtf(std::mt19937& random, const ZipfVocabulary& vocabulary, int plainLength, qint64& plainChars) {
    QString rtf = kRtfHeader;
    // Reserves the plain length plus a quarter for control words and the header; a longer text
    // just grows the string.
    rtf.reserve(plainLength + plainLength / 4 + 512);
    int plain = 0;
    // Sentences left in the current paragraph, two to seven.
    int sentencesLeft = 2 + below(random, 6);
    // Checked only after whole sentences, so a text overshoots plainLength by up to one sentence.
    while (plain < plainLength) {
        const int words = 4 + below(random, 22);
        for (int i = 0; i < words; ++i) {
            const int roll = below(random, 200);
            if (roll == 0 && i > 0) {
                const char* host = word(random);
                rtf += QStringLiteral("\\cf2 http://www.") + QLatin1String(host) +
                       QStringLiteral(".example/\\cf0 ");
                plain += 20 + int(std::strlen(host));
            } else {
                const int index = vocabulary.draw(random);
                // The first word of a sentence takes the capitalized form.
                const QString& w = vocabulary.rtf(index, i == 0);
                // roll 0 to 6 gives a bold word (0 only at a sentence start), 7 to 10 a red bold
                // word, the rest plain: about 3.5 and 2 percent.
                if (roll < 7)
                    rtf += QStringLiteral("\\b ") + w + QStringLiteral("\\b0 ");
                else if (roll < 11)
                    rtf += QStringLiteral("\\cf1\\b ") + w + QStringLiteral("\\cf0\\b0 ");
                else
                    rtf += w;
                // Counts the word's plain characters, not its RTF, so escapes and font switches
                // add nothing to plain.
                plain += vocabulary.plainLength(index);
            }
            // A full stop after the last word, otherwise a comma in one case of twelve, or a
            // space.
            if (i + 1 == words) {
                rtf += QStringLiteral(". ");
                plain += 2;
            } else if (below(random, 12) == 0) {
                rtf += QStringLiteral(", ");
                plain += 2;
            } else {
                rtf += u' ';
                plain += 1;
            }
        }
        // A paragraph end counts as one plain character.
        if (--sentencesLeft == 0) {
            rtf += QStringLiteral("\\par\r\n");
            plain += 1;
            sentencesLeft = 2 + below(random, 6);
        }
    }
    rtf += QStringLiteral("\\par\r\n}\r\n");
    // Adds to the caller's total, which WriteCorpus reports as plainChars.
    plainChars += plain;
    return rtf;
}

QString zipfTitle(std::mt19937& random, const ZipfVocabulary& vocabulary, int maxLength, int serial) {
    QString text;
    const int words = 2 + below(random, 3);
    for (int i = 0; i < words; ++i) {
        // Titles use only ranks 101 to 5,100, skipping the commonest words; min keeps the index
        // inside a smaller vocabulary.
        const QString& w = vocabulary.plain(std::min(vocabulary.size() - 1, 100 + below(random, 5000)));
        text += (i ? QStringLiteral(" ") : QString()) + w.left(1).toUpper() + w.mid(1);
    }
    // Trimmed as in title: the serial survives and the front is cut.
    text += QStringLiteral(" %1").arg(serial);
    return text.right(maxLength).trimmed();
}

} // namespace

QString CorpusRtf(std::mt19937& random, int approxBytes) {
    QString rtf =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
                       "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
                       "{\\f2\\fswiss\\fcharset204 Arial;}}\r\n"
                       "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
                       "\\viewkind4\\uc1\\pard\\f0\\fs20 ");
    rtf.reserve(approxBytes + 256);
    int column = 0;
    // Measured in UTF-16 units of the whole string, header included, and checked only between
    // runs, so the text ends a little past approxBytes plus the closing group.
    while (rtf.size() < approxBytes) {
        // Runs per 100 rolls: 6 red bold pairs, 3 bold words, 2 accented words, 1 Cyrillic, 1
        // other script, 1 address and 86 plain words.
        const int roll = below(random, 100);
        if (roll < 6) {
            rtf += QStringLiteral("\\cf1\\b ") + QString::fromLatin1(word(random)) + u' ' +
                   QString::fromLatin1(word(random)) + QStringLiteral("\\cf0\\b0  ");
        } else if (roll < 9) {
            rtf += QStringLiteral("\\b ") + QString::fromLatin1(word(random)) + QStringLiteral("\\b0  ");
        } else if (roll < 11) {
            rtf += QString::fromLatin1(kAccented[std::size_t(below(random, int(kAccented.size())))]) + u' ';
        } else if (roll < 12) {
            rtf += QStringLiteral("\\f2 ") +
                   QString::fromLatin1(kCyrillic[std::size_t(below(random, int(kCyrillic.size())))]) +
                   QStringLiteral("\\f0  ");
        } else if (roll < 13) {
            rtf += QString::fromLatin1(kUnicode[std::size_t(below(random, int(kUnicode.size())))]) + u' ';
        } else if (roll < 14) {
            rtf += QStringLiteral("\\cf2 http://www.") + QString::fromLatin1(word(random)) +
                   QStringLiteral(".example/\\cf0  ");
        } else {
            rtf += QString::fromLatin1(word(random)) + u' ';
        }
        // A paragraph mark after every 61 runs, as column reaches 61 before the test passes.
        if (++column > 60) { // paragraphs of some sixty runs
            rtf += QStringLiteral("\\par\r\n");
            column = 0;
        }
    }
    rtf += QStringLiteral("\\par\r\n}\r\n");
    return rtf;
}

CorpusFigures WriteCorpus(const QString& path, const CorpusOptions& options) {
    // Keys come from newkey's range of about a million; leave room to draw.
    if (options.sources < 0 || options.notes < 0 || options.sources > 900000 || options.notes > 900000)
        throw DbError(QStringLiteral("A corpus holds 0 to 900,000 sources and as many notes."));

    // The schema and initial categories come from CreateResearchDatabase; the code below only
    // inserts into WebSites and Notes.
    CreateResearchDatabase(path, kInitialCategoryNames);
    Database database(path);
    // A negative cache_size is in KiB in SQLite, giving this connection a 64 MiB page cache for
    // the bulk insert.
    database.Execute(QStringLiteral("PRAGMA cache_size = -65536"));
    std::mt19937 random(options.seed);
    CorpusFigures figures;
    // Built from its own generator, so choosing Zipf takes no draws from random for the
    // vocabulary.
    std::optional<ZipfVocabulary> zipf;
    if (options.vocabulary == CorpusVocabulary::Zipf)
        zipf.emplace(options.seed, options.vocabularySize);

    // Every insert runs in this one transaction and is kept only once Commit runs.
    Transaction transaction(database);
    // Holds the source keys; it is cleared before the notes, so a note key can equal a source key
    // but never another note key.
    std::unordered_set<QString> used;
    std::vector<QString> siteKeys;
    std::vector<QString> siteCategories;
    siteKeys.reserve(std::size_t(options.sources));
    siteCategories.reserve(std::size_t(options.sources));
    const QString insertSite = QStringLiteral("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, "
                                              "WebSiteURL, WebSiteInfo) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < options.sources; ++i) {
        const QString key = uniqueKey(random, used);
        // Categories are uniform over 0 to 8, stored as text.
        const QString category = QString::number(below(random, 9));
        // Per source the draws go key, category, text length, text, then title and address words;
        // small texts aim at 2,000 to 4,999 units.
        const QString info = zipf ? zipfRtf(random, *zipf, zipfPlainLength(random), figures.plainChars)
                                  : CorpusRtf(random, 2000 + below(random, 3000));
        figures.rtfBytes += info.size();
        database.Execute(insertSite,
                         {key, category, zipf ? zipfTitle(random, *zipf, 35, i) : title(random, 35, i),
                          QStringLiteral("http://www.%1-%2.example/%3.html")
                              .arg(QString::fromLatin1(word(random)), QString::fromLatin1(word(random)))
                              .arg(i),
                          info});
        // Kept by index, so a note can copy its source's key and category.
        siteKeys.push_back(key);
        siteCategories.push_back(category);
    }

    used.clear();
    const QString insertNote = QStringLiteral("INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, "
                                              "NoteTitle, NoteInfo) VALUES (?, ?, ?, ?, ?)");
    // With zero sources no notes are written; small note texts aim at 300 to 1,499 units.
    for (int i = 0; i < options.notes && options.sources > 0; ++i) {
        // Each note picks its source uniformly, so sources hold notes divided by sources notes on
        // average and some hold none.
        const std::size_t site = std::size_t(below(random, options.sources));
        const QString info = zipf ? zipfRtf(random, *zipf, zipfPlainLength(random), figures.plainChars)
                                  : CorpusRtf(random, 300 + below(random, 1200));
        figures.rtfBytes += info.size();
        database.Execute(insertNote, {uniqueKey(random, used), siteKeys[site], siteCategories[site],
                                      zipf ? zipfTitle(random, *zipf, 30, i) : title(random, 30, i), info});
    }
    transaction.Commit();
    database.Close();
    return figures;
}

// Builds the whole vocabulary for one lookup; rank 1 is the commonest word and ranks outside 1 to
// the clamped size give an empty string.
QString CorpusZipfWord(const CorpusOptions& options, int rank) {
    const ZipfVocabulary vocabulary(options.seed, options.vocabularySize);
    return rank >= 1 && rank <= vocabulary.size() ? vocabulary.plain(rank - 1) : QString();
}

// Names must match exactly, case included; anything else gives nullopt.
std::optional<CorpusVocabulary> ParseCorpusVocabulary(const QString& name) {
    if (name == QLatin1String("zipf"))
        return CorpusVocabulary::Zipf;
    if (name == QLatin1String("small"))
        return CorpusVocabulary::Small;
    return std::nullopt;
}
