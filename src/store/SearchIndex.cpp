#include "store/SearchIndex.h"

#include "store/Connection.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The two indexed tables: their texts, their keys, and the tables kept for search beside them.
struct Indexed {
    const char* table;      // WebSites, Notes
    const char* keyField;   // NodeKeyValue, NoteKeyValue
    const char* infoField;  // WebSiteInfo, NoteInfo
    const char* rowsTable;  // one row per text: stale or not, and its document
    const char* gramsTable; // the full-text index of the pieces, one document per derived text
    const char* docsName;   // the SearchState entry counting the documents ever added
};

constexpr Indexed kIndexed[2] = {
    {"WebSites", "NodeKeyValue", "WebSiteInfo", "SearchRowsWebSites", "SearchGramsWebSites", "WebSitesDocs"},
    {"Notes", "NoteKeyValue", "NoteInfo", "SearchRowsNotes", "SearchGramsNotes", "NotesDocs"},
};

const Indexed& indexed(SearchIndex::Source source) {
    return kIndexed[source == SearchIndex::Source::WebSites ? 0 : 1];
}

// A prepared statement, finalized when it goes.
class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw failure();
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void bindText(int index, const QString& value) { bindTextBytes(index, value.toUtf8()); }
    // Binds UTF-8 bytes as text.
    void bindTextBytes(int index, const QByteArray& utf8) {
        if (sqlite3_bind_text(m_stmt, index, utf8.isEmpty() ? "" : utf8.constData(), int(utf8.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            throw failure();
    }
    void bindBlob(int index, const QByteArray& value) {
        if (sqlite3_bind_blob(m_stmt, index, value.isEmpty() ? "" : value.constData(), int(value.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            throw failure();
    }
    void bindInt(int index, long long value) {
        if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
            throw failure();
    }
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw failure();
    }
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    long long integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data && size ? QByteArray(data, size) : QByteArray();
    }
    QString text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        return data && bytes ? QString::fromUtf8(data, bytes) : QStringLiteral("");
    }

private:
    DbError failure() const { return DbError(QString::fromUtf8(sqlite3_errmsg(m_db))); }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DbError(text);
    }
}

std::string arg(std::string text, const Indexed& t) {
    const std::pair<const char*, const char*> names[] = {
        {"$T", t.table}, {"$K", t.keyField}, {"$I", t.infoField}, {"$R", t.rowsTable}, {"$G", t.gramsTable}};
    for (const auto& [from, to] : names) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, 2, to);
    }
    return text;
}

// Raised whenever what goes into the index changes, so that a file indexed by another version
// is indexed again rather than searched with pieces cut differently.
constexpr int kGramsVersion = 2;
const char* const kVersionName = "GramsVersion";

const char* const kStateTable =
    "CREATE TABLE IF NOT EXISTS SearchState (Name TEXT PRIMARY KEY, Value INTEGER NOT NULL)";

// A row's Id is the index's document of its text. Deriving a row again gives it a new Id (the
// row is written anew; AUTOINCREMENT never hands out an Id twice), so the document of its old
// text is let go: it stays in the index until the index is rebuilt, but no row has its Id. Stale
// marks the row for deriving again, and a stale row is never found by its old document.
// Exact is clear when the folded text cannot decide a search by itself (it holds unpaired
// surrogates, which UTF-8 cannot carry, or the deriver said so): such a row is always confirmed
// from its stored RTF. The folded text is kept compressed, so that with the index what search
// adds to the file stays well below the size of the stored texts.
const char* const kRowsTable = "CREATE TABLE IF NOT EXISTS $R ("
                               " Id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " Key TEXT NOT NULL UNIQUE,"
                               " Stale INTEGER NOT NULL DEFAULT 1,"
                               " Exact INTEGER NOT NULL DEFAULT 0,"
                               " Folded BLOB)";
const char* const kRowsIndexes[] = {
    "CREATE INDEX IF NOT EXISTS $RStale ON $R (Key) WHERE Stale = 1",
};
// Contentless with no positions: only which documents hold a piece is kept, which is all a
// search needs to narrow the rows down, at about a third of the size of the texts.
const char* const kGramsTable = "CREATE VIRTUAL TABLE $G USING fts5(Grams, content='', detail=none,"
                                " columnsize=0, tokenize='ascii')";

// Marking stale is an UPDATE followed by an INSERT of a missing row rather than INSERT OR
// REPLACE, because an outer statement's own conflict clause would override the trigger's.
const char* const kMarkNew = "UPDATE $R SET Stale = 1, Exact = 0, Folded = NULL"
                             " WHERE Key = new.$K;"
                             " INSERT INTO $R (Key) SELECT new.$K WHERE new.$K IS NOT NULL"
                             " AND NOT EXISTS (SELECT 1 FROM $R WHERE Key = new.$K);";

const char* const kTriggerNames[] = {"$RInsert", "$RUpdate", "$RDelete"};

std::vector<std::string> triggers(const Indexed& t) {
    return {
        arg(std::string("CREATE TRIGGER $RInsert AFTER INSERT ON $T BEGIN ") + kMarkNew + " END", t),
        arg(std::string("CREATE TRIGGER $RUpdate AFTER UPDATE OF $K, $I ON $T BEGIN"
                        " DELETE FROM $R WHERE Key = old.$K AND old.$K IS NOT new.$K; ") +
                kMarkNew + " END",
            t),
        arg("CREATE TRIGGER $RDelete AFTER DELETE ON $T BEGIN DELETE FROM $R WHERE Key = old.$K; END", t),
    };
}

// What an earlier version kept for search: the folded texts themselves.
const char* const kFormerTables[] = {"SearchTextWebSites", "SearchTextNotes"};

bool tableExists(sqlite3* db, const char* table) {
    Stmt exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bindText(1, QString::fromLatin1(table));
    return exists.step();
}

long long stateValue(sqlite3* db, const char* name) {
    if (!tableExists(db, "SearchState"))
        return -1;
    Stmt read(db, "SELECT Value FROM SearchState WHERE Name = ?1");
    read.bindText(1, QString::fromLatin1(name));
    return read.step() ? read.integer(0) : -1;
}

void setStateValue(sqlite3* db, const std::string& name, long long value) {
    Stmt write(db, "INSERT OR REPLACE INTO SearchState (Name, Value) VALUES (?1, ?2)");
    write.bindText(1, QString::fromStdString(name));
    write.bindInt(2, value);
    write.step();
}

bool installed(sqlite3* db, const Indexed& t) {
    if (stateValue(db, kVersionName) != kGramsVersion)
        return false;
    Stmt count(db, "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name IN (?1, ?2))"
                   " OR (type = 'trigger' AND tbl_name = ?3 AND name IN (?4, ?5, ?6))");
    count.bindText(1, QString::fromLatin1(t.rowsTable));
    count.bindText(2, QString::fromLatin1(t.gramsTable));
    count.bindText(3, QString::fromLatin1(t.table));
    for (int i = 0; i < 3; ++i)
        count.bindText(4 + i, QString::fromStdString(arg(kTriggerNames[i], t)));
    count.step();
    return count.integer(0) == 5;
}

// Both the table and what search keeps of it are there.
bool usable(sqlite3* db, const Indexed& t) {
    return tableExists(db, t.table) && tableExists(db, t.rowsTable) && tableExists(db, t.gramsTable);
}

// An empty index: every row stale, no documents.
void resetIndex(sqlite3* db, const Indexed& t) {
    exec(db, arg("DROP TABLE IF EXISTS $G", t));
    exec(db, arg(kGramsTable, t));
    exec(db, arg("UPDATE $R SET Stale = 1, Exact = 0, Folded = NULL WHERE Stale = 0", t));
    setStateValue(db, t.docsName, 0);
}

// Documents are never taken out of the index one by one (that needs the exact text they were
// made from, which a write by another tool has already replaced); they are let go instead. Once
// the documents let go outnumber the live ones, the index is built again from the start.
constexpr long long kFewDocuments = 2000;

void dropLetGoDocuments(sqlite3* db, const Indexed& t) {
    const long long documents = stateValue(db, t.docsName);
    // Counting the live rows reads the whole table: it is done again only once the documents
    // added since the last count could outnumber the rows then live.
    const std::string countedName = std::string(t.docsName) + "Live";
    const long long counted = stateValue(db, countedName.c_str());
    if (documents >= 0 && counted >= 0 && documents - counted <= std::max(counted, kFewDocuments))
        return;
    long long live = 0;
    {
        // Finished before the index may be dropped: a running statement would keep it.
        Stmt count(db,
                   arg("SELECT (SELECT count(*) FROM $R) - (SELECT count(*) FROM $R WHERE Stale = 1)", t));
        count.step();
        live = count.integer(0);
    }
    if (documents < 0 || documents - live > std::max(live, kFewDocuments)) {
        resetIndex(db, t);
        live = 0;
    }
    setStateValue(db, countedName, live);
}

sqlite3* handle(const std::shared_ptr<store_detail::Connection>& connection) {
    if (!connection)
        throw DbError(dbtext::kDatabaseClosed);
    return connection->handle();
}

void appendHex(QByteArray& out, char16_t unit) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append(kDigits[(unit >> 12) & 0xf]);
    out.append(kDigits[(unit >> 8) & 0xf]);
    out.append(kDigits[(unit >> 4) & 0xf]);
    out.append(kDigits[unit & 0xf]);
}

// A piece of one to three UTF-16 units, packed: its length above the units.
quint64 piece(const char16_t* units, int length) {
    quint64 packed = quint64(length) << 48;
    for (int i = 0; i < length; ++i)
        packed |= quint64(units[i]) << (16 * (2 - i));
    return packed;
}

// The index's word for a piece: four hex digits per unit, so that the ASCII tokenizer keeps it
// whole and no two pieces share a word.
void appendWord(QByteArray& out, quint64 packed) {
    const int length = int(packed >> 48);
    for (int i = 0; i < length; ++i)
        appendHex(out, char16_t((packed >> (16 * (2 - i))) & 0xffff));
}

// Every distinct piece of one, two and three units of the folded text, as one document.
QByteArray documentOf(const QString& folded) {
    const auto* units = reinterpret_cast<const char16_t*>(folded.utf16());
    const qsizetype size = folded.size();
    // An open-addressing set of packed pieces (never 0: the length is packed in), grown at half
    // full: a text has far fewer distinct pieces than characters, and every character is three
    // lookups, so this is most of deriving a long text.
    std::vector<quint64> cells(1024, 0);
    std::size_t count = 0;
    const auto insert = [&](quint64 packed) {
        std::size_t mask = cells.size() - 1;
        std::size_t at = std::size_t((packed * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
        while (cells[at] != 0) {
            if (cells[at] == packed)
                return;
            at = (at + 1) & mask;
        }
        cells[at] = packed;
        if (++count * 2 <= cells.size())
            return;
        std::vector<quint64> old(cells.size() * 2, 0);
        old.swap(cells);
        mask = cells.size() - 1;
        for (const quint64 kept : old) {
            if (kept == 0)
                continue;
            std::size_t to = std::size_t((kept * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
            while (cells[to] != 0)
                to = (to + 1) & mask;
            cells[to] = kept;
        }
    };
    for (qsizetype i = 0; i < size; ++i) {
        for (int length = 1; length <= 3 && i + length <= size; ++length)
            insert(piece(units + i, length));
    }
    QByteArray document;
    document.reserve(qsizetype(count) * 10);
    for (const quint64 packed : cells) {
        if (packed == 0)
            continue;
        appendWord(document, packed);
        document.append(' ');
    }
    return document;
}

// The query for rows whose documents hold every piece a text holding needle must hold: the
// needle itself when it is short, else its three-unit pieces (at most a few dozen, spread over
// it: any of them narrows the rows down, and all are confirmed afterwards).
QByteArray matchOf(const QString& needle) {
    const auto* units = reinterpret_cast<const char16_t*>(needle.utf16());
    const int size = int(needle.size());
    QByteArray match;
    auto add = [&match](quint64 packed) {
        if (!match.isEmpty())
            match.append(' ');
        match.append('"');
        appendWord(match, packed);
        match.append('"');
    };
    if (size <= 3) {
        add(piece(units, size));
        return match;
    }
    constexpr int kMostPieces = 32;
    const int count = size - 2;
    QSet<quint64> seen;
    for (int k = 0; k < std::min(count, kMostPieces); ++k) {
        const int at = count <= kMostPieces ? k : int((long long)k * (count - 1) / (kMostPieces - 1));
        const quint64 packed = piece(units + at, 3);
        if (!seen.contains(packed)) {
            seen.insert(packed);
            add(packed);
        }
    }
    return match;
}

// Fast rather than small: the index already narrows a search down to few rows, and the folded
// texts of those are what a search then reads.
constexpr int kFoldedCompression = 1;

// Adds one document to the index and lets the row refer to it.
class DocumentWriter {
public:
    DocumentWriter(sqlite3* db, const Indexed& t)
        : m_db(db), m_t(t), m_drop(db, arg("DELETE FROM $R WHERE Key = ?1", t)),
          m_row(db, arg("INSERT INTO $R (Key, Stale, Exact, Folded) VALUES (?1, 0, ?2, ?3)", t)),
          m_insert(db, arg("INSERT INTO $G (rowid, Grams) VALUES (?1, ?2)", t)),
          m_documents(std::max(0LL, stateValue(db, t.docsName))) {}
    ~DocumentWriter() = default;
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    void put(const QString& key, const SearchIndex::DerivedText& text) {
        m_drop.bindText(1, key);
        m_drop.step();
        m_drop.reset();
        m_row.bindText(1, key);
        const bool exact = text.exact && text.folded.isValidUtf16();
        m_row.bindInt(2, exact ? 1 : 0);
        if (exact)
            m_row.bindBlob(3, qCompress(text.folded.toUtf8(), kFoldedCompression));
        m_row.step();
        m_row.reset();
        m_insert.bindInt(1, sqlite3_last_insert_rowid(m_db));
        m_insert.bindTextBytes(2, documentOf(text.folded));
        m_insert.step();
        m_insert.reset();
        ++m_documents;
    }
    // Keeps the count of documents: call once the documents are in.
    void finish() { setStateValue(m_db, m_t.docsName, m_documents); }

private:
    sqlite3* m_db;
    const Indexed& m_t;
    Stmt m_drop;
    Stmt m_row;
    Stmt m_insert;
    long long m_documents;
};

} // namespace

void SearchIndex::Install(Database& database) {
    sqlite3* db = handle(database.m_connection);
    exec(db, kStateTable);
    bool current = true;
    for (const Indexed& t : kIndexed)
        current = current && (installed(db, t) || !tableExists(db, t.table));
    if (current)
        return;
    for (const char* former : kFormerTables) {
        for (const char* suffix : {"Insert", "Update", "Delete"})
            exec(db, std::string("DROP TRIGGER IF EXISTS ") + former + suffix);
        exec(db, std::string("DROP TABLE IF EXISTS ") + former);
    }
    for (const Indexed& t : kIndexed) {
        // A table missing from the file is reported by the query that needs it.
        if (!tableExists(db, t.table))
            continue;
        // What an earlier version kept may be laid out differently: it is made anew.
        for (const char* name : kTriggerNames)
            exec(db, arg(std::string("DROP TRIGGER IF EXISTS ") + name, t));
        exec(db, arg("DROP TABLE IF EXISTS $R", t));
        exec(db, arg(kRowsTable, t));
        for (const char* index : kRowsIndexes)
            exec(db, arg(index, t));
        for (const std::string& trigger : triggers(t))
            exec(db, trigger);
        // Without the triggers, any write may have gone unseen: start from every row stale.
        exec(db, arg("INSERT INTO $R (Key) SELECT $K FROM $T WHERE $K IS NOT NULL", t));
        resetIndex(db, t);
    }
    setStateValue(db, kVersionName, kGramsVersion);
}

bool SearchIndex::IsInstalled(Database& database) {
    sqlite3* db = handle(database.m_connection);
    for (const Indexed& t : kIndexed) {
        if (!installed(db, t) && tableExists(db, t.table))
            return false;
    }
    return true;
}

int SearchIndex::StaleCount(Database& database) {
    sqlite3* db = handle(database.m_connection);
    long long total = 0;
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t))
            continue;
        Stmt count(db, arg("SELECT count(*) FROM $R WHERE Stale = 1", t));
        count.step();
        total += count.integer(0);
    }
    return int(total);
}

void SearchIndex::Refresh(Database& database, const Deriver& derive, const Progress& progress) {
    sqlite3* db = handle(database.m_connection);
    int total = 0;
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t))
            continue;
        dropLetGoDocuments(db, t);
        Stmt count(db, arg("SELECT count(*) FROM $R WHERE Stale = 1", t));
        count.step();
        total += int(count.integer(0));
    }
    if (total == 0)
        return;
    int done = 0;
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t))
            continue;
        // Keys first, then the rows: the stale index changes under the updates. The rows are
        // found by joining, so a key of another type in a file written by another tool is
        // compared as the table compares it; then each text is read by its rowid.
        std::vector<std::pair<QString, std::optional<long long>>> stale;
        {
            Stmt rows(db, arg("SELECT r.Key, t.rowid FROM $R AS r LEFT JOIN $T AS t ON t.$K = r.Key"
                              " WHERE r.Stale = 1",
                              t));
            while (rows.step())
                stale.emplace_back(rows.text(0),
                                   rows.isNull(1) ? std::nullopt : std::optional<long long>(rows.integer(1)));
        }
        Stmt read(db, arg("SELECT $I FROM $T WHERE rowid = ?1", t));
        Stmt drop(db, arg("DELETE FROM $R WHERE Key = ?1", t));
        DocumentWriter writer(db, t);
        for (const auto& [key, rowid] : stale) {
            if (rowid)
                read.bindInt(1, *rowid);
            if (rowid && read.step()) {
                const QString stored = read.text(0);
                read.reset();
                writer.put(key, derive(stored));
            } else {
                read.reset();
                drop.bindText(1, key);
                drop.step();
                drop.reset();
            }
            if (progress && (++done % 500 == 0 || done == total))
                progress(done, total);
        }
        writer.finish();
    }
}

void SearchIndex::DeriveOnWrite(Database& database, Deriver derive) {
    const std::shared_ptr<store_detail::Connection>& connection = database.m_connection;
    if (!connection)
        return;
    store_detail::Connection* owner = connection.get();
    connection->afterRowWrite = [owner, derive = std::move(derive)](const QString& table, long long rowid) {
        const auto t = std::find_if(std::begin(kIndexed), std::end(kIndexed), [&table](const Indexed& i) {
            return table.compare(QLatin1String(i.table), Qt::CaseInsensitive) == 0;
        });
        sqlite3* db = owner->handle();
        if (t == std::end(kIndexed) || !usable(db, *t))
            return;
        Stmt read(db, arg("SELECT r.Key, t.$I FROM $T AS t CROSS JOIN $R AS r ON r.Key = t.$K"
                          " WHERE t.rowid = ?1 AND r.Stale = 1",
                          *t));
        read.bindInt(1, rowid);
        if (!read.step())
            return;
        const QString key = read.text(0);
        const QString stored = read.text(1);
        read.reset();
        DocumentWriter writer(db, *t);
        writer.put(key, derive(stored));
        writer.finish();
    };
}

long long SearchIndex::WriteHits(Database& database, Source source, const Query& query) {
    sqlite3* db = handle(database.m_connection);
    const Indexed& t = indexed(source);
    // Without a folded search text every row is a candidate.
    const bool narrow = !query.folded.isEmpty();
    const QByteArray match = narrow ? matchOf(query.folded) : QByteArray();
    const std::string noteKey = source == Source::Notes ? "t.NoteKeyValue" : "'WebSite'";
    const std::string from =
        std::string(narrow ? " FROM $G CROSS JOIN $R AS r ON r.Id = $G.rowid" : " FROM $R AS r") +
        " CROSS JOIN $T AS t ON t.$K = r.Key";
    const std::string where =
        std::string(" WHERE ") + (narrow ? "$G MATCH ?2 AND " : "") + "r.Stale = 0 AND r.Key IS NOT ?1";
    const auto bindCandidates = [&](Stmt& statement) {
        statement.bindText(1, source == Source::WebSites ? schema::kCategoriesKey : QString());
        if (narrow)
            statement.bindTextBytes(2, match);
    };
    if (narrow && query.foldedDecides && query.folded.size() <= 3) {
        // The index holds every piece of up to three units exactly: its documents are the hits.
        Stmt insert(db, arg("INSERT INTO SearchNotes (NoteKeyValue, NodeKeyValue, Category) SELECT " +
                                noteKey + ", t.NodeKeyValue, t.Category" + from + where,
                            t));
        bindCandidates(insert);
        insert.step();
        return sqlite3_changes64(db);
    }
    // Otherwise the index only narrows the rows down. Each candidate is decided from its
    // folded text where that can tell, else confirmed from its stored text; a batch at a time,
    // on every core (the statements stay on this thread).
    Stmt select(db, arg("SELECT r.Key, t.rowid, r.Exact, r.Folded" + from + where, t));
    bindCandidates(select);
    Stmt read(db, arg("SELECT $I FROM $T WHERE rowid = ?1", t));
    Stmt insert(db, arg("INSERT INTO SearchNotes (NoteKeyValue, NodeKeyValue, Category) SELECT " + noteKey +
                            ", t.NodeKeyValue, t.Category FROM $T AS t WHERE t.rowid = ?1",
                        t));
    struct Candidate {
        QString key;
        long long rowid = 0;
        QByteArray folded; // compressed; empty when the row is not kept exactly
        QString stored;    // read only when the folded text cannot tell
        Verdict verdict = Verdict::AskStored;
    };
    constexpr std::size_t kBatch = 512;
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    // What a worker throws (running out of memory on a long text) is thrown again here, once
    // every worker has ended.
    const auto onEveryCore = [workers](std::size_t count, const auto& work) {
        std::vector<std::exception_ptr> failures(workers);
        const auto share = [&](std::size_t first) {
            try {
                for (std::size_t i = first; i < count; i += workers)
                    work(i);
            } catch (...) {
                failures[first] = std::current_exception();
            }
        };
        {
            std::vector<std::jthread> helpers;
            for (std::size_t w = 1; w < std::min(workers, count); ++w)
                helpers.emplace_back(share, w);
            share(0);
        }
        for (const std::exception_ptr& failure : failures) {
            if (failure)
                std::rethrow_exception(failure);
        }
    };
    std::vector<Candidate> batch;
    std::vector<std::pair<QString, long long>> hits; // key, rowid
    long long added = 0;
    int done = 0;
    int total = 0;
    bool more = true;
    while (more) {
        batch.clear();
        while (batch.size() < kBatch && (more = select.step())) {
            Candidate candidate;
            candidate.key = select.text(0);
            candidate.rowid = select.integer(1);
            if (select.integer(2) != 0)
                candidate.folded = select.bytes(3);
            batch.push_back(std::move(candidate));
        }
        onEveryCore(batch.size(), [&](std::size_t i) {
            Candidate& c = batch[i];
            if (c.folded.isEmpty())
                return;
            const QByteArray folded = qUncompress(c.folded);
            // A folded text that does not come back (damaged by another tool) is asked of the
            // stored text, which always tells.
            if (!folded.isEmpty())
                c.verdict = query.fromFolded(folded.constData(), std::size_t(folded.size()));
        });
        bool ask = false;
        for (Candidate& c : batch) {
            if (c.verdict != Verdict::AskStored)
                continue;
            read.bindInt(1, c.rowid);
            if (read.step())
                c.stored = read.text(0);
            read.reset();
            ask = true;
        }
        if (ask) {
            onEveryCore(batch.size(), [&](std::size_t i) {
                Candidate& c = batch[i];
                if (c.verdict == Verdict::AskStored)
                    c.verdict = query.stored(c.stored) ? Verdict::Yes : Verdict::No;
            });
        }
        for (Candidate& c : batch) {
            if (c.verdict == Verdict::Yes)
                hits.emplace_back(std::move(c.key), c.rowid);
        }
        done += int(batch.size());
        if (query.working && more && total == 0) {
            // Counted only for a search long enough to show its progress.
            Stmt count(db, arg("SELECT count(*)" + from + where, t));
            bindCandidates(count);
            count.step();
            total = int(count.integer(0));
        }
        if (query.working && !batch.empty())
            query.working(done, std::max(done, total));
    }
    // In key order, so that the lookups and the hit table's indexes are walked, not jumped about.
    std::sort(hits.begin(), hits.end());
    for (const auto& [key, rowid] : hits) {
        insert.bindInt(1, rowid);
        insert.step();
        insert.reset();
        ++added;
    }
    return added;
}
