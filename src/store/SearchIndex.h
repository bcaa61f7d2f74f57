#pragma once

// What text search needs of every stored text, kept beside the texts in the same file. For each
// source and each note, by the rowid of its row: its text as the editor shows it (UTF-8,
// compressed with LZ4), and one document in a full-text index of SQLite's own (FTS5, contentless,
// detail=none: only which documents hold a word is kept) that holds
//   - every one- and two-unit piece of the text, and every three-unit piece that neither starts
//     nor ends with a blank,
//   - every word (a run of letters and digits), and every run of words joined by apostrophes,
//   - every two words with one blank between them, by the three units of each nearest the blank,
// each as it is and, where folding changes it, case-folded.
// Short texts, single words and two short words are answered by the index alone; anything else is
// narrowed down by the index and decided from the plain texts of the rows left. Only rows whose
// plain text cannot be kept (unpaired surrogates) are asked of their stored RTF.
//
// The store knows no RTF. Whoever derives the plain text (search/, through the RTF reader) hands
// it in through a Deriver. Rows written by anybody, this program or another tool, are marked
// stale by plain SQL triggers (they touch plain tables only, nothing that needs a function or a
// module only this program has), and stale rows are derived again before a search reads them,
// so the index never answers for a text other than the stored one. Deriving can happen in the
// background, a batch at a time: Take reads a batch, Prepare derives it on any thread, Put
// writes what is still current.

#include "store/DbError.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class Database;
struct sqlite3;
struct sqlite3_stmt;

class SearchIndex {
public:
    enum class Source { WebSites, Notes };

    struct DerivedText {
        QString plain;  // the text as the editor shows it
        QString folded; // the same, case-folded position for position
        // Clear when folding changes whether some character counts as part of a word: the
        // folded text then cannot place word ends on its own.
        bool foldKeepsWords = true;
    };
    using Deriver = std::function<DerivedText(const QString& storedText)>;
    // Called now and then while many rows are derived: done of total.
    using Progress = std::function<void(int done, int total)>;

    // The schema hook: the tables and triggers, made when missing or laid out by another
    // version (then every row is stale). Run inside the caller's transaction when it has one.
    static void Install(Database& database);

    // True when Install has everything in place (tables and all triggers).
    static bool IsInstalled(Database& database);

    // Cheap checks of what search keeps against the texts: a row for every text and no other,
    // and an index holding every document the rows know of. Whatever is wrong is made stale or
    // emptied, to be derived again. Answers what was found wrong (empty when nothing). Run
    // inside a write transaction. Throws DbError. The checks are made again only once another
    // connection has written to the file or a transaction of this one was rolled back: this
    // connection's own writes keep the tables right through their triggers.
    static QStringList Repair(Database& database);

    // A write of the program's own through another connection to the same file (the hit rows of
    // a search, or a long text, written on another thread), which Repair need not take for another program's:
    // BeginOwnWrite reads, on the connection Repair checks on, how far it has checked the file;
    // the write (WriteElsewhere) reads where its transaction starts from; once it is
    // committed, OwnWriteCommitted tells the first connection, which then counts the commit as
    // checked if it is the only one since its last check: the file's change counter, which
    // every commit counts up by one, tells it. Anything else (another program's commit before,
    // in between or after) leaves Repair to check as before. Throw DbError.
    struct OwnWrite {
        long long checkedVersion = -1; // the first connection's data_version when begun
        long long counter = -1;        // the file's change counter then
        long long from = -1;           // the change counter the write's transaction started from
    };
    static OwnWrite BeginOwnWrite(Database& checked);
    static void OwnWriteCommitted(Database& checked, const OwnWrite& write);
    // Runs write through writer, another connection to the file (on another thread), in a
    // transaction of its own: committed, or rolled back when write throws or, with stop, once
    // stop is set. Records where it started from in own. Throws DbError.
    static void WriteElsewhere(Database& writer, OwnWrite& own, const std::function<void()>& write,
                               const std::atomic<bool>* stop = nullptr);

    // Drops what search keeps and makes it anew, every row stale. With damaged (pages of the
    // search's own tables are damaged, the texts are not), the tables are taken out of the
    // schema without being read: their pages stay in the file until it is vacuumed. Run inside
    // a write transaction. Throws DbError.
    static void Rebuild(Database& database, bool damaged = false);

    // Number of rows that are still to be derived.
    static int StaleCount(Database& database);

    // Derives every stale row again, on every core. Run inside a write transaction. Throws
    // DbError.
    static void Refresh(Database& database, const Deriver& derive, const Progress& progress = {});

    // Deriving in steps. A batch of stale rows with their stored texts, read from the file:
    struct Pending {
        Source source = Source::WebSites;
        long long id = 0;  // rowid of the text's row
        long long gen = 0; // which write of the row the text is
        bool gone = false; // the text's row is no longer there
        QString stored;
    };
    // What Prepare makes of one: written by Put unless the row was written again meanwhile.
    struct Prepared {
        Source source = Source::WebSites;
        long long id = 0;
        long long gen = 0;
        bool gone = false;
        bool exact = false; // the plain text is kept and folding keeps the words
        QByteArray plain;   // compressed; empty when the plain text cannot be kept
        QByteArray document;
        // The text's words long enough to hold a search text that is not
        // decided by its pieces alone: kept once in a table of all words, by their pieces.
        std::vector<QByteArray> words;
    };
    // At most rows stale rows, and no more texts than about bytes in all (at least one row).
    static std::vector<Pending> Take(Database& database, int rows, qint64 bytes);
    // Thread-safe: touches no database.
    static Prepared Prepare(const Deriver& derive, const Pending& pending);
    // Writes the prepared rows that are still stale at the same write. Run inside a write
    // transaction. Throws DbError.
    static void Put(Database& database, const std::vector<Prepared>& prepared);

    // The index keeps what each write adds as a segment of its own and merges them a few at a
    // time as they pile up, so a build of every text leaves a dozen or more, each repeating the
    // words it shares with the others. Once many documents were added since the last merge (a
    // build, or edits of half as many texts as the index held), MergeWanted says so, and Merge
    // merges every segment into one, a step of about pages pages (4 KB) at a time: it answers
    // whether more steps are wanted. A merge left halfway goes on at the next step, in this
    // session or a later one. Run Merge inside a write transaction. Throw DbError.
    static bool MergeWanted(Database& database);
    static bool Merge(Database& database, int pages);

    // From now on, every row a result set of this database writes into WebSites or Notes with a
    // text of at most mostBytes is derived at once, in the same transaction as the write, so the
    // next search need not. Longer texts, and rows whose deriving fails, stay stale.
    static void DeriveOnWrite(Database& database, Deriver derive, qsizetype mostBytes);

    // Compares what search keeps of every text with what the texts derive to now, reading every
    // text: one line per difference (empty when all agree).
    static QStringList Compare(Database& database, const Deriver& derive);

    // What one search asks.
    struct Query {
        QString text;   // the search text as typed
        QString folded; // the same, case-folded as the texts are
        bool matchCase = false;
        bool wholeWord = false;
        // Given a row's plain text (UTF-8): whether it matches. foldKeepsWords as derived.
        std::function<bool(const char* plain, std::size_t size, bool foldKeepsWords)> plain;
        // Whether a stored text (RTF) matches; asked only for rows whose plain text is not kept.
        std::function<bool(const QString& storedText)> stored;
        // Called between batches of rows while a search confirms them (done of total), so the
        // caller can show progress and keep its window painting.
        std::function<void(int done, int total)> working;
    };
    // plain and stored are asked from several threads at once, while the caller's thread reads
    // the next texts: a buffer for one text is kept from one text to the next up to this size, so
    // that no thread keeps the room of the longest text ever searched.
    static constexpr std::size_t kKeptBufferBytes = std::size_t(1) << 20;
    // Empties SearchNotes for a new search's hit rows, and takes the program's own look-up
    // indexes of it off while they are written: sorting them once after the writing costs a
    // fraction of keeping them in order row by row. IndexHits puts them back (and adds them to a
    // file made without them). Indexes of that name made otherwise are left as they are. Run
    // inside a write transaction. Throw DbError.
    static void ClearHits(Database& database);
    static void IndexHits(Database& database);
    // The rows of source's table that match, by rowid, in order. Stale rows must have been
    // refreshed first, in the same transaction. Throws DbError.
    static std::vector<long long> FindHits(Database& database, Source source, const Query& query);

    // From this many found rows on, a table's hit rows are written in one pass over an index
    // rather than by a look-up of each row; a search finding this many in all may leave them to
    // be written after its results are shown.
    static constexpr long long kManyHits = 2000;

    // Whether SearchNotes holds about kManyHits rows or more (read from its highest rowid).
    static bool HoldsManyHits(Database& database);

    // What one search found (the matching rows of each table, by rowid, in order) and the hit
    // rows they make in SearchNotes: "WebSite" or the note's key, with the row's Category and
    // the source's NodeKeyValue; the categories record and rows without a key make none. Until
    // they are written, what is asked of SearchNotes in search-results mode is answered from the
    // tables as its rows would answer it, through a function of the connection this object keeps
    // while it lives (one at a time per connection). Every method throws DbError.
    class Hits {
    public:
        Hits(Database& database, std::vector<long long> sites, std::vector<long long> notes);
        ~Hits();
        Hits(const Hits&) = delete;
        Hits& operator=(const Hits&) = delete;

        // The matching rows of both tables.
        std::size_t size() const;
        // The categories "0" to "8" that hold a hit row, and the number of hit rows read to tell:
        // all of them, unless every category holds one before the last (at least one when there
        // is any).
        long long Count(std::array<bool, 9>& categories) const;
        // Empties SearchNotes and writes the hit rows into it, with its look-up indexes; answers
        // their number. Run inside a write transaction of database: the one the search read, or
        // another connection to the same file, on another thread (nothing else here is
        // thread-safe). A progress handler of that connection may interrupt it.
        long long Write(Database& database) const;
        // The same through writer, another connection to the file (on another thread), in a
        // transaction of its own: committed, or rolled back once stop is set. Records where it
        // started from in write (see OwnWrite).
        void WriteElsewhere(Database& writer, OwnWrite& write, const std::atomic<bool>& stop) const;
        // Whether SearchNotes would hold a row with the note's key.
        bool HasNote(const QString& noteKey) const;
        // The NodeKeyValues SearchNotes would hold; with a category, only those of the
        // category's sources.
        QSet<QString> Sites(const QString* category) const;

    private:
        const std::vector<long long>& rowsOf(Source source) const {
            return m_rows[source == Source::WebSites ? 0 : 1];
        }
        bool found(std::size_t table, long long rowid) const;
        // Puts the function on a connection, or takes it off.
        void tellConnection(sqlite3* db, bool on) const;
        // Calls each with the NodeKeyValue and Category of every hit row of a table, while it
        // answers true.
        void eachHitRow(Source source, const std::function<bool(sqlite3_stmt* row)>& each) const;
        Database& m_database;
        std::vector<long long> m_rows[2];     // WebSites, Notes
        std::vector<std::uint64_t> m_bits[2]; // bit k: row m_first + k, where kept
        long long m_first[2] = {0, 0};
    };
};
