// The link check's results in their table (store/LinkChecks), and the results held until the
// file takes them.

#include "linkcheck/LinkCheck.h"

#include "store/Database.h"
#include "store/LinkChecks.h"

namespace linkcheck {

namespace {
// Every stored field comes from the result, and the message is computed now and stored with it;
// the hops and the unfinished flag have no place in the row.
linkchecks::Row rowOf(const Result& result) {
    return {result.key,      result.checkedAt, result.url,      outcomeName(result.outcome),
            result.status,   result.error,     result.finalUrl, result.movedTo,
            result.attempts, result.message()};
}

// The reverse of rowOf for the fields the row keeps: the outcome comes back from its stored name,
// while the hops stay empty and unfinished stays false, so a stored result never counts as
// unfinished.
Result resultOf(const linkchecks::Row& row) {
    Result result;
    result.key = row.key;
    result.checkedAt = row.checkedAt;
    result.url = row.url;
    result.outcome = outcomeFromName(row.outcome);
    result.status = row.status;
    result.error = row.error;
    result.finalUrl = row.finalUrl;
    result.movedTo = row.movedTo;
    result.attempts = row.attempts;
    return result;
}
} // namespace

void EnsureTable(Database& database) {
    linkchecks::EnsureTable(database);
}

// Unfinished results are dropped here as well as in ResultsToKeep::add, so a caller with a plain
// list gets the same rule.
void Store(Database& database, const QList<Result>& results) {
    QList<linkchecks::Row> rows;
    rows.reserve(results.size());
    for (const Result& result : results) {
        // Nothing was learned of it: the result stored before stays.
        if (!result.unfinished)
            rows.append(rowOf(result));
    }
    linkchecks::Store(database, rows);
}

void Forget(Database& database, const QString& key) {
    linkchecks::Forget(database, key);
}

QHash<QString, Result> StoredResults(Database& database) {
    const QHash<QString, linkchecks::Row> rows = linkchecks::StoredRows(database);
    QHash<QString, Result> results;
    results.reserve(rows.size());
    for (const linkchecks::Row& row : rows)
        results.insert(row.key, resultOf(row));
    return results;
}

QList<Target> SourcesToCheck(Database& database, const QString& category, std::optional<int> olderThanDays) {
    return linkchecks::SourcesToCheck(database, category, olderThanDays);
}

// m_indexOf keeps one slot per key: adding A, B, then A again leaves two results, with the second
// A in the first A's slot.
void ResultsToKeep::add(const Result& result) {
    if (result.unfinished)
        return;
    // A later check of a source replaces the earlier one, as it does in the table.
    const auto found = m_indexOf.constFind(result.key);
    if (found != m_indexOf.constEnd()) {
        m_results[*found] = result;
        return;
    }
    m_indexOf.insert(result.key, m_results.size());
    m_results.append(result);
}

// On a DbError every held result stays for the next call and m_error says why; only a full write
// empties the list, its index and the error.
bool ResultsToKeep::keep(Database& database, int waitMs) {
    if (m_results.isEmpty())
        return true;
    try {
        const BusyWait wait(database, waitMs);
        Store(database, m_results);
    } catch (const DbError& error) {
        m_error = error.description();
        return false;
    }
    m_results.clear();
    m_indexOf.clear();
    m_error.clear();
    return true;
}

} // namespace linkcheck
