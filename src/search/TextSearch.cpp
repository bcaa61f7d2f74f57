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
#include <cstdint>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// Appends the case-folded form of UTF-8 text, folded code point by code point exactly as
// rtf::foldCase folds UTF-16 (so the two agree for every valid text). Bytes that are no UTF-8
// are kept as they are.
void foldUtf8(const char* data, std::size_t size, std::string& out) {
    out.clear();
    out.reserve(size + size / 4 + 8);
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    const auto append = [&out](char32_t c) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    };
    while (i < size) {
        // Eight ASCII bytes at a time: the common case by far.
        if (i + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                for (int k = 0; k < 8; ++k) {
                    const unsigned char c = s[i + std::size_t(k)];
                    out.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
                }
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        char32_t cp = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
        for (int k = 1; k < length; ++k) {
            if (i + std::size_t(k) >= size || (s[i + std::size_t(k)] & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            cp = (cp << 6) | (s[i + std::size_t(k)] & 0x3F);
        }
        if (length == 0) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(cp);
        append(QChar::requiresSurrogates(cp) == QChar::requiresSurrogates(folded) ? folded : cp);
        i += std::size_t(length);
    }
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

// The only characters outside ASCII that fold into it: the long s (to "s") and the Kelvin sign
// (to "k"), in UTF-8.
bool holdsCharFoldedToAscii(const char* text, std::size_t size) {
    const auto holds = [&](char lead, std::string_view rest) {
        for (const char* at = text;
             (at = static_cast<const char*>(std::memchr(at, lead, std::size_t(text + size - at)))); ++at) {
            if (std::size_t(text + size - at) > rest.size() && std::string_view(at + 1, rest.size()) == rest)
                return true;
        }
        return false;
    };
    return holds('\xC5', "\xBF") || holds('\xE2', "\x84\xAA");
}

// Whether text (UTF-8) holds needle (lower-case ASCII) with ASCII letters of either case, as a
// whole word if asked. Without the characters outside ASCII that fold into it, this is what
// folding the text first would find, without the copy.
bool holdsAsciiAnyCase(const char* text, std::size_t size, const QByteArray& needle, bool wholeWord) {
    const auto m = std::size_t(needle.size());
    if (m == 0 || m > size)
        return false;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const auto* n = reinterpret_cast<const unsigned char*>(needle.constData());
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const unsigned char first = n[0];
    const unsigned char upper = first >= 'a' && first <= 'z' ? first - 32 : first;
    const std::size_t last = size - m; // the last place a match can start
    // The next place of the first character in each case, each found once.
    const auto next = [&](unsigned char c, std::size_t from) {
        if (from > last)
            return size;
        const void* found = std::memchr(s + from, c, last - from + 1);
        return found ? std::size_t(static_cast<const unsigned char*>(found) - s) : size;
    };
    std::size_t atLower = next(first, 0);
    std::size_t atUpper = upper == first ? size : next(upper, 0);
    while (true) {
        const std::size_t at = std::min(atLower, atUpper);
        if (at == size)
            return false;
        std::size_t k = 1;
        while (k < m && lower(s[at + k]) == n[k])
            ++k;
        if (k == m && (!wholeWord ||
                       (!isWordChar(utf8Before(text, size, at)) && !isWordChar(utf8At(text, size, at + m)))))
            return true;
        if (at == atLower)
            atLower = next(first, at + 1);
        else
            atUpper = next(upper, at + 1);
    }
}

// Writes a hit row for every row of source's table that Find, with the options, finds text in.
long long scan(Database& database, SearchIndex::Source source, const QString& text, int options,
               const std::function<void(int, int)>& working) {
    if (!canMatch(text))
        return 0;
    SearchIndex::Query query;
    query.text = text;
    query.folded = rtf::foldCase(text);
    query.matchCase = options & rtf::FindMatchCase;
    query.wholeWord = options & rtf::FindWholeWord;
    // A search text with unpaired surrogates can match half of a pair: only Find itself tells.
    const bool valid = text.isValidUtf16();
    const QByteArray needle = (query.matchCase ? text : query.folded).toUtf8();
    const bool asciiNeedle =
        std::all_of(needle.begin(), needle.end(), [](char c) { return (c & 0x80) == 0; });
    query.plain = [&](const char* plain, std::size_t size, bool foldKeepsWords) {
        // Without case, the folded text places word ends as the shown text does only when folding
        // keeps every word as it is; otherwise Find decides on the plain text.
        if (!valid || (!query.matchCase && query.wholeWord && !foldKeepsWords))
            return rtf::find(QString::fromUtf8(plain, qsizetype(size)), text, 0, options) != -1;
        if (query.matchCase)
            return holds(plain, size, needle, query.wholeWord);
        // What is found in the text as it is, is found in its folded form too; only a text
        // holding a character that folds into ASCII may hold more once folded.
        if (asciiNeedle) {
            if (holdsAsciiAnyCase(plain, size, needle, query.wholeWord))
                return true;
            if (!holdsCharFoldedToAscii(plain, size))
                return false;
        }
        thread_local std::string folded;
        foldUtf8(plain, size, folded);
        const bool hit = holds(folded.data(), folded.size(), needle, query.wholeWord);
        if (folded.capacity() > SearchIndex::kKeptBufferBytes)
            std::string().swap(folded);
        return hit;
    };
    query.stored = [&](const QString& stored) {
        return rtf::find(rtf::plainText(stored), text, 0, options) != -1;
    };
    query.working = working;
    return SearchIndex::WriteHits(database, source, query);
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
    if (!db.OpenAllSites()) {
        hits.stopped = true;
        return hits;
    }
    std::optional<BusyCursor> busy(std::in_place);
    tell(report, QStringLiteral("** Preparing for Search"));
    // Its failure is shown, and the table is emptied below all the same.
    db.OpenAllSearchNotes();

    Database& database = *db.database();
    const auto search = [&] {
        // One transaction: the hits replace the last search's all at once or not at all, and the
        // derived texts read are the ones just brought up to date.
        Transaction transaction(database);
        if (!SearchIndex::IsInstalled(database))
            SearchIndex::Install(database);
        SearchIndex::Repair(database);
        SearchIndex::Refresh(database, DeriveSearchText, report.progress);
        SearchIndex::ClearHits(database);
        tell(report, QStringLiteral("** Searching Sources"));
        hits.rows += int(scan(database, SearchIndex::Source::WebSites, text, options, report.progress));
        tell(report, QStringLiteral("** Searching Notes"));
        if (db.OpenAllNotes())
            hits.rows += int(scan(database, SearchIndex::Source::Notes, text, options, report.progress));
        for (const QStringList& row :
             database.Rows(QStringLiteral("SELECT DISTINCT Category FROM SearchNotes"))) {
            const QString category = row.value(0);
            if (category.size() == 1 && category[0] >= u'0' && category[0] <= u'8')
                hits.categories[std::size_t(category[0].unicode() - u'0')] = true;
        }
        SearchIndex::IndexHits(database);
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
            if (!RebuildDamagedSearchTables(database))
                throw;
            tell(report, QStringLiteral("** Preparing for Search"));
            search();
        }
    } catch (const DbError& error) {
        busy.reset();
        tell(report, QString());
        prompts.Information(error.description() + QStringLiteral(" ... The search could not be completed."),
                            kAppTitle);
        return SearchHits{true, 0, {}};
    }
    GiveBackFreeMemory();
    busy.reset();
    tell(report, QString());
    return hits;
}
