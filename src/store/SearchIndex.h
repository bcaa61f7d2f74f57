#pragma once

// What text search needs of every stored text, kept beside the texts in the same file: the plain
// text as the editor shows it and its case-folded form, one row per source and per note.
//
// The store knows no RTF. Whoever derives the plain text (search/, through the RTF reader) hands
// it in through a Deriver. Rows written by anybody, this program or another tool, are marked
// stale by plain SQL triggers (nothing in them needs a function only this program defines), and
// stale rows are derived again before a search reads them, so the texts here never differ from
// what loading the stored RTF would show.

#include "store/DbError.h"

#include <QString>

#include <functional>

class Database;

class SearchIndex {
public:
    enum class Source { WebSites, Notes };

    struct DerivedText {
        QString plain;
        QString folded; // the same length as plain, position for position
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

    // Puts the derived text of one row in place at once, for a writer that has it at hand
    // (the program after its own save), inside that writer's transaction.
    static void Store(Database& database, Source source, const QString& key, const DerivedText& text);

    // One row of a table whose folded text holds the searched text (a candidate), or whose
    // text could not be kept here exactly (then storedText is the row's RTF and plain is empty).
    struct Candidate {
        QString key;      // NodeKeyValue of a source, NoteKeyValue of a note
        QString siteKey;  // NodeKeyValue of the source (the note's owner)
        QString category; // the row's Category
        QString plain;
        QString storedText;
        bool exact = true;
    };
    // Every row of source's table whose folded text contains foldedNeedle, plus the rows not
    // kept exactly. An empty needle makes every row a candidate. Stale rows must have been
    // refreshed first, in the same transaction. Throws DbError.
    static void Candidates(Database& database, Source source, const QString& foldedNeedle,
                           const std::function<void(const Candidate&)>& visit);
};
