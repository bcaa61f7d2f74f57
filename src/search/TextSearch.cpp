#include "search/Search.h"

#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"
#include "window/BusyCursor.h"

#include <cstring>
#include <functional>
#include <optional>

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

// A search walks far more of the file than the lists ever do: it gets a larger page cache while
// it runs, given back afterwards.
class LargerPageCache {
public:
    explicit LargerPageCache(Database& database)
        : m_database(database),
          m_before(database.Rows(QStringLiteral("PRAGMA cache_size")).value(0).value(0).toLongLong()) {
        m_database.Execute(QStringLiteral("PRAGMA cache_size = -65536"));
    }
    ~LargerPageCache() {
        try {
            m_database.Execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_before));
        } catch (const DbError&) {
            // A closed database keeps no cache.
        }
    }
    LargerPageCache(const LargerPageCache&) = delete;
    LargerPageCache& operator=(const LargerPageCache&) = delete;

private:
    Database& m_database;
    long long m_before;
};

void tell(const SearchReport& report, const QString& text) {
    if (report.status)
        report.status(text);
}

// Writes a hit row for every row of source's table that Find, with the options, finds text in.
long long scan(Database& database, SearchIndex::Source source, const QString& text, int options,
               const std::function<void(int, int)>& working) {
    if (!canMatch(text))
        return 0;
    // Whatever Find matches, with or without case, its folded form is in the folded text at the
    // same place, so the folded text rules rows out. Without case it also rules them in: the
    // match itself is decided by folding, and the word ends are alike in both texts since rows
    // whose folding changes a word character are not kept exactly. A text with unpaired
    // surrogates has no UTF-8 form to look for, so then every row is asked of its stored text.
    const bool matchCase = options & rtf::FindMatchCase;
    const bool wholeWord = options & rtf::FindWholeWord;
    SearchIndex::Query query;
    // A search text with unpaired surrogates may match half of a pair whose folding changes the
    // other half: the folded pieces cannot narrow that down, so every row is asked.
    const QString foldedText = rtf::foldCase(text);
    query.folded = text.isValidUtf16() ? foldedText : QString();
    query.foldedDecides = !matchCase && !wholeWord;
    const QByteArray needle = query.folded.toUtf8();
    query.fromFolded = [&](const char* data, std::size_t size) {
        using V = SearchIndex::Verdict;
        if (needle.isEmpty())
            return V::AskStored;
        if (size < std::size_t(needle.size()) ||
            !memmem(data, size, needle.constData(), std::size_t(needle.size())))
            return V::No;
        if (matchCase)
            return V::AskStored;
        if (!wholeWord)
            return V::Yes;
        const QString folded = QString::fromUtf8(data, qsizetype(size));
        return rtf::find(folded, foldedText, 0, rtf::FindWholeWord | rtf::FindMatchCase) != -1 ? V::Yes
                                                                                               : V::No;
    };
    query.stored = [&](const QString& stored) {
        return rtf::find(rtf::plainText(stored), text, 0, options) != -1;
    };
    query.working = working;
    return SearchIndex::WriteHits(database, source, query);
}

} // namespace

SearchIndex::DerivedText DeriveSearchText(const QString& storedText) {
    const QString plain = rtf::plainText(storedText);
    SearchIndex::DerivedText derived;
    derived.folded = rtf::foldCase(plain);
    // Where folding changed a character, it must not change whether it is part of a word, or
    // the folded text would place word ends where the shown text has none.
    for (qsizetype i = 0; i < plain.size() && derived.exact; ++i) {
        if (plain[i] == derived.folded[i])
            continue;
        char32_t from = plain[i].unicode();
        char32_t to = derived.folded[i].unicode();
        if (plain[i].isHighSurrogate() && i + 1 < plain.size() && plain[i + 1].isLowSurrogate()) {
            from = QChar::surrogateToUcs4(plain[i], plain[i + 1]);
            to = QChar::surrogateToUcs4(derived.folded[i], derived.folded[i + 1]);
            ++i;
        }
        derived.exact = QChar::isLetterOrNumber(from) == QChar::isLetterOrNumber(to);
    }
    return derived;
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
    try {
        // One transaction: the hits replace the last search's all at once or not at all, and the
        // derived texts read are the ones just brought up to date.
        const LargerPageCache cache(database);
        Transaction transaction(database);
        if (!SearchIndex::IsInstalled(database))
            SearchIndex::Install(database);
        SearchIndex::Refresh(database, DeriveSearchText, report.progress);
        database.Execute(QStringLiteral("DELETE FROM SearchNotes"));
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
        transaction.Commit();
    } catch (const DbError& error) {
        busy.reset();
        tell(report, QString());
        prompts.Information(error.description() + QStringLiteral(" ... The search could not be completed."),
                            kAppTitle);
        return SearchHits{true, 0, {}};
    }
    busy.reset();
    tell(report, QString());
    return hits;
}
