#include "store/SearchIndex.h"

#include "store/Connection.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The two indexed tables: their texts, their keys, and for notes the key of the owning source.
struct Indexed {
    const char* table;      // WebSites, Notes
    const char* keyField;   // NodeKeyValue, NoteKeyValue
    const char* infoField;  // WebSiteInfo, NoteInfo
    const char* textsTable; // the table of derived texts
};

constexpr Indexed kIndexed[2] = {
    {"WebSites", "NodeKeyValue", "WebSiteInfo", "SearchTextWebSites"},
    {"Notes", "NoteKeyValue", "NoteInfo", "SearchTextNotes"},
};

const Indexed& indexed(SearchIndex::Source source) {
    return kIndexed[source == SearchIndex::Source::WebSites ? 0 : 1];
}

// A statement of our own, for reading blobs in place while scanning.
class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw failure();
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void bindText(int index, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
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
    // Binds the values of kPut.
    void bindDerived(const QString& key, const SearchIndex::DerivedText& text) {
        const bool exact = text.exact && text.folded.isValidUtf16();
        bindInt(1, exact ? 1 : 0);
        bindBlob(2, exact ? text.folded.toUtf8() : QByteArray());
        bindText(3, key);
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
    QString text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        return data && bytes ? QString::fromUtf8(data, bytes) : QStringLiteral("");
    }
    // The column's bytes, valid until the next step.
    std::pair<const char*, int> blob(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return {data, sqlite3_column_bytes(m_stmt, column)};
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
        {"$T", t.table}, {"$K", t.keyField}, {"$I", t.infoField}, {"$X", t.textsTable}};
    for (const auto& [from, to] : names) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, 2, to);
    }
    return text;
}

// Stale marks the row for deriving again; its text is dropped at once so that a stale row can
// never be mistaken for a current one. Exact is clear when the folded text cannot decide a
// search by itself (it holds unpaired surrogates, which UTF-8 cannot carry, or the deriver said
// so): such a row is always confirmed from its stored RTF. Only the folded text is kept, so
// that what search adds to the file stays below the size of the stored texts.
const char* const kTable = "CREATE TABLE IF NOT EXISTS $X ("
                           " Key TEXT NOT NULL UNIQUE,"
                           " Stale INTEGER NOT NULL DEFAULT 1,"
                           " Exact INTEGER NOT NULL DEFAULT 0,"
                           " Folded BLOB)";
const char* const kStaleIndex = "CREATE INDEX IF NOT EXISTS $XStale ON $X (Key) WHERE Stale = 1";

// Marking stale is an UPDATE followed by an INSERT of a missing row rather than INSERT OR
// REPLACE, because an outer statement's own conflict clause would override the trigger's.
const char* const kMarkNew = "UPDATE $X SET Stale = 1, Exact = 0, Folded = NULL"
                             " WHERE Key = new.$K;"
                             " INSERT INTO $X (Key) SELECT new.$K"
                             " WHERE NOT EXISTS (SELECT 1 FROM $X WHERE Key = new.$K);";

const char* const kTriggerNames[] = {"$XInsert", "$XUpdate", "$XDelete"};

std::vector<std::string> triggers(const Indexed& t) {
    return {
        arg(std::string("CREATE TRIGGER IF NOT EXISTS $XInsert AFTER INSERT ON $T BEGIN ") + kMarkNew +
                " END",
            t),
        arg(std::string("CREATE TRIGGER IF NOT EXISTS $XUpdate AFTER UPDATE OF $K, $I ON $T BEGIN"
                        " DELETE FROM $X WHERE Key = old.$K AND old.$K IS NOT new.$K; ") +
                kMarkNew + " END",
            t),
        arg("CREATE TRIGGER IF NOT EXISTS $XDelete AFTER DELETE ON $T BEGIN"
            " DELETE FROM $X WHERE Key = old.$K; END",
            t),
    };
}

bool installed(sqlite3* db, const Indexed& t) {
    Stmt count(db, "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = ?1)"
                   " OR (type = 'trigger' AND tbl_name = ?2 AND name IN (?3, ?4, ?5))");
    count.bindText(1, QString::fromLatin1(t.textsTable));
    count.bindText(2, QString::fromLatin1(t.table));
    for (int i = 0; i < 3; ++i)
        count.bindText(3 + i, QString::fromStdString(arg(kTriggerNames[i], t)));
    count.step();
    return count.integer(0) == 4;
}

const char* const kPut = "UPDATE $X SET Stale = 0, Exact = ?1, Folded = ?2 WHERE Key = ?3";

bool tableExists(sqlite3* db, const char* table) {
    Stmt exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bindText(1, QString::fromLatin1(table));
    return exists.step();
}

// Both the table and its derived texts are there.
bool usable(sqlite3* db, const Indexed& t) {
    return tableExists(db, t.table) && tableExists(db, t.textsTable);
}

sqlite3* handle(const std::shared_ptr<store_detail::Connection>& connection) {
    if (!connection)
        throw DbError(dbtext::kDatabaseClosed);
    return connection->handle();
}

} // namespace

void SearchIndex::Install(Database& database) {
    sqlite3* db = handle(database.m_connection);
    for (const Indexed& t : kIndexed) {
        // A table missing from the file is reported by the query that needs it.
        if (installed(db, t) || !tableExists(db, t.table))
            continue;
        exec(db, arg(kTable, t));
        exec(db, arg(kStaleIndex, t));
        for (const std::string& trigger : triggers(t))
            exec(db, trigger);
        // Without the triggers, any write may have gone unseen: start from every row stale.
        exec(db, arg("DELETE FROM $X", t));
        exec(db, arg("INSERT INTO $X (Key) SELECT $K FROM $T", t));
    }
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
        Stmt count(db, arg("SELECT count(*) FROM $X WHERE Stale = 1", t));
        count.step();
        total += count.integer(0);
    }
    return int(total);
}

void SearchIndex::Store(Database& database, Source source, const QString& key, const DerivedText& text) {
    sqlite3* db = handle(database.m_connection);
    Stmt put(db, arg(kPut, indexed(source)));
    put.bindDerived(key, text);
    put.step();
}

void SearchIndex::Refresh(Database& database, const Deriver& derive, const Progress& progress) {
    sqlite3* db = handle(database.m_connection);
    int total = 0;
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t))
            continue;
        Stmt count(db, arg("SELECT count(*) FROM $X WHERE Stale = 1", t));
        count.step();
        total += int(count.integer(0));
    }
    if (total == 0)
        return;
    int done = 0;
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t))
            continue;
        // Keys first, then the rows: the stale index changes under the updates.
        std::vector<QString> keys;
        {
            Stmt stale(db, arg("SELECT Key FROM $X WHERE Stale = 1", t));
            while (stale.step())
                keys.push_back(stale.text(0));
        }
        Stmt read(db, arg("SELECT $I FROM $T WHERE $K = ?1", t));
        Stmt drop(db, arg("DELETE FROM $X WHERE Key = ?1", t));
        Stmt put(db, arg(kPut, t));
        for (const QString& key : keys) {
            read.bindText(1, key);
            if (read.step()) {
                const QString stored = read.text(0);
                read.reset();
                put.bindDerived(key, derive(stored));
                put.step();
                put.reset();
            } else {
                read.reset();
                drop.bindText(1, key);
                drop.step();
                drop.reset();
            }
            if (progress && (++done % 500 == 0 || done == total))
                progress(done, total);
        }
    }
}

namespace {

// The verdict function of one WriteHits statement, registered on the connection while the
// statement runs: only this program's own statement calls it, never a trigger.
constexpr const char* kVerdictFunction = "quellmark_search_verdict";
constexpr const char* kStoredFunction = "quellmark_search_stored";

void verdictOf(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* matcher = static_cast<const SearchIndex::Matcher*>(sqlite3_user_data(context));
    SearchIndex::Verdict verdict = SearchIndex::Verdict::AskStored;
    if (sqlite3_value_int(values[0]) != 0) {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(values[1]));
        const int size = sqlite3_value_bytes(values[1]);
        verdict = matcher->folded(data ? data : "", std::size_t(size));
    }
    sqlite3_result_int(context, verdict == SearchIndex::Verdict::No    ? 0
                                : verdict == SearchIndex::Verdict::Yes ? 1
                                                                       : 2);
}

void storedOf(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* matcher = static_cast<const SearchIndex::Matcher*>(sqlite3_user_data(context));
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const int size = sqlite3_value_bytes(values[0]);
    sqlite3_result_int(context, matcher->stored(data && size ? QString::fromUtf8(data, size) : QString()));
}

// Registers both functions for as long as it lives.
class MatcherFunctions {
public:
    MatcherFunctions(sqlite3* db, const SearchIndex::Matcher& matcher) : m_db(db) {
        auto* user = const_cast<SearchIndex::Matcher*>(&matcher);
        const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
        if (sqlite3_create_function_v2(db, kVerdictFunction, 2, flags, user, verdictOf, nullptr, nullptr,
                                       nullptr) != SQLITE_OK ||
            sqlite3_create_function_v2(db, kStoredFunction, 1, flags, user, storedOf, nullptr, nullptr,
                                       nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            drop();
            throw DbError(message);
        }
    }
    ~MatcherFunctions() { drop(); }
    MatcherFunctions(const MatcherFunctions&) = delete;
    MatcherFunctions& operator=(const MatcherFunctions&) = delete;

private:
    void drop() {
        sqlite3_create_function_v2(m_db, kVerdictFunction, 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
        sqlite3_create_function_v2(m_db, kStoredFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    }
    sqlite3* m_db;
};

} // namespace

long long SearchIndex::WriteHits(Database& database, Source source, const Matcher& matcher) {
    sqlite3* db = handle(database.m_connection);
    const Indexed& t = indexed(source);
    const MatcherFunctions functions(db, matcher);
    // The verdicts first, from the derived texts alone (materialized, so that each is asked
    // once); then a row's own table is looked up only for the rows that matched or may match,
    // and its stored text read only when the folded text could not tell.
    const std::string noteKey = source == Source::Notes ? "t.NoteKeyValue" : "'WebSite'";
    Stmt insert(db,
                arg("WITH v AS MATERIALIZED (SELECT Key, quellmark_search_verdict(Exact, Folded) AS verdict"
                    " FROM $X WHERE Stale = 0 AND Key IS NOT ?1)"
                    " INSERT INTO SearchNotes (NoteKeyValue, NodeKeyValue, Category)"
                    " SELECT " +
                        noteKey +
                        ", t.NodeKeyValue, t.Category FROM v CROSS JOIN $T AS t ON t.$K = v.Key"
                        " WHERE v.verdict <> 0 AND (v.verdict = 1 OR quellmark_search_stored(t.$I))",
                    t));
    if (source == Source::WebSites)
        insert.bindText(1, schema::kCategoriesKey);
    insert.step();
    return sqlite3_changes64(db);
}
