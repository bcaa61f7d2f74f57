#include "search/Search.h"

#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"
#include "window/BusyCursor.h"

#include <algorithm>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Find never matches a text that is empty or holds a paragraph end, so no row can.
bool canMatch(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c == u'\n' || c.unicode() == 0x2029 || c.unicode() == 0x2028)
            return false;
    }
    return true;
}

void tell(const SearchReport& report, const QString& text) {
    if (report.status)
        report.status(text);
}

// The code point of UTF-8 text starting at a place (0 at the end or where no UTF-8 starts).
char32_t utf8At(const char* data, std::size_t size, std::size_t at) {
    if (at >= size)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const unsigned char c = s[at];
    if (c < 0x80)
        return c;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > size)
        return 0;
    char32_t cp = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
    for (std::size_t k = 1; k < length; ++k) {
        if ((s[at + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[at + k] & 0x3F);
    }
    return cp;
}

// The code point of UTF-8 text just before a place (0 at the start).
char32_t utf8Before(const char* data, std::size_t size, std::size_t at) {
    if (at == 0)
        return 0;
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(data[start]) & 0xC0) == 0x80)
        --start;
    return utf8At(data, size, start);
}

bool isWordChar(char32_t c) {
    return c != 0 && QChar::isLetterOrNumber(c);
}

// Whether text (UTF-8) holds needle (UTF-8), as a whole word if asked.
bool holds(const char* text, std::size_t size, const QByteArray& needle, bool wholeWord) {
    const auto m = std::size_t(needle.size());
    std::size_t from = 0;
    while (from + m <= size) {
        const void* found = memmem(text + from, size - from, needle.constData(), m);
        if (!found)
            return false;
        const auto at = std::size_t(static_cast<const char*>(found) - text);
        if (!wholeWord ||
            (!isWordChar(utf8Before(text, size, at)) && !isWordChar(utf8At(text, size, at + m))))
            return true;
        from = at + 1;
    }
    return false;
}

// The code point of UTF-8 text at a place and its length in bytes; a byte that starts no UTF-8
// is one byte long and no character.
char32_t decodeUtf8(const char* data, std::size_t size, std::size_t at, std::size_t* length) {
    const auto lead = static_cast<unsigned char>(data[at]);
    *length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    const char32_t cp = utf8At(data, size, at);
    if (cp == 0 && lead != 0) {
        *length = 1;
        return char32_t(-1);
    }
    return cp;
}

// A code point as the folded texts hold it: case-folded, unless folding would take it into or
// out of the planes beyond the first (folding keeps every character's UTF-16 length).
char32_t foldedPoint(char32_t cp) {
    const char32_t folded = QChar::toCaseFolded(cp);
    return QChar::requiresSurrogates(cp) == QChar::requiresSurrogates(folded) ? folded : cp;
}

// Every character that folding changes, by what it folds to: made once, read only after.
const std::multimap<char32_t, char32_t>& foldedFrom() {
    static const std::multimap<char32_t, char32_t> table = [] {
        std::multimap<char32_t, char32_t> made;
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (!QChar::isSurrogate(cp) && foldedPoint(cp) != cp)
                made.emplace(foldedPoint(cp), cp);
        }
        return made;
    }();
    return table;
}

// How seldom a character stands in a text, roughly: a match is looked for from the place of the
// search text's rarest character.
int rarity(char32_t cp) {
    if (cp >= 0x80)
        return 100;
    // Blank and letters by how often they stand in English, the most frequent first.
    constexpr std::string_view kByFrequency = " etaoinshrdlcumwfgypbvkjxqz";
    const std::size_t rank = kByFrequency.find(char(cp));
    return rank == std::string_view::npos ? 20 : int(rank);
}

// A search text without match case: its code points as the folded texts hold them, the one
// looked for first (the rarest), and every character that folds to that one (in UTF-8).
struct FoldedNeedle {
    std::vector<char32_t> points;
    std::size_t anchor = 0;
    std::vector<std::string> anchors;
};

FoldedNeedle foldedNeedle(const QString& folded) {
    FoldedNeedle needle;
    for (const char32_t cp : folded.toUcs4())
        needle.points.push_back(cp);
    if (needle.points.empty())
        return needle;
    for (std::size_t i = 1; i < needle.points.size(); ++i) {
        if (rarity(needle.points[i]) > rarity(needle.points[needle.anchor]))
            needle.anchor = i;
    }
    const char32_t anchor = needle.points[needle.anchor];
    const auto utf8 = [](char32_t cp) { return QString::fromUcs4(&cp, 1).toUtf8().toStdString(); };
    if (foldedPoint(anchor) == anchor)
        needle.anchors.push_back(utf8(anchor));
    const auto [from, to] = foldedFrom().equal_range(anchor);
    for (auto it = from; it != to; ++it)
        needle.anchors.push_back(utf8(it->second));
    return needle;
}

// Whether text (UTF-8) holds the search text with any case, as a whole word if asked: what the
// folded text would hold, found in the text as it is, character by character from each place
// where a character folding to the first one stands.
bool holdsFolded(const char* text, std::size_t size, const FoldedNeedle& needle, bool wholeWord) {
    if (needle.points.empty())
        return false;
    // By its last byte: the lead bytes of characters outside ASCII are shared by whole blocks of
    // them (every accented Latin letter starts with one of two).
    const auto find = [&](const std::string& start, std::size_t from) {
        const std::size_t back = start.size() - 1;
        from += back;
        while (from < size) {
            const void* found = std::memchr(text + from, start.back(), size - from);
            if (!found)
                return size;
            const auto at = std::size_t(static_cast<const char*>(found) - text) - back;
            if (std::memcmp(text + at, start.data(), back) == 0)
                return at;
            from = at + back + 1;
        }
        return size;
    };
    // The next place of each character folding to the anchor, each looked for once.
    std::vector<std::size_t> next(needle.anchors.size());
    for (std::size_t k = 0; k < next.size(); ++k)
        next[k] = find(needle.anchors[k], 0);
    while (true) {
        const auto earliest = std::size_t(std::min_element(next.begin(), next.end()) - next.begin());
        const std::size_t found = earliest < next.size() ? next[earliest] : size;
        if (found >= size)
            return false;
        next[earliest] = find(needle.anchors[earliest], found + 1);
        // The match would start as many characters before as the anchor stands in the search text.
        std::size_t at = found;
        bool room = true;
        for (std::size_t back = 0; back < needle.anchor && room; ++back) {
            room = at > 0;
            if (room) {
                --at;
                while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                    --at;
            }
        }
        if (!room)
            continue;
        std::size_t end = at;
        bool match = true;
        for (const char32_t want : needle.points) {
            if (end >= size) {
                match = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(text[end]);
            if (byte < 0x80) {
                // ASCII folds to lower case, and nothing else.
                match = char32_t(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte) == want;
                ++end;
            } else {
                std::size_t length = 0;
                match = foldedPoint(decodeUtf8(text, size, end, &length)) == want;
                end += length;
            }
            if (!match)
                break;
        }
        if (match &&
            (!wholeWord || (!isWordChar(utf8Before(text, size, at)) && !isWordChar(utf8At(text, size, end)))))
            return true;
    }
}

// The rows of source's table that Find, with the options, finds text in.
std::vector<long long> scan(Database& database, SearchIndex::Source source, const QString& text, int options,
                            const std::function<void(int, int)>& working) {
    if (!canMatch(text))
        return {};
    SearchIndex::Query query;
    query.text = text;
    query.folded = rtf::foldCase(text);
    query.matchCase = options & rtf::FindMatchCase;
    query.wholeWord = options & rtf::FindWholeWord;
    // A search text with unpaired surrogates can match half of a pair: only Find itself tells.
    const bool valid = text.isValidUtf16();
    const QByteArray needle = query.matchCase ? text.toUtf8() : QByteArray();
    const FoldedNeedle folded = query.matchCase || !valid ? FoldedNeedle() : foldedNeedle(query.folded);
    query.plain = [&](const char* plain, std::size_t size, bool foldKeepsWords) {
        // Without case, word ends are placed on the text as it is, as they would be on its folded
        // form only when folding keeps every word as it is; otherwise Find decides.
        if (!valid || (!query.matchCase && query.wholeWord && !foldKeepsWords))
            return rtf::find(QString::fromUtf8(plain, qsizetype(size)), text, 0, options) != -1;
        if (query.matchCase)
            return holds(plain, size, needle, query.wholeWord);
        return holdsFolded(plain, size, folded, query.wholeWord);
    };
    query.stored = [&](const QString& stored) {
        return rtf::find(rtf::plainText(stored), text, 0, options) != -1;
    };
    query.working = working;
    return SearchIndex::FindHits(database, source, query);
}
// Answers true when the search's own tables were damaged and have been made anew; false when
// the damage is elsewhere (the texts themselves), or the file could not be written.
bool RebuildDamagedSearchTables(Database& database) {
    try {
        for (const QString& table : {QStringLiteral("WebSites"), QStringLiteral("Notes")}) {
            const QList<QStringList> result =
                database.Rows(QStringLiteral("PRAGMA quick_check(%1)").arg(table));
            if (result.size() != 1 || result.value(0).value(0) != QStringLiteral("ok"))
                return false;
        }
        // A damaged page elsewhere may stop the whole check itself.
        bool whole = false;
        try {
            const QList<QStringList> result = database.Rows(QStringLiteral("PRAGMA quick_check"));
            whole = result.size() == 1 && result.value(0).value(0) == QStringLiteral("ok");
        } catch (const DbError&) {
        }
        if (whole)
            return false; // nothing is damaged: the failure was something else
        {
            Transaction transaction(database);
            SearchIndex::Rebuild(database, true);
            transaction.Commit();
        }
        // The damaged pages are no longer part of any table: copying the file without them
        // leaves it whole again. Should that fail, compacting the catalog does the same later.
        try {
            database.Execute(QStringLiteral("VACUUM"));
        } catch (const DbError&) {
        }
        return true;
    } catch (const DbError&) {
        return false;
    }
}

} // namespace

void GiveBackFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void GiveBackLargeBlocksAtOnce() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, int(SearchIndex::kKeptBufferBytes));
#endif
}

SearchIndex::DerivedText DeriveSearchText(const QString& storedText) {
    rtf::SearchableText text = rtf::searchableText(storedText);
    return {std::move(text.plain), std::move(text.folded), text.foldKeepsWords};
}

SearchHits SearchAllTexts(ResearchDatabase& db, Prompts& prompts, const QString& text, int options,
                          const SearchReport& report) {
    SearchHits hits;
    tell(report, QString());
    if (!db.HasAny(ResearchDatabase::Table::WebSites)) {
        hits.stopped = true;
        return hits;
    }
    std::optional<BusyCursor> busy(std::in_place);
    tell(report, QStringLiteral("** Preparing for Search"));
    // Hits found by an earlier search and not yet written are replaced by this search's.
    db.SetPendingSearchHits(nullptr);
    // Its failure is shown, and the table is emptied below all the same.
    db.HasAny(ResearchDatabase::Table::SearchNotes);

    // A step of merging under way is waited for (the transaction below would wait for its lock)
    // and told of, so that its commit is known for the program's own.
    db.EndMergingSearchIndex();
    Database& database = *db.database();
    std::unique_ptr<SearchIndex::Hits> found;
    const auto search = [&] {
        // One transaction: the derived texts read are the ones just brought up to date, and the
        // hits replace the last search's all at once or not at all.
        Transaction transaction(database);
        if (!SearchIndex::IsInstalled(database))
            SearchIndex::Install(database);
        SearchIndex::Repair(database);
        SearchIndex::Refresh(database, DeriveSearchText, report.progress);
        tell(report, QStringLiteral("** Searching Sources"));
        std::vector<long long> sites =
            scan(database, SearchIndex::Source::WebSites, text, options, report.progress);
        tell(report, QStringLiteral("** Searching Notes"));
        std::vector<long long> notes;
        if (db.HasAny(ResearchDatabase::Table::Notes))
            notes = scan(database, SearchIndex::Source::Notes, text, options, report.progress);
        found = std::make_unique<SearchIndex::Hits>(database, std::move(sites), std::move(notes));
        if (found->size() >= std::size_t(SearchIndex::kManyHits) || SearchIndex::HoldsManyHits(database)) {
            // Many hit rows take longer to write (or the last search's to take away) than to
            // find: they are written once the results are shown (or before anything reads them),
            // in a transaction of their own.
            hits.rows = int(found->Count(hits.categories));
        } else {
            hits.rows = int(found->Write(database));
            found.reset();
            for (const QStringList& row :
                 database.Rows(QStringLiteral("SELECT DISTINCT Category FROM SearchNotes"))) {
                const QString category = row.value(0);
                if (category.size() == 1 && category[0] >= u'0' && category[0] <= u'8')
                    hits.categories[std::size_t(category[0].unicode() - u'0')] = true;
            }
        }
        transaction.Commit();
    };
    try {
        try {
            search();
        } catch (const DbError&) {
            // What search keeps is made from the texts and can always be made again: when it is
            // damaged and the texts are not, it is dropped and built anew, and the search runs
            // once more. Damaged texts are reported as they are.
            hits = SearchHits{};
            found.reset();
            if (!RebuildDamagedSearchTables(database))
                throw;
            tell(report, QStringLiteral("** Preparing for Search"));
            search();
        }
    } catch (const DbError& error) {
        busy.reset();
        tell(report, QString());
        prompts.Information(error.description() + dbtext::kSearchNotCompleted, kAppTitle);
        return SearchHits{true, 0, {}};
    }
    db.SetPendingSearchHits(std::move(found));
    GiveBackFreeMemory();
    busy.reset();
    tell(report, QString());
    return hits;
}
