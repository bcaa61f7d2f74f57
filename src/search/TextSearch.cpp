#include "search/Search.h"

#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"
#include "shell/BusyCursor.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"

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
    // same place, so the pieces of the folded search text rule rows out. Without case and
    // without whole words, holding the folded search text is exactly what Find asks.
    SearchIndex::Query query;
    query.folded = rtf::foldCase(text);
    query.foldedDecides = !(options & (rtf::FindMatchCase | rtf::FindWholeWord));
    query.stored = [&](const QString& stored) {
        return rtf::find(rtf::plainText(stored), text, 0, options) != -1;
    };
    query.working = working;
    return SearchIndex::WriteHits(database, source, query);
}

} // namespace

SearchIndex::DerivedText DeriveSearchText(const QString& storedText) {
    return {rtf::foldCase(rtf::plainText(storedText))};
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
        hits.rows += int(scan(database, SearchIndex::Source::WebSites, text, options, report.working));
        tell(report, QStringLiteral("** Searching Notes"));
        if (db.OpenAllNotes())
            hits.rows += int(scan(database, SearchIndex::Source::Notes, text, options, report.working));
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
