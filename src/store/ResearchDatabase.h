#pragma once

#include "store/CategoryNames.h"
#include "store/Database.h"
#include "store/DbError.h"
#include "store/LinkChecks.h"
#include "store/Recordset.h"
#include "store/SearchIndex.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <utility>

class Prompts;

// The digits of a key for a draw r in [0, 1): 999999 * r + 111111 rounded to the
// nearest whole number, ties to even; six or seven digits, 111111 to 1111110.
QString newkeyDigits(float r);

// The research database: the open file, the three current result sets (one per
// table, each replaced by every query on its table), the nine queries, new keys
// and the categories record. Failures are reported through Prompts.
class ResearchDatabase {
public:
    enum class Table { WebSites, Notes, SearchNotes };
    enum class OpenOutcome {
        Opened,         // the database is open
        OpenedReadOnly, // the file may not be written: it is open for reading, every save fails
        Missing,        // no such file: the caller ends the program at once
        Failed,         // present but not openable: the program goes on without a database
    };
    struct NewKeyResult {
        bool stored = false;
        QString key; // "K" and digits, when stored
    };
    // Gives the digits of a candidate key; tests inject one to force clashes.
    using KeySource = std::function<QString()>;

    explicit ResearchDatabase(Prompts& prompts, KeySource keySource = {});
    ~ResearchDatabase();
    ResearchDatabase(const ResearchDatabase&) = delete;
    ResearchDatabase& operator=(const ResearchDatabase&) = delete;

    OpenOutcome OpenResearchDatabase(const QString& path);
    // From now on every open is read-only (another program holds the catalog), also the reopening
    // after a compaction.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Whether the open database may not be written: opened read-only by request or because the
    // file may not be written.
    bool isReadOnly() const { return m_openedReadOnly; }
    // Counts the databases opened so far: work read from one is not written to the next.
    int openCount() const { return m_openCount; }
    // How the texts this program writes are derived for search; every database opened from
    // now on (and the open one) derives them as they are written.
    void SetSearchDeriver(SearchIndex::Deriver derive);
    // Off: the texts written from now on are left to the background build to derive, as the
    // texts of other programs are; for many writes at once (an import), where deriving each as
    // it is written would take most of the time. On again: derived as written.
    void DeriveAsWritten(bool on);
    // False until the first successful open, and after CloseDatabase().
    bool hasDatabase() const;
    // The open database; null until the first successful open. What is done with it directly
    // comes after the writing of hit rows on another thread: that writing is waited for.
    Database* database() {
        endHitsWriting();
        return m_database.get();
    }
    // Path of the last successful open.
    const QString& DatabasePath() const { return m_databasePath; }
    // Releases the file (compaction); the current result sets stop working.
    void CloseDatabase();

    // The current result set of a table. Throws DbError before the first query
    // on the table (with dbtext::kNoDatabaseOpen when there is no database).
    Recordset& recordset(Table table);
    bool hasRecordset(Table table) const;
    Recordset& SitesRecordset() { return recordset(Table::WebSites); }
    Recordset& NotesRecordset() { return recordset(Table::Notes); }
    Recordset& SearchNotesRecordset() { return recordset(Table::SearchNotes); }

    // The nine queries: true when the new current set holds a row. A failure
    // shows the engine's description and the query's suffix, leaves the
    // table's current set as it was and answers false.
    bool OpenAllSites();
    bool OpenAllSearchNotes();
    bool OpenAllNotes();
    // Whether the table has a row, asked as OpenAllSites, OpenAllNotes or OpenAllSearchNotes ask
    // it (the same message and answer), without making a set of every row's key: a search needs
    // only to know, and a large catalog has hundreds of thousands of rows. The table's current set
    // stays as it was.
    bool HasAny(Table table);
    bool FindNoteByKey(const QString& noteKey);
    bool FindSearchNotesBySite(const QString& siteKey);
    bool FindSearchNotesByNote(const QString& noteKey);
    // The sources that have hit rows (their NodeKeyValue in SearchNotes): one read in place of
    // FindSearchNotesBySite for every source of a list. Empty when the read fails, after the
    // same message that lookup shows.
    std::optional<QSet<QString>> SitesWithSearchHits();
    // The same for the sources of one category only: read by the category's sources, so that it
    // costs the same however many hit rows there are.
    std::optional<QSet<QString>> SitesWithSearchHits(const QString& category);
    // Whether a note has a hit row (FindSearchNotesByNote's answer), without making it the
    // current row of the hit table's set.
    bool NoteHasSearchHits(const QString& noteKey);

    // Hit rows a search found and left to be written: until they are, the three questions above
    // are answered from them, and every other read of SearchNotes, every write through
    // RowForWrite and closing the database write them first. Replaces hits still pending.
    void SetPendingSearchHits(std::unique_ptr<SearchIndex::Hits> hits);
    bool HasPendingSearchHits() const { return m_pendingHits != nullptr; }
    // Counts the hits set pending so far, so that who waits for some can tell they were replaced.
    int PendingSearchHitsCount() const { return m_pendingCount; }
    // Writes the pending hit rows, if any, in a transaction of their own, or waits for the
    // writing started below to end. False after a message when they could not be written: they
    // stay pending.
    bool WritePendingSearchHits();
    // Starts writing them on another thread, through a connection of its own; what is asked of
    // them meanwhile is answered as before. WritePendingSearchHits ends it; replacing them
    // (SetPendingSearchHits) breaks it off.
    void StartWritingPendingSearchHits();
    // Whether that writing is still under way.
    bool WritingSearchHits() const;
    // The link checks' marks of one category's sources (linkchecks::MarksOfCategory), read as the
    // source list is, without waiting for hit rows being written. Shows nothing: throws DbError;
    // none without a database.
    QHash<QString, linkchecks::SourceMark> LinkCheckMarks(const QString& category);
    // With a walk, the query reads the walk's fields of each row as it makes
    // the set (see Database::OpenRecordset); a caller keeps what it read only
    // when the query answers true.
    bool FindSitesByCategory(const QString& category, const FieldWalk& walk = {});
    bool FindSiteByKey(const QString& siteKey);
    bool FindNotesBySite(const QString& siteKey, const FieldWalk& walk = {});
    // Makes the row of a key the current row of its table's set (WebSites by NodeKeyValue, Notes by
    // NoteKeyValue) just before a write, so that the write goes to the row the window shows and never
    // to where an earlier query or scan left the set. Shows nothing: throws DbError with the engine's
    // description when the row cannot be read, and with dbtext::kRowGone when no row holds the key
    // (another program deleted it). The categories record is never a row to write this way.
    Recordset& RowForWrite(Table table, const QString& key);
    // Writes fields (name, value) into the row of a key, found as RowForWrite finds it, in one
    // Edit/Update. A refused write is cancelled, so the row keeps its old values, and throws DbError.
    void WriteFields(Table table, const QString& key, const QList<std::pair<QString, QString>>& fields);
    // A write of fields into the row of a key, as WriteFields makes it, made on another thread
    // through a connection of its own, so that a long text's write does not hold the window.
    // Every use of the database meanwhile waits for it first, and sees it. EndWritingFields tells
    // how it went: a write not yet told of is never lost from sight (the window asks first).
    struct FieldsWrite {
        Table table = Table::WebSites;
        QString key;
        QList<std::pair<QString, QString>> fields;
        std::optional<DbError> failure; // why the row was not written
    };
    // Starts it. Call EndWritingFields first: a write still not told of is waited for, and when
    // it failed, this one is not made and fails the same way.
    void StartWritingFields(Table table, const QString& key, QList<std::pair<QString, QString>> fields);
    // Whether a write so started is still under way.
    bool WritingFields() const;
    // Starts a step of merging the search index (SearchIndex::Merge) on another thread, through a
    // connection of its own: a step can take tens of milliseconds, which the window does not wait
    // for. Reads meanwhile go on; a write waits for the step's commit, as for another program's.
    // Closing or opening a database waits for it.
    void StartMergingSearchIndex(int pages);
    // Whether a step so started is still under way.
    bool MergingSearchIndex() const;
    // Waits for the step started last, if it is still under way, and ends it: whether the merge
    // wants more steps; false also when the step was refused (another program holds the file).
    // Nothing when no step was started since.
    std::optional<bool> EndMergingSearchIndex();
    // The write started last, under way or over, until EndWritingFields tells of it.
    const std::optional<FieldsWrite>& FieldsBeingWritten() const { return m_fieldsWrite; }
    // Waits for the write started last, if it is still under way, and answers how it went, once;
    // nothing when no write was started since.
    std::optional<FieldsWrite> EndWritingFields();
    // Whether the last of the nine queries failed (after its message), as
    // against finding no row.
    bool lastQueryFailed() const { return m_lastQueryFailed; }

    // Digits of a fresh random key; the caller puts "K" in front.
    QString newkey();

    // Gives the row begun with AddNew on the table's (WebSites or Notes) current
    // set a fresh key and stores it, trying up to 101 keys. On failure shows
    // failureMessage once and drops the unstored row. Without a database it
    // shows dbtext::kNoDatabaseOpen instead.
    NewKeyResult AddRecordWithNewKey(Table table, const QString& failureMessage);

    // Reads the categories record into captions; false (captions untouched)
    // when the record cannot be found.
    bool LoadCategoryNames(CategoryNames& captions);
    // Writes captions into the categories record; false when it cannot be
    // found or the store fails (after a message).
    bool SaveCategoryNames(const CategoryNames& captions);

private:
    struct Query;
    // Before a read of the table: writes pending hit rows when it is SearchNotes. Sets
    // m_lastQueryFailed, and answers false, when they could not be written (after the message).
    bool hitsWrittenBeforeRead(Table table);
    // Waits for the writing of the pending hit rows on another thread, if one was started, and
    // ends it: true when it committed them, and then they are pending no longer.
    bool endHitsWriting();
    // What makes a write by key wrong before the row is read (SearchNotes, no database, no key the
    // user can see), thrown as DbError; the pending hit rows are written first.
    void beforeWriteByKey(Table table, const QString& key);
    // A write of the program's own through another connection, begun and committed as
    // SearchIndex tells; a failure only leaves the next search to check its tables.
    SearchIndex::OwnWrite beginOwnWrite();
    void ownWriteCommitted(const SearchIndex::OwnWrite& write);
    // Waits for the write of fields on another thread, if one is under way, and keeps how it
    // went for EndWritingFields.
    void endFieldsWriting();
    bool runQuery(const Query& query, const QStringList& values, const FieldWalk& walk = {});
    static const Query& allRows(Table table);
    std::optional<QSet<QString>> sitesWithSearchHits(const QString& sql, const QStringList& values);

    Prompts& m_prompts;
    KeySource m_keySource;
    SearchIndex::Deriver m_searchDeriver;
    // Kept per object, seeded once: successive keys in one tick must differ.
    std::mt19937 m_random;
    std::unique_ptr<Database> m_database;
    QString m_databasePath;
    bool m_lastQueryFailed = false;
    bool m_readOnly = false;
    int m_openCount = 0;
    bool m_openedReadOnly = false;
    std::array<std::unique_ptr<Recordset>, 3> m_recordsets;
    // Uses the database's connection: goes before it.
    std::unique_ptr<SearchIndex::Hits> m_pendingHits;
    // The writing of m_pendingHits on another thread: waited for before they go (declared after
    // them, so also when this object goes).
    struct HitsWritten {
        bool committed = false;
        SearchIndex::OwnWrite write;
    };
    std::future<HitsWritten> m_hitsWriting;
    // Set to break that writing off: it then rolls back.
    std::shared_ptr<std::atomic<bool>> m_stopHitsWriting;
    int m_pendingCount = 0;
    // The write of fields started last and not yet told of, and its writing on another thread.
    std::optional<FieldsWrite> m_fieldsWrite;
    struct FieldsWritten {
        std::optional<DbError> failure;
        bool committed = false;
        SearchIndex::OwnWrite write;
    };
    std::future<FieldsWritten> m_fieldsWriting;
    // The step of merging the search index under way on another thread.
    struct IndexMerged {
        bool committed = false;
        bool more = false;
        SearchIndex::OwnWrite write;
    };
    std::future<IndexMerged> m_indexMerging;
};
