#pragma once

// What text search needs of every stored text, kept beside the texts in the same file: for each
// source and each note, its text as the editor shows it, case-folded and compressed, and the set
// of its one-, two- and three-character pieces in a full-text index of SQLite's own (FTS5,
// contentless, so the pieces are indexed and not stored). A search text's pieces narrow the
// rows down to the few that may hold it; those are decided from their folded texts, and only
// where that cannot tell, from their stored texts.
//
// The store knows no RTF. Whoever derives the plain text (search/, through the RTF reader) hands
// it in through a Deriver. Rows written by anybody, this program or another tool, are marked
// stale by plain SQL triggers (they touch plain tables only, nothing that needs a function or a
// module only this program has), and stale rows are derived again before a search reads them,
// so the index never answers for a text other than the stored one.

#include "store/DbError.h"

#include <QString>

#include <cstddef>
#include <functional>

class Database;

class SearchIndex {
public:
    enum class Source { WebSites, Notes };

    struct DerivedText {
        QString folded; // the plain text case-folded, position for position
        // Clear when the folded text cannot decide a search without case on its own (the
        // folding changed whether some character counts as part of a word): such a row is
        // always confirmed from its stored text.
        bool exact = true;
    };
    using Deriver = std::function<DerivedText(const QString& storedText)>;
    // Called now and then while many rows are derived: done of total.
    using Progress = std::function<void(int done, int total)>;

    // The schema hook: the tables and triggers, made when missing. When the triggers were
    // missing (an older file, or a tool that dropped them), writes may have gone unseen, so
    // every row is marked stale. Run inside the caller's transaction when it has one.
    static void Install(Database& database);

    // True when Install has everything in place (tables and all triggers).
    static bool IsInstalled(Database& database);

    // Number of rows that Refresh would derive.
    static int StaleCount(Database& database);

    // Derives every stale row again. Run inside a write transaction. Throws DbError.
    static void Refresh(Database& database, const Deriver& derive, const Progress& progress = {});

    // From now on, every row a result set of this database writes into WebSites or Notes is
    // derived at once, in the same transaction as the write, so that the next search need not.
    // Should deriving fail, the write stands and the row stays stale.
    static void DeriveOnWrite(Database& database, Deriver derive);

    // What one search asks of one table.
    enum class Verdict { No, Yes, AskStored };
    struct Query {
        // The search text, case-folded as the texts are; empty when the index cannot narrow the
        // rows down for it, and then every row is asked.
        QString folded;
        // Set when holding the folded text is all a match needs (no case, no whole word): rows
        // then match without being confirmed whenever the index can tell on its own.
        bool foldedDecides = false;
        // Given the folded text (UTF-8) of a row kept exactly: whether it matches, or that only
        // its stored text can tell.
        std::function<Verdict(const char* folded, std::size_t size)> fromFolded;
        // Whether a stored text (RTF) matches; asked for the rows the folded text left open and
        // for every row not kept exactly.
        std::function<bool(const QString& storedText)> stored;
        // Called between batches of rows while a search confirms them (done of total), so the
        // caller can show progress and keep its window painting.
        std::function<void(int done, int total)> working;
    };
    // Both fromFolded and stored are asked from several threads at once.
    // Adds a row to SearchNotes for every row of source's table that matches: "WebSite" or the
    // note's key, with the row's Category and the source's NodeKeyValue. The categories record
    // is no source and never matches. Stale rows must have been refreshed first, in the same
    // transaction. Answers the number of rows added. Throws DbError.
    static long long WriteHits(Database& database, Source source, const Query& query);
};
