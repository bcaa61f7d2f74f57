#include "search/Search.h"

#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"
#include "shell/BusyCursor.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"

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

void tell(const SearchReport& report, const QString& text) {
    if (report.status)
        report.status(text);
}

// Writes a hit row for every row of source's table that Find, with the options, finds text in.
void scan(Database& database, SearchIndex::Source source, const QString& text, int options,
          SearchHits& hits) {
    if (!canMatch(text))
        return;
    // The folded text narrows the rows down: whatever Find matches, with or without case, its
    // folded form is in the folded text at the same place. A text with unpaired surrogates has
    // no UTF-8 form to look for, so then every row is confirmed.
    const QString needle = text.isValidUtf16() ? rtf::foldCase(text) : QString();
    const bool notes = source == SearchIndex::Source::Notes;
    const QString insert =
        QStringLiteral("INSERT INTO SearchNotes (NoteKeyValue, NodeKeyValue, Category) VALUES (?, ?, ?)");
    SearchIndex::Candidates(database, source, needle, [&](const SearchIndex::Candidate& row) {
        if (!notes && row.key == schema::kCategoriesKey)
            return;
        const QString plain = row.exact ? row.plain : rtf::plainText(row.storedText);
        if (rtf::find(plain, text, 0, options) == -1)
            return;
        database.Execute(insert, {notes ? row.key : QStringLiteral("WebSite"), row.siteKey, row.category});
        ++hits.rows;
        if (row.category.size() == 1 && row.category[0] >= u'0' && row.category[0] <= u'8')
            hits.categories[std::size_t(row.category[0].unicode() - u'0')] = true;
    });
}

} // namespace

SearchIndex::DerivedText DeriveSearchText(const QString& storedText) {
    SearchIndex::DerivedText derived;
    derived.plain = rtf::plainText(storedText);
    derived.folded = rtf::foldCase(derived.plain);
    return derived;
}

void UpdateSearchText(Database& database, SearchIndex::Source source, const QString& key,
                      const QString& storedText) {
    SearchIndex::Store(database, source, key, DeriveSearchText(storedText));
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
        Transaction transaction(database);
        if (!SearchIndex::IsInstalled(database))
            SearchIndex::Install(database);
        SearchIndex::Refresh(database, DeriveSearchText, report.preparing);
        database.Execute(QStringLiteral("DELETE FROM SearchNotes"));
        tell(report, QStringLiteral("** Searching Sources"));
        scan(database, SearchIndex::Source::WebSites, text, options, hits);
        tell(report, QStringLiteral("** Searching Notes"));
        if (db.OpenAllNotes())
            scan(database, SearchIndex::Source::Notes, text, options, hits);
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
