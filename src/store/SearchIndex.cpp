#include "store/SearchIndex.h"

#include "store/Connection.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <lz4.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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
    const char* wordsTable; // every word the index was given, once
    const char* wordGrams;  // the full-text index of those words' pieces, one document per word
};

constexpr Indexed kIndexed[2] = {
    {"WebSites", "NodeKeyValue", "WebSiteInfo", "SearchRowsWebSites", "SearchGramsWebSites", "WebSitesDocs",
     "SearchGramsWebSitesWords", "SearchGramsWebSitesWordPieces"},
    {"Notes", "NoteKeyValue", "NoteInfo", "SearchRowsNotes", "SearchGramsNotes", "NotesDocs",
     "SearchGramsNotesWords", "SearchGramsNotesWordPieces"},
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
    sqlite3_stmt* raw() const { return m_stmt; }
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

// The file's change counter (bytes 24-27 of its header), which every commit counts up by one,
// read from the file itself; -1 when it cannot be read. Asked while the connection holds a lock
// on the file, so that no commit comes in between.
long long changeCounter(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return -1;
    unsigned char bytes[4] = {};
    if (file->pMethods->xRead(file, bytes, 4, 24) != SQLITE_OK)
        return -1;
    return (static_cast<long long>(bytes[0]) << 24) | (static_cast<long long>(bytes[1]) << 16) |
           (static_cast<long long>(bytes[2]) << 8) | static_cast<long long>(bytes[3]);
}

// An empty set of the numbers 0 to last, as bits, 64 to a word.
std::vector<std::uint64_t> bitsFor(unsigned long long last) {
    return std::vector<std::uint64_t>(std::size_t(last / 64 + 1), 0);
}
void setBit(std::vector<std::uint64_t>& bits, unsigned long long at) {
    bits[std::size_t(at / 64)] |= std::uint64_t(1) << (at % 64);
}
// False beyond the set's end.
bool hasBit(const std::vector<std::uint64_t>& bits, unsigned long long at) {
    return at / 64 < bits.size() && ((bits[std::size_t(at / 64)] >> (at % 64)) & 1) != 0;
}

std::string arg(std::string text, const Indexed& t) {
    const std::pair<const char*, const char*> names[] = {
        {"$T", t.table},      {"$K", t.keyField},   {"$I", t.infoField}, {"$R", t.rowsTable},
        {"$G", t.gramsTable}, {"$W", t.wordsTable}, {"$P", t.wordGrams}};
    for (const auto& [from, to] : names) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, 2, to);
    }
    return text;
}

// Raised whenever what search keeps changes its layout or what goes into the index, so that a
// file indexed by another version is indexed again rather than searched with pieces cut
// differently.
constexpr int kGramsVersion = 6;
const char* const kVersionName = "GramsVersion";

const char* const kStateTable =
    "CREATE TABLE IF NOT EXISTS SearchState (Name TEXT PRIMARY KEY, Value INTEGER NOT NULL)";

// One row per text, by the rowid of the text's row. Doc is the index's document of the text;
// deriving a row again gives it a new document (Docs in SearchState counts them), and the old one
// is let go: it stays in the index until the index is built again, but no row refers to it. Gen
// counts the writes of the text, so that a text derived in the background is kept only if it is
// still the one stored. Exact is set when the plain text is kept and folding keeps every word as
// it is: only then may the index and the plain text answer without the stored RTF.
const char* const kRowsTable = "CREATE TABLE IF NOT EXISTS $R ("
                               " Id INTEGER PRIMARY KEY,"
                               " Doc INTEGER,"
                               " Gen INTEGER NOT NULL DEFAULT 0,"
                               " Stale INTEGER NOT NULL DEFAULT 1,"
                               " Exact INTEGER NOT NULL DEFAULT 0,"
                               " Plain BLOB)";
// A condition on Id that every row meets. Without it the planner counts the stale or inexact rows
// by scanning the whole covering index of documents (it keeps no statistics that would tell it the
// partial index is nearly empty): 20 ms at 300,000 notes, where the partial index answers at once.
std::string anyId(const std::string& alias) {
    return " AND " + alias + "Id >= -9223372036854775807 - 1";
}
const char* const kRowsIndexes[] = {
    "CREATE INDEX IF NOT EXISTS $RStale ON $R (Id) WHERE Stale = 1",
    "CREATE INDEX IF NOT EXISTS $RDoc ON $R (Doc, Stale, Exact)",
    // What a hit row needs of a text's row, read without its long text.
    "CREATE INDEX IF NOT EXISTS $RHits ON $T ($K, NodeKeyValue, Category)",
    // The few rows every search confirms one by one, found without reading the others.
    "CREATE INDEX IF NOT EXISTS $RInexact ON $R (Id) WHERE Stale = 0 AND Exact = 0",
};
// Contentless with no positions: only which documents hold a word is kept, which is all a
// search needs. Every word of a document is made of ASCII letters and digits, so the ASCII
// tokenizer keeps each whole.
const char* const kGramsTable = "CREATE VIRTUAL TABLE $G USING fts5(Grams, content='', detail=none,"
                                " columnsize=0, tokenize='ascii')";

// The words of the texts, each once ("x" and the word as written, or "y" and the word case-folded
// where folding changes it, in UTF-8), and an index of their three-unit pieces: a search for a text inside
// longer words finds the words that hold it there, and then the texts by their tokens. Words are never taken
// out, as documents are not: a word no text holds any more only finds no row.
const char* const kWordsTable =
    "CREATE TABLE IF NOT EXISTS $W (Id INTEGER PRIMARY KEY, Word TEXT NOT NULL UNIQUE)";
const char* const kWordGramsTable = "CREATE VIRTUAL TABLE $P USING fts5(Grams, content='', detail=none,"
                                    " columnsize=0, tokenize='ascii')";

// Marking stale is an UPDATE followed by an INSERT of a missing row rather than INSERT OR
// REPLACE, because an outer statement's own conflict clause would override the trigger's.
const char* const kMarkNew = "UPDATE $R SET Stale = 1, Gen = Gen + 1, Exact = 0, Doc = NULL, Plain = NULL"
                             " WHERE Id = new.rowid;"
                             " INSERT INTO $R (Id) SELECT new.rowid"
                             " WHERE NOT EXISTS (SELECT 1 FROM $R WHERE Id = new.rowid);";

// The hit rows' look-up indexes, by source and by note: each as the schema holds its statement.
const char* const kHitIndexes[] = {
    "CREATE INDEX SearchNotesBySite ON SearchNotes (NodeKeyValue)",
    "CREATE INDEX SearchNotesByNote ON SearchNotes (NoteKeyValue)",
};

// The name an index statement makes.
std::string indexName(const std::string& statement) {
    const std::size_t from = std::strlen("CREATE INDEX ");
    return statement.substr(from, statement.find(' ', from) - from);
}

const char* const kTriggerNames[] = {"$RInsert", "$RUpdate", "$RDelete"};
constexpr int kTriggerCount = 3;

// An update marks the row stale only when the text changed (or the row moved to another rowid):
// moving a source to another category leaves its text derived.
std::vector<std::string> triggers(const Indexed& t) {
    return {
        arg(std::string("CREATE TRIGGER $RInsert AFTER INSERT ON $T BEGIN ") + kMarkNew + " END", t),
        arg(std::string("CREATE TRIGGER $RUpdate AFTER UPDATE ON $T"
                        " WHEN old.rowid IS NOT new.rowid OR old.$I IS NOT new.$I BEGIN"
                        " DELETE FROM $R WHERE Id = old.rowid AND old.rowid IS NOT new.rowid; ") +
                kMarkNew + " END",
            t),
        arg("CREATE TRIGGER $RDelete AFTER DELETE ON $T BEGIN DELETE FROM $R WHERE Id = old.rowid; END", t),
    };
}

// What earlier versions kept for search.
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
    for (int i = 0; i < kTriggerCount; ++i)
        count.bindText(4 + i, QString::fromStdString(arg(kTriggerNames[i], t)));
    count.step();
    return count.integer(0) == 2 + kTriggerCount;
}

// Both the table and what search keeps of it are there.
bool usable(sqlite3* db, const Indexed& t) {
    return tableExists(db, t.table) && tableExists(db, t.rowsTable) && tableExists(db, t.gramsTable);
}

// The SearchState entries telling after which document the table of words holds every word (a
// file indexed before the table was kept gets it empty, and its documents up to then are read as
// before), and the documents there were when words were last added: fewer than there are, and
// another program (an earlier version) added documents without their words.
std::string wordsFromName(const Indexed& t) {
    return std::string(t.docsName) + "WordsFrom";
}
std::string wordsThroughName(const Indexed& t) {
    return std::string(t.docsName) + "WordsThrough";
}

bool wordsKept(sqlite3* db, const Indexed& t) {
    return tableExists(db, t.wordsTable) && tableExists(db, t.wordGrams);
}

// The document after which every one has its words in the table of words: every document when
// the state is missing.
long long wordsFrom(sqlite3* db, const Indexed& t, long long documents) {
    const long long from = stateValue(db, wordsFromName(t).c_str());
    return from < 0 ? documents : from;
}

// Makes the table of words and its index anew, empty, for the documents after from (the count of
// documents now).
void makeWordTables(sqlite3* db, const Indexed& t, long long from) {
    exec(db, arg("DROP TABLE IF EXISTS $P", t));
    exec(db, arg("DROP TABLE IF EXISTS $W", t));
    exec(db, arg(kWordsTable, t));
    exec(db, arg(kWordGramsTable, t));
    setStateValue(db, wordsFromName(t), from);
    setStateValue(db, wordsThroughName(t), from);
}

// The SearchState entry telling how many documents the index had been given when its segments
// were last merged into one, or kMerging while a merge is under way.
std::string mergedName(const Indexed& t) {
    return std::string(t.docsName) + "Merged";
}
constexpr long long kMerging = -2;

// An empty index: every row stale, no documents.
void resetIndex(sqlite3* db, const Indexed& t) {
    exec(db, arg("DROP TABLE IF EXISTS $G", t));
    exec(db, arg(kGramsTable, t));
    makeWordTables(db, t, 0);
    exec(db, arg("UPDATE $R SET Stale = 1, Gen = Gen + 1, Exact = 0, Doc = NULL, Plain = NULL"
                 " WHERE Stale = 0",
                 t));
    setStateValue(db, t.docsName, 0);
    setStateValue(db, mergedName(t), 0);
}

// Makes the tables and triggers of one table anew, every row stale.
void installTable(sqlite3* db, const Indexed& t) {
    for (const char* name : kTriggerNames)
        exec(db, arg(std::string("DROP TRIGGER IF EXISTS ") + name, t));
    exec(db, arg("DROP TABLE IF EXISTS $R", t));
    exec(db, arg(kRowsTable, t));
    for (const char* index : kRowsIndexes)
        exec(db, arg(index, t));
    for (const std::string& trigger : triggers(t))
        exec(db, trigger);
    // Without the triggers, any write may have gone unseen: start from every row stale.
    exec(db, arg("INSERT INTO $R (Id) SELECT rowid FROM $T", t));
    resetIndex(db, t);
}

// Documents are never taken out of the index one by one (that needs the exact words they were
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
        Stmt count(db, arg("SELECT count(*) FROM $R WHERE Doc IS NOT NULL", t));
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

// ---- The words of a document --------------------------------------------------------------

void appendHex(QByteArray& out, char16_t unit) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append(kDigits[(unit >> 12) & 0xf]);
    out.append(kDigits[(unit >> 8) & 0xf]);
    out.append(kDigits[(unit >> 4) & 0xf]);
    out.append(kDigits[unit & 0xf]);
}

// A piece of one to three UTF-16 units, packed: its length above the units, and above that
// whether it is the folded form of a piece that folding changed.
constexpr quint64 kFoldedPiece = quint64(1) << 52;

quint64 piece(const char16_t* units, int length) {
    quint64 packed = quint64(length) << 48;
    for (int i = 0; i < length; ++i)
        packed |= quint64(units[i]) << (16 * (2 - i));
    return packed;
}

// Whether the index keeps a piece: every piece of one or two units, and those of three that
// neither start nor end with a blank. Those would be a seventh of the index: the words on both
// sides of a blank are kept as boundary tokens (below), and a search text's pieces that start or
// end with a blank are asked as their two-unit pieces.
bool keptPiece(const char16_t* units, int length) {
    return length < 3 || (units[0] != u' ' && units[length - 1] != u' ');
}

// The index's word for a piece: four hex digits per unit (so that no two pieces share a word),
// after an "f" for a folded form (its length then is not a multiple of four).
void appendPiece(QByteArray& out, quint64 packed) {
    if (packed & kFoldedPiece)
        out.append('f');
    const int length = int((packed >> 48) & 0xf);
    for (int i = 0; i < length; ++i)
        appendHex(out, char16_t((packed >> (16 * (2 - i))) & 0xffff));
}

// The index's word for a word of the text: "x" and its units as they are, or "y" and its units
// case-folded (only where folding changed it). A word joined to others by apostrophes ("don't")
// is also kept whole, as "a" and its units, or "b" and its units case-folded.
enum class WordKind { Word, Joined };
QByteArray wordToken(WordKind kind, bool folded, const char16_t* units, qsizetype length) {
    QByteArray out;
    out.reserve(1 + length * 4);
    if (kind == WordKind::Word)
        out.append(folded ? 'y' : 'x');
    else
        out.append(folded ? 'b' : 'a');
    for (qsizetype i = 0; i < length; ++i)
        appendHex(out, units[i]);
    return out;
}

// Two words with one blank between them, as one token: "p" (or "q" for the case-folded text),
// then three units of each word, nearest the blank first, in the order of kBoundaryOrder. A unit
// is written as itself when it is a lower-case letter other than "z" or a digit, else as "z" and
// four hex digits; "zg" stands for a unit beyond a word's end. Texts hold far more such pairs
// than words, and most of them are letters: written short, they keep the index small.
//
// A search text of two short words is then a prefix of the tokens of exactly the texts that hold
// it, when its units are the first ones of that order. The order takes the second word's first
// unit, the first word's last two, then the second word's next two: it answers "of the", "to be"
// and "is a" (words of two and three, two and two, two and one units) and "and the"; a search
// text of longer words, or of more words, is at least narrowed down by each of its blanks.
// A word of a text: a run of letters and digits, [start, end) in UTF-16 units.
struct WordRun {
    qsizetype start;
    qsizetype end;
};

// Whether two words of a text have exactly one blank between them.
bool oneBlankBetween(const char16_t* units, const WordRun& first, const WordRun& second) {
    return second.start == first.end + 1 && units[first.end] == u' ';
}

struct BoundaryUnit {
    bool second; // of the second word (counted from its start), or of the first (from its end)
    int index;
};
constexpr int kBoundaryUnits = 3;
constexpr BoundaryUnit kBoundaryOrder[2 * kBoundaryUnits] = {{true, 0}, {false, 0}, {false, 1},
                                                             {true, 1}, {true, 2},  {false, 2}};

void appendBoundaryUnit(QByteArray& out, char16_t unit) {
    if ((unit >= u'a' && unit < u'z') || (unit >= u'0' && unit <= u'9')) {
        out.append(char(unit));
    } else {
        out.append('z');
        appendHex(out, unit);
    }
}

// The unit of a word pair at a place of kBoundaryOrder: -1 beyond the word's end.
int boundaryUnit(const char16_t* units, const WordRun& first, const WordRun& second, BoundaryUnit place) {
    if (place.second)
        return second.start + place.index < second.end ? units[second.start + place.index] : -1;
    return first.end - 1 - place.index >= first.start ? units[first.end - 1 - place.index] : -1;
}

QByteArray boundaryToken(bool folded, const char16_t* units, const WordRun& first, const WordRun& second) {
    QByteArray out;
    out.reserve(1 + 10 * kBoundaryUnits);
    out.append(folded ? 'q' : 'p');
    for (const BoundaryUnit place : kBoundaryOrder) {
        const int unit = boundaryUnit(units, first, second, place);
        if (unit >= 0)
            appendBoundaryUnit(out, char16_t(unit));
        else
            out.append("zg");
    }
    return out;
}

// A search that has confirmed candidates for this long counts them, so that its progress can
// tell how far it is (callers show progress only after half a second). Counting runs the index's
// query a second time: 13-33 ms for a query of a thousand hits at 100,000 sources, which a quick
// search spares.
constexpr qint64 kCountAfterMs = 300;

// Longer words are not indexed as words: a search for one is narrowed down by its pieces. A text
// that holds one has the token below, so that a search inside words reads it.
constexpr qsizetype kMostWordUnits = 64;
const char* const kLongWordToken = "l";
// A search text of fewer units is a piece the index keeps: only words of at least this many units
// go into the table of words.
constexpr qsizetype kWordsFrom = 4;

char32_t codePoint(const char16_t* units, qsizetype size, qsizetype i, int* length) {
    const char16_t c = units[i];
    if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
        *length = 2;
        return QChar::surrogateToUcs4(c, units[i + 1]);
    }
    *length = 1;
    return c;
}

bool isWordChar(char32_t c) {
    return QChar::isLetterOrNumber(c);
}

bool isApostrophe(char32_t c) {
    return c == u'\'' || c == 0x2019;
}

// Whether a search text is one word exactly (letters and digits only, short enough to be
// indexed as a word).
bool isOneWord(const QString& text) {
    if (text.isEmpty() || text.size() > kMostWordUnits || !text.isValidUtf16())
        return false;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size();) {
        int length = 1;
        if (!isWordChar(codePoint(units, text.size(), i, &length)))
            return false;
        i += length;
    }
    return true;
}

// Whether a search text is words joined by apostrophes exactly ("don't", "o'clock"): letters,
// digits and apostrophes, with a letter or digit first and last, short enough to be indexed.
bool isJoinedWords(const QString& text) {
    if (text.isEmpty() || text.size() > kMostWordUnits || !text.isValidUtf16())
        return false;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    bool joined = false;
    char32_t last = 0;
    for (qsizetype i = 0; i < text.size();) {
        int length = 1;
        last = codePoint(units, text.size(), i, &length);
        if (isApostrophe(last)) {
            if (i == 0)
                return false;
            joined = true;
        } else if (!isWordChar(last)) {
            return false;
        }
        i += length;
    }
    return joined && !isApostrophe(last);
}

// Calls each(WordRun) for every word of a text, in order.
template <typename Each> void forEachWord(const char16_t* units, qsizetype size, const Each& each) {
    for (qsizetype i = 0; i < size;) {
        int length = 1;
        if (!isWordChar(codePoint(units, size, i, &length))) {
            i += length;
            continue;
        }
        const qsizetype start = i;
        while (i < size && isWordChar(codePoint(units, size, i, &length)))
            i += length;
        each(WordRun{start, i});
    }
}

// Whether a search text is a single piece the index keeps: then the index decides on its own.
bool isKeptPiece(const QString& needle) {
    const auto* units = reinterpret_cast<const char16_t*>(needle.utf16());
    return needle.size() < 3 || (needle.size() == 3 && keptPiece(units, 3));
}

// An open-addressing set of packed pieces (never 0: the length is packed in), grown at half
// full: a text has far fewer distinct pieces than characters, and every character is three
// lookups, so this is most of deriving a long text.
class PieceSet {
public:
    void insert(quint64 packed) {
        std::size_t mask = m_cells.size() - 1;
        std::size_t at = slot(packed, mask);
        while (m_cells[at] != 0) {
            if (m_cells[at] == packed)
                return;
            at = (at + 1) & mask;
        }
        m_cells[at] = packed;
        if (++m_count * 2 <= m_cells.size())
            return;
        std::vector<quint64> old(m_cells.size() * 2, 0);
        old.swap(m_cells);
        mask = m_cells.size() - 1;
        for (const quint64 kept : old) {
            if (kept == 0)
                continue;
            std::size_t to = slot(kept, mask);
            while (m_cells[to] != 0)
                to = (to + 1) & mask;
            m_cells[to] = kept;
        }
    }
    std::size_t size() const { return m_count; }
    const std::vector<quint64>& cells() const { return m_cells; }

private:
    static std::size_t slot(quint64 packed, std::size_t mask) {
        return std::size_t((packed * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
    }
    std::vector<quint64> m_cells = std::vector<quint64>(1024, 0);
    std::size_t m_count = 0;
};

// A word as the table of words keeps it: "x" and the word as written, or "y" and the word
// case-folded, in UTF-8 (a word holds no unpaired surrogate: it is not a letter).
QByteArray wordEntry(bool folded, const char16_t* units, qsizetype length) {
    return QByteArray(folded ? "y" : "x") + QStringView(units, length).toUtf8();
}

// Every distinct piece and word of a derived text, as one document; its words of kWordsFrom units
// or more go into held as well, as the table of words keeps them.
QByteArray documentOf(const SearchIndex::DerivedText& text, std::vector<QByteArray>& held) {
    const auto* plain = reinterpret_cast<const char16_t*>(text.plain.utf16());
    const auto* folded = reinterpret_cast<const char16_t*>(text.folded.utf16());
    const qsizetype size = std::min(text.plain.size(), text.folded.size());
    PieceSet pieces;
    for (qsizetype i = 0; i < size; ++i) {
        for (int length = 1; length <= 3 && i + length <= size && keptPiece(plain + i, length); ++length) {
            const quint64 as = piece(plain + i, length);
            pieces.insert(as);
            const quint64 fold = piece(folded + i, length);
            if (fold != as)
                pieces.insert(fold | kFoldedPiece);
        }
    }
    QSet<QByteArray> words;
    QSet<QByteArray> longEnough;
    bool tooLong = false;
    std::optional<WordRun> previous;
    forEachWord(plain, size, [&](const WordRun& word) {
        if (previous && oneBlankBetween(plain, *previous, word)) {
            const QByteArray as = boundaryToken(false, plain, *previous, word);
            words.insert(as);
            const QByteArray fold = boundaryToken(true, folded, *previous, word);
            if (QByteArrayView(fold).sliced(1) != QByteArrayView(as).sliced(1))
                words.insert(fold);
        }
        previous = word;
        const qsizetype units = word.end - word.start;
        if (units > kMostWordUnits) {
            tooLong = true;
            return;
        }
        words.insert(wordToken(WordKind::Word, false, plain + word.start, units));
        if (units >= kWordsFrom)
            longEnough.insert(wordEntry(false, plain + word.start, units));
        if (std::char_traits<char16_t>::compare(plain + word.start, folded + word.start,
                                                std::size_t(units)) != 0) {
            words.insert(wordToken(WordKind::Word, true, folded + word.start, units));
            if (units >= kWordsFrom)
                longEnough.insert(wordEntry(true, folded + word.start, units));
        }
    });
    if (tooLong)
        words.insert(kLongWordToken);
    held.assign(longEnough.begin(), longEnough.end());
    // Words joined by apostrophes: each longest run of letters, digits and apostrophes, without
    // the apostrophes at its ends, that still holds one.
    for (qsizetype i = 0; i < size;) {
        int length = 1;
        const char32_t c = codePoint(plain, size, i, &length);
        if (!isWordChar(c) && !isApostrophe(c)) {
            i += length;
            continue;
        }
        qsizetype start = i;
        qsizetype end = i;
        while (i < size) {
            const char32_t d = codePoint(plain, size, i, &length);
            if (isWordChar(d))
                end = i + length;
            else if (!isApostrophe(d))
                break;
            else if (end == start)
                start = i + length; // an apostrophe before the first word
            i += length;
        }
        const qsizetype units = end - start;
        if (units <= 0 || units > kMostWordUnits ||
            std::none_of(plain + start, plain + end, [](char16_t u) { return isApostrophe(u); }))
            continue;
        words.insert(wordToken(WordKind::Joined, false, plain + start, units));
        if (std::char_traits<char16_t>::compare(plain + start, folded + start, std::size_t(units)) != 0)
            words.insert(wordToken(WordKind::Joined, true, folded + start, units));
    }
    QByteArray document;
    document.reserve(qsizetype(pieces.size()) * 10 + words.size() * 20);
    for (const quint64 packed : pieces.cells()) {
        if (packed == 0)
            continue;
        appendPiece(document, packed);
        document.append(' ');
    }
    for (const QByteArray& word : words) {
        document.append(word);
        document.append(' ');
    }
    return document;
}

// The word of an entry of the table of words.
QString wordOfEntry(QByteArrayView entry) {
    return entry.isEmpty() ? QString() : QString::fromUtf8(entry.sliced(1));
}

// The document of a word in the index of words: its distinct three-unit pieces, as the index of
// texts writes them.
QByteArray wordPieces(const QByteArray& entry) {
    const QString word = wordOfEntry(entry);
    const auto* units = reinterpret_cast<const char16_t*>(word.utf16());
    QSet<quint64> seen;
    QByteArray document;
    for (qsizetype i = 0; i + 3 <= word.size(); ++i) {
        const quint64 packed = piece(units + i, 3);
        if (seen.contains(packed))
            continue;
        seen.insert(packed);
        appendPiece(document, packed);
        document.append(' ');
    }
    return document;
}

// ---- Queries of the index -------------------------------------------------------------------

// The documents of the index that sql (its MATCH bound to match) selects.
std::vector<long long> documentsMatching(sqlite3* db, const std::string& sql, const QByteArray& match) {
    std::vector<long long> held;
    Stmt docs(db, sql);
    docs.bindTextBytes(1, match);
    while (docs.step())
        held.push_back(docs.integer(0));
    return held;
}

// The set of those of documents 1 to last: the others are no row's (the checks make such rows
// stale).
std::vector<std::uint64_t> bitsOf(const std::vector<long long>& held, long long last) {
    std::vector<std::uint64_t> bits = bitsFor(static_cast<unsigned long long>(last));
    for (const long long doc : held) {
        if (doc >= 1 && doc <= last)
            setBit(bits, static_cast<unsigned long long>(doc));
    }
    return bits;
}

// One piece of the search text as a query: as it is with case, or as either form without.
void appendPieceQuery(QByteArray& match, quint64 packed, bool matchCase) {
    if (!match.isEmpty())
        match.append(" AND ");
    if (matchCase) {
        match.append('"');
        appendPiece(match, packed);
        match.append('"');
        return;
    }
    match.append("(\"");
    appendPiece(match, packed);
    match.append("\" OR \"");
    appendPiece(match, packed | kFoldedPiece);
    match.append("\")");
}

// The rows whose documents hold every piece a text holding the search text must hold: the text
// itself when it is short and kept as a piece, else its three-unit pieces (at most a few dozen,
// spread over it), each of those not kept by its two two-unit pieces. Without case the pieces are
// the folded text's.
QByteArray piecesQuery(const QString& needle, bool matchCase) {
    const auto* units = reinterpret_cast<const char16_t*>(needle.utf16());
    const int size = int(needle.size());
    QByteArray match;
    if (isKeptPiece(needle)) {
        appendPieceQuery(match, piece(units, size), matchCase);
        return match;
    }
    constexpr int kMostPieces = 32;
    const int count = size - 2;
    QSet<quint64> seen;
    const auto add = [&](const char16_t* at, int length) {
        const quint64 packed = piece(at, length);
        if (!seen.contains(packed)) {
            seen.insert(packed);
            appendPieceQuery(match, packed, matchCase);
        }
    };
    for (int k = 0; k < std::min(count, kMostPieces); ++k) {
        const int at = count <= kMostPieces ? k : int((long long)k * (count - 1) / (kMostPieces - 1));
        if (keptPiece(units + at, 3)) {
            add(units + at, 3);
        } else {
            add(units + at, 2);
            add(units + at + 1, 2);
        }
    }
    return match;
}

// The rows holding the search text as a whole word, when it is one word, or as words joined by
// apostrophes (kind Joined).
QByteArray wordQuery(const SearchIndex::Query& query, WordKind kind = WordKind::Word) {
    const QString& word = query.matchCase ? query.text : query.folded;
    const auto* units = reinterpret_cast<const char16_t*>(word.utf16());
    QByteArray match = "\"" + wordToken(kind, false, units, word.size()) + "\"";
    if (!query.matchCase)
        match = "(" + match + " OR \"" + wordToken(kind, true, units, word.size()) + "\")";
    return match;
}

// What the blanks of a search text ask of the boundary tokens: for each blank between two words of
// it (a few at most), a text holding the search text holds a token of the words around that blank
// with the prefix their units fix. exact: the search text is two words of at most three units
// each, all of them in the prefix, so that the texts with such a token are exactly those holding
// it (whole words aside).
struct BoundaryQuery {
    QByteArray match;
    bool exact = false;
};

BoundaryQuery boundaryQuery(const QString& needle, bool matchCase) {
    const auto* units = reinterpret_cast<const char16_t*>(needle.utf16());
    const qsizetype size = needle.size();
    std::vector<WordRun> words;
    forEachWord(units, size, [&words](const WordRun& word) { words.push_back(word); });
    constexpr int kMostBlanks = 4;
    BoundaryQuery query;
    int blanks = 0;
    for (std::size_t w = 1; w < words.size() && blanks < kMostBlanks; ++w) {
        const WordRun& first = words[w - 1];
        const WordRun& second = words[w];
        if (!oneBlankBetween(units, first, second))
            continue;
        QByteArray prefix;
        int fixed = 0;
        for (const BoundaryUnit place : kBoundaryOrder) {
            const int unit = boundaryUnit(units, first, second, place);
            if (unit < 0)
                break;
            appendBoundaryUnit(prefix, char16_t(unit));
            ++fixed;
        }
        // A prefix of fewer units is held by so many tokens that reading them all costs more than
        // it saves (a unit on each side: the three-unit piece tells that much at once).
        if (fixed < 3)
            continue;
        const qsizetype firstUnits = first.end - first.start;
        const qsizetype secondUnits = second.end - second.start;
        // Only a search text that is two words and the blank between them can be exact.
        query.exact = words.size() == 2 && first.start == 0 && second.end == size &&
                      firstUnits <= kBoundaryUnits && secondUnits <= kBoundaryUnits &&
                      fixed == firstUnits + secondUnits;
        if (!query.match.isEmpty())
            query.match.append(" AND ");
        if (matchCase)
            query.match.append("\"p" + prefix + "\"*");
        else
            query.match.append("(\"p" + prefix + "\"* OR \"q" + prefix + "\"*)");
        ++blanks;
    }
    return query;
}

// ---- Plain texts, compressed ----------------------------------------------------------------

// A kept plain text: its size (four bytes, little-endian), the rowid of its text's row (eight
// bytes), then its LZ4 block. The rowid ties it to its row: one copied to another row by another
// tool is not taken for that row's text.
constexpr int kPlainHeader = 12;

QByteArray compress(const QByteArray& plain, long long rowid) {
    const int bound = LZ4_compressBound(int(plain.size()));
    QByteArray out(kPlainHeader + bound, Qt::Uninitialized);
    const auto size = quint32(plain.size());
    for (int i = 0; i < 4; ++i)
        out[i] = char((size >> (8 * i)) & 0xff);
    for (int i = 0; i < 8; ++i)
        out[4 + i] = char((quint64(rowid) >> (8 * i)) & 0xff);
    const int written =
        LZ4_compress_default(plain.constData(), out.data() + kPlainHeader, int(plain.size()), bound);
    out.resize(kPlainHeader + written);
    return out;
}

// False when the blob is no plain text this program kept for the row (damaged, or written by
// another tool).
bool decompress(const char* data, std::size_t size, long long rowid, std::string& out) {
    if (size < std::size_t(kPlainHeader))
        return false;
    quint32 plain = 0;
    for (int i = 0; i < 4; ++i)
        plain |= quint32(static_cast<unsigned char>(data[i])) << (8 * i);
    quint64 owner = 0;
    for (int i = 0; i < 8; ++i)
        owner |= quint64(static_cast<unsigned char>(data[4 + i])) << (8 * i);
    if (owner != quint64(rowid) || plain > (quint32(1) << 30))
        return false;
    out.resize(plain);
    const int compressed = int(size) - kPlainHeader;
    if (plain == 0)
        return compressed <= 1;
    return LZ4_decompress_safe(data + kPlainHeader, out.data(), compressed, int(plain)) == int(plain);
}

// ---- Running work on every core -------------------------------------------------------------

// What a worker throws (running out of memory on a long text) is thrown again here, once every
// worker has ended.
template <typename Work> void onEveryCore(std::size_t count, const Work& work) {
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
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
}

// ---- Deriving ---------------------------------------------------------------------------------

// Where Take goes on from: the last rowid taken of each table.
struct Cursor {
    long long after[2] = {0, 0};
};

std::vector<SearchIndex::Pending> take(sqlite3* db, int rows, qint64 bytes, Cursor& cursor) {
    std::vector<SearchIndex::Pending> batch;
    qint64 taken = 0;
    for (int i = 0; i < 2 && int(batch.size()) < rows && (batch.empty() || taken < bytes); ++i) {
        const Indexed& t = kIndexed[i];
        if (!usable(db, t))
            continue;
        Stmt select(db, arg("SELECT r.Id, r.Gen, t.rowid IS NULL, t.$I FROM $R AS r INDEXED BY $RStale"
                            " LEFT JOIN $T AS t ON t.rowid = r.Id"
                            " WHERE r.Stale = 1 AND r.Id > ?1 ORDER BY r.Id",
                            t));
        select.bindInt(1, cursor.after[i]);
        while (int(batch.size()) < rows && (batch.empty() || taken < bytes) && select.step()) {
            SearchIndex::Pending pending;
            pending.source = i == 0 ? SearchIndex::Source::WebSites : SearchIndex::Source::Notes;
            pending.id = select.integer(0);
            pending.gen = select.integer(1);
            pending.gone = select.integer(2) != 0;
            if (!pending.gone)
                pending.stored = select.text(3);
            taken += pending.stored.size() * 2 + 64;
            cursor.after[i] = pending.id;
            batch.push_back(std::move(pending));
        }
    }
    return batch;
}

void put(sqlite3* db, const std::vector<SearchIndex::Prepared>& prepared) {
    for (int i = 0; i < 2; ++i) {
        const Indexed& t = kIndexed[i];
        const SearchIndex::Source source =
            i == 0 ? SearchIndex::Source::WebSites : SearchIndex::Source::Notes;
        if (std::none_of(prepared.begin(), prepared.end(),
                         [source](const SearchIndex::Prepared& p) { return p.source == source; }))
            continue;
        if (!usable(db, t))
            continue;
        Stmt drop(db, arg("DELETE FROM $R WHERE Id = ?1 AND Gen = ?2 AND Stale = 1", t));
        Stmt row(db, arg("UPDATE $R SET Stale = 0, Doc = ?3, Exact = ?4, Plain = ?5"
                         " WHERE Id = ?1 AND Gen = ?2 AND Stale = 1",
                         t));
        Stmt insert(db, arg("INSERT INTO $G (rowid, Grams) VALUES (?1, ?2)", t));
        // Made by the checks in a file indexed before it was kept.
        const bool keepWords = wordsKept(db, t);
        std::optional<Stmt> addWord;
        std::optional<Stmt> addWordPieces;
        if (keepWords) {
            addWord.emplace(db, arg("INSERT OR IGNORE INTO $W (Word) VALUES (?1)", t));
            addWordPieces.emplace(db, arg("INSERT INTO $P (rowid, Grams) VALUES (?1, ?2)", t));
        }
        QSet<QByteArray> wordsAdded; // in this batch: most words are in most texts
        long long documents = std::max(0LL, stateValue(db, t.docsName));
        for (const SearchIndex::Prepared& p : prepared) {
            if (p.source != source)
                continue;
            if (p.gone) {
                drop.bindInt(1, p.id);
                drop.bindInt(2, p.gen);
                drop.step();
                drop.reset();
                continue;
            }
            row.bindInt(1, p.id);
            row.bindInt(2, p.gen);
            row.bindInt(3, documents + 1);
            row.bindInt(4, p.exact ? 1 : 0);
            if (!p.plain.isEmpty())
                row.bindBlob(5, p.plain);
            row.step();
            row.reset();
            if (sqlite3_changes(db) == 0)
                continue; // written again meanwhile: still stale
            ++documents;
            insert.bindInt(1, documents);
            insert.bindTextBytes(2, p.document);
            insert.step();
            insert.reset();
            for (const QByteArray& word : p.words) {
                if (!keepWords)
                    break;
                if (wordsAdded.contains(word))
                    continue;
                wordsAdded.insert(word);
                addWord->bindTextBytes(1, word);
                addWord->step();
                addWord->reset();
                if (sqlite3_changes(db) == 0)
                    continue; // kept already
                addWordPieces->bindInt(1, sqlite3_last_insert_rowid(db));
                addWordPieces->bindTextBytes(2, wordPieces(word));
                addWordPieces->step();
                addWordPieces->reset();
            }
        }
        setStateValue(db, t.docsName, documents);
        if (keepWords)
            setStateValue(db, wordsThroughName(t), documents);
    }
}

// ---- Checks -------------------------------------------------------------------------------

// The number of documents a full-text index holds, as FTS5 keeps it (the first number of its
// averages record); -1 when it cannot be read.
long long indexedDocuments(sqlite3* db, const char* index) {
    const std::string data = std::string(index) + "_data";
    if (!tableExists(db, data.c_str()))
        return -1;
    Stmt read(db, "SELECT block FROM \"" + data + "\" WHERE id = 1");
    if (!read.step())
        return 0;
    const QByteArray block = read.bytes(0);
    if (block.isEmpty())
        return 0;
    // SQLite's varint: seven bits a byte, most significant first.
    quint64 value = 0;
    for (int i = 0; i < std::min<int>(int(block.size()), 9); ++i) {
        const auto byte = static_cast<unsigned char>(block[i]);
        if (i == 8)
            return (long long)((value << 8) | byte);
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            return (long long)value;
    }
    return -1;
}

// Whether the index of words holds a document for every word kept, and no other. Words are
// numbered from 1 and never taken out: quickly, the highest number tells; thoroughly, the count
// (a search also finds a word missing among those it asks for; Compare checks the words
// themselves against the texts).
bool wordsIndexed(sqlite3* db, const Indexed& t, bool thoroughly, long long* words = nullptr,
                  long long* indexed = nullptr) {
    Stmt count(db, arg(thoroughly ? "SELECT count(*) FROM $W" : "SELECT coalesce(max(Id), 0) FROM $W", t));
    count.step();
    const long long kept = count.integer(0);
    const long long held = indexedDocuments(db, t.wordGrams);
    if (words)
        *words = kept;
    if (indexed)
        *indexed = held;
    return kept == held;
}

// Count, highest and sum of the rowids: rows missing or extra show in one of them.
struct RowSums {
    long long count = 0;
    long long highest = 0;
    double sum = 0;
    bool operator==(const RowSums&) const = default;
};

RowSums rowSums(sqlite3* db, const std::string& sql) {
    Stmt read(db, sql);
    read.step();
    RowSums sums;
    sums.count = read.integer(0);
    sums.highest = read.integer(1);
    sums.sum = sqlite3_column_double(read.raw(), 2);
    return sums;
}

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
        if (tableExists(db, t.table))
            installTable(db, t);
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

QStringList SearchIndex::Repair(Database& database) {
    sqlite3* db = handle(database.m_connection);
    store_detail::Connection& connection = *database.m_connection;
    long long version = 0;
    {
        Stmt read(db, "PRAGMA data_version");
        read.step();
        version = read.integer(0);
    }
    if (connection.searchCheckedVersion == version)
        return {};
    // A rollback may take back what was made right, and the next check must see it again.
    sqlite3_rollback_hook(
        db, [](void* checked) { *static_cast<long long*>(checked) = -1; }, &connection.searchCheckedVersion);
    QStringList found;
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t))
            continue;
        const QString rows = QString::fromLatin1(t.rowsTable);
        for (const char* index : kRowsIndexes)
            exec(db, arg(index, t));
        // Counted through the smallest index of each, not the texts.
        if (rowSums(db, arg("SELECT count(*), coalesce(max(rowid), 0), total(rowid) FROM $T", t)) !=
            rowSums(db,
                    arg("SELECT count(*), coalesce(max(Id), 0), total(Id) FROM $R INDEXED BY $RDoc", t))) {
            exec(db,
                 arg("INSERT INTO $R (Id) SELECT rowid FROM $T WHERE rowid NOT IN (SELECT Id FROM $R)", t));
            exec(db, arg("DELETE FROM $R WHERE Id NOT IN (SELECT rowid FROM $T)", t));
            found << QStringLiteral("%1: rows missing or left over").arg(rows);
        }
        const long long documents = stateValue(db, t.docsName);
        const long long indexed = indexedDocuments(db, t.gramsTable);
        if (documents < 0 || indexed != documents) {
            resetIndex(db, t);
            found << QStringLiteral("%1: the index holds %2 documents of %3")
                         .arg(QString::fromLatin1(t.gramsTable))
                         .arg(indexed)
                         .arg(documents);
            continue;
        }
        long long words = 0;
        long long wordsHeld = 0;
        if (!wordsKept(db, t) || stateValue(db, wordsThroughName(t).c_str()) != documents) {
            // Indexed by a version that kept no words, or added to by one: the words of the
            // documents from now on are kept.
            makeWordTables(db, t, documents);
        } else if (!wordsIndexed(db, t, false, &words, &wordsHeld)) {
            makeWordTables(db, t, documents);
            found << QStringLiteral("%1: the index holds %2 words of %3")
                         .arg(QString::fromLatin1(t.wordGrams))
                         .arg(wordsHeld)
                         .arg(words);
        }
        Stmt strays(
            db, arg("SELECT count(*) FROM $R WHERE Stale = 0 AND (Doc IS NULL OR Doc < 1 OR Doc > ?1)", t));
        strays.bindInt(1, documents);
        strays.step();
        if (strays.integer(0) > 0) {
            Stmt mark(db, arg("UPDATE $R SET Stale = 1, Gen = Gen + 1, Doc = NULL, Plain = NULL, Exact = 0"
                              " WHERE Stale = 0 AND (Doc IS NULL OR Doc < 1 OR Doc > ?1)",
                              t));
            mark.bindInt(1, documents);
            mark.step();
            found << QStringLiteral("%1: %2 rows without their document").arg(rows).arg(strays.integer(0));
        }
    }
    connection.searchCheckedVersion = version;
    return found;
}

namespace {

// Runs read with the file locked against commits (inside the connection's transaction, or one
// of its own): whatever it reads of the file belongs to one state of it.
void underLock(sqlite3* db, const std::function<void()>& read) {
    if (!sqlite3_get_autocommit(db)) {
        read();
        return;
    }
    exec(db, "BEGIN");
    try {
        read();
    } catch (const DbError&) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    exec(db, "COMMIT");
}

long long dataVersion(sqlite3* db) {
    Stmt read(db, "PRAGMA data_version");
    read.step();
    return read.integer(0);
}

} // namespace

SearchIndex::OwnWrite SearchIndex::BeginOwnWrite(Database& checked) {
    sqlite3* db = handle(checked.m_connection);
    OwnWrite write;
    underLock(db, [&] {
        write.checkedVersion = dataVersion(db);
        write.counter = changeCounter(db);
    });
    return write;
}

void SearchIndex::OwnWriteCommitted(Database& checked, const OwnWrite& write) {
    sqlite3* db = handle(checked.m_connection);
    store_detail::Connection& connection = *checked.m_connection;
    if (write.checkedVersion < 0 || write.checkedVersion != connection.searchCheckedVersion ||
        write.counter < 0 || write.from != write.counter)
        return; // another commit came before the write's: the next search checks
    underLock(db, [&] {
        // The write changed the schema (the hit table's indexes): read anew here, where it takes
        // nothing back, rather than by the next write of this connection, which would be rolled
        // back and run again, and the rollback would ask for the checks.
        Stmt(db, "SELECT count(*) FROM sqlite_schema").step();
        // Settled at once, before this connection commits anything of its own: the write's is
        // then the only commit since the last check when the counter is one further.
        if (changeCounter(db) == ((write.from + 1) & 0xffffffffLL))
            connection.searchCheckedVersion = dataVersion(db);
    });
}

void SearchIndex::Rebuild(Database& database, bool damaged) {
    sqlite3* db = handle(database.m_connection);
    database.m_connection->searchCheckedVersion = -1;
    if (!damaged) {
        for (const Indexed& t : kIndexed) {
            for (const char* name : kTriggerNames)
                exec(db, arg(std::string("DROP TRIGGER IF EXISTS ") + name, t));
            exec(db, arg("DROP TABLE IF EXISTS $G", t));
            exec(db, arg("DROP TABLE IF EXISTS $P", t));
            exec(db, arg("DROP TABLE IF EXISTS $W", t));
            exec(db, arg("DROP TABLE IF EXISTS $R", t));
        }
        exec(db, "DROP TABLE IF EXISTS SearchState");
    } else {
        // Dropping a table walks its pages, which fails on a damaged one: the tables are taken
        // out of the schema instead, without reading them.
        Stmt cookie(db, "PRAGMA schema_version");
        cookie.step();
        const long long schemaVersion = cookie.integer(0);
        exec(db, "PRAGMA writable_schema = ON");
        try {
            exec(db,
                 "DELETE FROM sqlite_master WHERE name LIKE 'SearchGrams%' OR tbl_name LIKE 'SearchGrams%'"
                 " OR name LIKE 'SearchRows%' OR tbl_name LIKE 'SearchRows%' OR name = 'SearchState'"
                 " OR tbl_name = 'SearchState'");
            exec(db, "PRAGMA schema_version = " + std::to_string(schemaVersion + 1));
        } catch (const DbError&) {
            exec(db, "PRAGMA writable_schema = OFF");
            throw;
        }
        exec(db, "PRAGMA writable_schema = OFF");
    }
    Install(database);
}

int SearchIndex::StaleCount(Database& database) {
    sqlite3* db = handle(database.m_connection);
    long long total = 0;
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t))
            continue;
        Stmt count(db, arg("SELECT count(*) FROM $R WHERE Stale = 1" + anyId(""), t));
        count.step();
        total += count.integer(0);
    }
    return int(total);
}

std::vector<SearchIndex::Pending> SearchIndex::Take(Database& database, int rows, qint64 bytes) {
    Cursor cursor;
    return take(handle(database.m_connection), std::max(rows, 1), bytes, cursor);
}

SearchIndex::Prepared SearchIndex::Prepare(const Deriver& derive, const Pending& pending) {
    Prepared prepared;
    prepared.source = pending.source;
    prepared.id = pending.id;
    prepared.gen = pending.gen;
    prepared.gone = pending.gone;
    if (pending.gone)
        return prepared;
    DerivedText text = derive(pending.stored);
    if (text.folded.size() != text.plain.size())
        text.folded = text.plain;
    const bool kept = text.plain.isValidUtf16();
    prepared.exact = kept && text.foldKeepsWords;
    if (kept)
        prepared.plain = compress(text.plain.toUtf8(), pending.id);
    prepared.document = documentOf(text, prepared.words);
    return prepared;
}

void SearchIndex::Put(Database& database, const std::vector<Prepared>& prepared) {
    put(handle(database.m_connection), prepared);
}

namespace {

// A merge rewrites the whole index: it waits until the documents added since the last one are
// at least half as many as the index then held, so that each document is rewritten a few times
// at most, however the index grew.
bool mergeWanted(sqlite3* db, const Indexed& t) {
    const long long merged = stateValue(db, mergedName(t).c_str());
    if (merged == kMerging)
        return true;
    const long long documents = stateValue(db, t.docsName);
    // Fewer documents than at the last merge: the index was built again since (by a version that
    // kept no count of merges).
    const long long last = merged > documents ? 0 : std::max(0LL, merged);
    return documents - last >= std::max(kFewDocuments, last / 2);
}

} // namespace

bool SearchIndex::MergeWanted(Database& database) {
    sqlite3* db = handle(database.m_connection);
    return std::any_of(std::begin(kIndexed), std::end(kIndexed),
                       [db](const Indexed& t) { return usable(db, t) && mergeWanted(db, t); });
}

bool SearchIndex::Merge(Database& database, int pages) {
    sqlite3* db = handle(database.m_connection);
    for (const Indexed& t : kIndexed) {
        if (!usable(db, t) || !mergeWanted(db, t))
            continue;
        // A negative count starts a merge of every segment into one; a positive one goes on with
        // the merge under way, or first merges any level holding as many segments as that merge
        // has inputs and at least usermerge: texts written meanwhile add segments of their own,
        // and with the default of four, two or three of them would stop the merge halfway.
        const bool underWay = stateValue(db, mergedName(t).c_str()) == kMerging;
        if (!underWay)
            exec(db, arg("INSERT INTO $G ($G, rank) VALUES ('usermerge', 2)", t));
        const sqlite3_int64 before = sqlite3_total_changes64(db);
        Stmt merge(db, arg("INSERT INTO $G ($G, rank) VALUES ('merge', ?1)", t));
        merge.bindInt(1, underWay ? pages : -pages);
        merge.step();
        // The command counts as one change, and whatever it merged as more.
        if (!underWay || sqlite3_total_changes64(db) - before >= 2) {
            setStateValue(db, mergedName(t), kMerging);
            return true;
        }
        setStateValue(db, mergedName(t), std::max(0LL, stateValue(db, t.docsName)));
    }
    return false;
}

void SearchIndex::Refresh(Database& database, const Deriver& derive, const Progress& progress) {
    sqlite3* db = handle(database.m_connection);
    for (const Indexed& t : kIndexed) {
        if (usable(db, t))
            dropLetGoDocuments(db, t);
    }
    const int total = StaleCount(database);
    if (total == 0)
        return;
    int done = 0;
    Cursor cursor;
    for (;;) {
        const std::vector<Pending> batch = take(db, 256, 16 << 20, cursor);
        if (batch.empty())
            break;
        std::vector<Prepared> prepared(batch.size());
        onEveryCore(batch.size(), [&](std::size_t i) { prepared[i] = Prepare(derive, batch[i]); });
        put(db, prepared);
        done += int(batch.size());
        if (progress)
            progress(std::min(done, total), total);
    }
}

void SearchIndex::DeriveOnWrite(Database& database, Deriver derive, qsizetype mostBytes) {
    const std::shared_ptr<store_detail::Connection>& connection = database.m_connection;
    if (!connection)
        return;
    if (!derive) {
        connection->afterRowWrite = nullptr;
        return;
    }
    store_detail::Connection* owner = connection.get();
    connection->afterRowWrite = [owner, derive = std::move(derive), mostBytes](const QString& table,
                                                                               long long rowid) {
        const auto t = std::find_if(std::begin(kIndexed), std::end(kIndexed), [&table](const Indexed& i) {
            return table.compare(QLatin1String(i.table), Qt::CaseInsensitive) == 0;
        });
        sqlite3* db = owner->handle();
        if (t == std::end(kIndexed) || !usable(db, *t))
            return;
        Stmt read(db, arg("SELECT r.Gen, t.$I FROM $T AS t CROSS JOIN $R AS r ON r.Id = t.rowid"
                          " WHERE t.rowid = ?1 AND r.Stale = 1 AND length(CAST(t.$I AS BLOB)) <= ?2",
                          *t));
        read.bindInt(1, rowid);
        read.bindInt(2, mostBytes);
        if (!read.step())
            return;
        Pending pending;
        pending.source = t == std::begin(kIndexed) ? Source::WebSites : Source::Notes;
        pending.id = rowid;
        pending.gen = read.integer(0);
        pending.stored = read.text(1);
        read.reset();
        put(db, {Prepare(derive, pending)});
    };
}

QStringList SearchIndex::Compare(Database& database, const Deriver& derive) {
    sqlite3* db = handle(database.m_connection);
    QStringList differences;
    if (!IsInstalled(database)) {
        differences << QStringLiteral("search tables: missing or laid out by another version");
        return differences;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const Indexed& t = kIndexed[i];
        if (!tableExists(db, t.table))
            continue;
        const QString rows = QString::fromLatin1(t.rowsTable);
        const long long documents = stateValue(db, t.docsName);
        const long long indexed = indexedDocuments(db, t.gramsTable);
        if (indexed != documents)
            differences << QStringLiteral("%1: the index holds %2 documents of %3")
                               .arg(QString::fromLatin1(t.gramsTable))
                               .arg(indexed)
                               .arg(documents);
        long long words = 0;
        long long wordsHeld = 0;
        const bool keepsWords = wordsKept(db, t);
        const long long wordsAfter = keepsWords ? wordsFrom(db, t, documents) : documents;
        if (keepsWords && !wordsIndexed(db, t, true, &words, &wordsHeld))
            differences << QStringLiteral("%1: the index holds %2 words of %3")
                               .arg(QString::fromLatin1(t.wordGrams))
                               .arg(wordsHeld)
                               .arg(words);
        Stmt missing(db, arg("SELECT count(*) FROM $T WHERE rowid NOT IN (SELECT Id FROM $R)", t));
        missing.step();
        if (missing.integer(0) > 0)
            differences << QStringLiteral("%1: %2 texts have no row").arg(rows).arg(missing.integer(0));
        Stmt extra(db, arg("SELECT count(*) FROM $R WHERE Id NOT IN (SELECT rowid FROM $T)", t));
        extra.step();
        if (extra.integer(0) > 0)
            differences << QStringLiteral("%1: %2 rows have no text").arg(rows).arg(extra.integer(0));
        Stmt read(
            db,
            arg("SELECT r.Id, r.Exact, r.Plain, t.$I, r.Doc FROM $R AS r CROSS JOIN $T AS t ON t.rowid = r.Id"
                " WHERE r.Stale = 0 AND (r.Doc IS NULL OR r.Doc <= ?1)",
                t));
        read.bindInt(1, documents);
        Stmt strays(db, arg("SELECT count(*) FROM $R WHERE Stale = 0 AND (Doc IS NULL OR Doc > ?1)", t));
        strays.bindInt(1, documents);
        strays.step();
        if (strays.integer(0) > 0)
            differences
                << QStringLiteral("%1: %2 rows without their document").arg(rows).arg(strays.integer(0));
        long long wrong = 0;
        QString first;
        std::string kept;
        std::optional<Stmt> word;
        if (keepsWords)
            word.emplace(db, arg("SELECT 1 FROM $W WHERE Word = ?1", t));
        QSet<QByteArray> wordsFound;
        QSet<QByteArray> wordsMissing;
        while (read.step()) {
            Pending pending;
            pending.source = i == 0 ? Source::WebSites : Source::Notes;
            pending.id = read.integer(0);
            pending.stored = read.text(3);
            const Prepared now = Prepare(derive, pending);
            const QByteArray blob = read.bytes(2);
            bool same = (read.integer(1) != 0) == now.exact && blob.isEmpty() == now.plain.isEmpty();
            if (same && !blob.isEmpty()) {
                std::string want;
                same = decompress(blob.constData(), std::size_t(blob.size()), pending.id, kept) &&
                       decompress(now.plain.constData(), std::size_t(now.plain.size()), pending.id, want) &&
                       kept == want;
            }
            if (!same && ++wrong == 1)
                first = QString::number(read.integer(0));
            // The words of the documents the table of words has been kept for.
            const bool wordsKeptFor = word.has_value() && read.integer(4) > wordsAfter;
            for (const QByteArray& token : now.words) {
                if (!wordsKeptFor)
                    break;
                if (wordsFound.contains(token))
                    continue;
                word->bindTextBytes(1, token);
                (word->step() ? wordsFound : wordsMissing).insert(token);
                word->reset();
            }
        }
        if (!wordsMissing.isEmpty())
            differences << QStringLiteral("%1: %2 words of the texts are missing")
                               .arg(QString::fromLatin1(t.wordsTable))
                               .arg(wordsMissing.size());
        if (wrong > 0)
            differences << QStringLiteral("%1: %2 plain texts differ from their texts (first: row %3)")
                               .arg(rows)
                               .arg(wrong)
                               .arg(first);
    }
    return differences;
}

void SearchIndex::ClearHits(Database& database) {
    sqlite3* db = handle(database.m_connection);
    for (const std::string statement : kHitIndexes) {
        bool ours = false;
        {
            Stmt read(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1"
                          " AND tbl_name = 'SearchNotes'");
            read.bindText(1, QString::fromStdString(indexName(statement)));
            ours = read.step() && read.text(0).simplified() == QString::fromStdString(statement);
        }
        if (ours)
            exec(db, "DROP INDEX " + indexName(statement));
    }
    exec(db, "DELETE FROM SearchNotes");
}

void SearchIndex::IndexHits(Database& database) {
    sqlite3* db = handle(database.m_connection);
    for (const std::string statement : kHitIndexes)
        exec(db, "CREATE INDEX IF NOT EXISTS " + statement.substr(std::strlen("CREATE INDEX ")));
}

namespace {

// Beyond this many words holding the search text, the texts are read instead: a query of every
// one of them would cost more.
constexpr int kMostWordsHolding = 256;

// The documents of the texts with a word that holds the search text (one word of kWordsFrom units
// or more), found by the words that hold it: with case, a word as it is; without, a word as it is
// or case-folded, either of which holds the folded search text exactly when the folded text does.
// Nothing when too many words hold it, or when a word the index of words finds is not there (taken
// out by another program): the texts are read then.
std::optional<std::vector<std::uint64_t>> documentsWithWordsHolding(sqlite3* db, const Indexed& t,
                                                                    const SearchIndex::Query& query,
                                                                    long long documents) {
    const QString& needle = query.matchCase ? query.text : query.folded;
    QByteArray match;
    int words = 0;
    {
        Stmt holding(db,
                     arg("SELECT w.Word FROM $P LEFT JOIN $W AS w ON w.Id = $P.rowid WHERE $P MATCH ?1", t));
        holding.bindTextBytes(1, piecesQuery(needle, true));
        while (holding.step()) {
            if (holding.isNull(0))
                return std::nullopt;
            const QByteArray entry = holding.bytes(0);
            const bool folded = entry.startsWith('y');
            if (query.matchCase && folded)
                continue;
            // A search text without unpaired surrogates matches only whole pairs.
            const QString word = wordOfEntry(entry);
            if (!word.contains(needle))
                continue;
            if (++words > kMostWordsHolding)
                return std::nullopt;
            if (!match.isEmpty())
                match.append(" OR ");
            match.append('"' +
                         wordToken(WordKind::Word, folded, reinterpret_cast<const char16_t*>(word.utf16()),
                                   word.size()) +
                         '"');
        }
    }
    if (match.isEmpty())
        return bitsFor(static_cast<unsigned long long>(std::max(0LL, documents)));
    return bitsOf(documentsMatching(db, arg("SELECT rowid FROM $G WHERE $G MATCH ?1", t), match), documents);
}

} // namespace

std::vector<long long> SearchIndex::FindHits(Database& database, Source source, const Query& query) {
    sqlite3* db = handle(database.m_connection);
    const Indexed& t = indexed(source);

    // What the index can tell: a search text with unpaired surrogates can match half of a pair,
    // which no piece holds, so then every row is asked.
    const QString& needle = query.matchCase ? query.text : query.folded;
    const bool narrow =
        needle.isValidUtf16() && query.folded.isValidUtf16() && query.folded.size() == query.text.size();
    const bool byWord = narrow && query.wholeWord && isOneWord(query.text) && isOneWord(query.folded);
    const bool byPieces = narrow && !query.wholeWord && isKeptPiece(needle);
    const BoundaryQuery boundaries =
        narrow && !byWord && !byPieces ? boundaryQuery(needle, query.matchCase) : BoundaryQuery();
    const bool byBoundary = boundaries.exact && !query.wholeWord;
    QByteArray match = !narrow      ? QByteArray()
                       : byWord     ? wordQuery(query)
                       : byBoundary ? boundaries.match
                                    : piecesQuery(needle, query.matchCase);
    if (narrow && !byWord && !byBoundary && !boundaries.match.isEmpty())
        match += " AND " + boundaries.match;
    const bool decided = byWord || byPieces || byBoundary;
    std::vector<long long> hits;
    if (decided) {
        // The index decides on its own for every row kept exactly: the rows of the documents
        // that hold the word, the pieces or the two words around the blank. Those documents are
        // read first; when they are many of all, the rows' index of documents is read from start
        // to end, which costs less than a look-up of each (SQLite would join them only that way).
        const long long documents = std::max(0LL, stateValue(db, t.docsName));
        const std::vector<long long> held =
            documentsMatching(db, arg("SELECT rowid FROM $G WHERE $G MATCH ?1", t), match);
        if (held.size() >= std::size_t(kManyHits) && std::size_t(documents) <= held.size() * 3) {
            const std::vector<std::uint64_t> holding = bitsOf(held, documents);
            Stmt rows(db, arg("SELECT Doc, Id FROM $R INDEXED BY $RDoc"
                              " WHERE Doc >= 1 AND Doc <= ?1 AND Stale = 0 AND Exact = 1",
                              t));
            rows.bindInt(1, documents);
            while (rows.step()) {
                const long long doc = rows.integer(0);
                if (hasBit(holding, static_cast<unsigned long long>(doc)))
                    hits.push_back(rows.integer(1));
            }
        } else {
            Stmt row(db,
                     arg("SELECT Id FROM $R INDEXED BY $RDoc WHERE Doc = ?1 AND Stale = 0 AND Exact = 1", t));
            for (const long long doc : held) {
                row.bindInt(1, doc);
                while (row.step())
                    hits.push_back(row.integer(0));
                row.reset();
            }
        }
    }

    // Otherwise the index only narrows the rows down, and each candidate is decided from its
    // plain text, or where that is not kept, from its stored text; a batch at a time, on every
    // core (the statements stay on this thread). Rows not kept exactly are always candidates.
    struct Candidate {
        long long rowid = 0;
        bool exact = false;
        QByteArray plain; // compressed; empty when not kept
        bool hit = false;
    };
    Stmt read(db, arg("SELECT $I FROM $T WHERE rowid = ?1", t));
    QElapsedTimer confirming;
    confirming.start();
    int done = 0;
    int total = 0;
    const auto confirm = [&](Stmt& select, const std::string& countSql, const QByteArray* countBinding) {
        // A batch is large enough that handing it to the other threads costs little beside
        // deciding it, and holds no more texts than two batches in memory can bear: at most
        // kBatchBytes of plain texts, and at most kBatchStored stored texts, which may be long.
        constexpr std::size_t kBatch = 2048;
        constexpr qsizetype kBatchBytes = qsizetype(8) << 20;
        constexpr std::size_t kBatchStored = 512;
        struct Batch {
            std::vector<Candidate> candidates;
            std::vector<QString> stored; // the stored texts of those without a plain text
        };
        bool more = true;
        const auto readBatch = [&](Batch& batch) {
            batch.candidates.clear();
            qsizetype bytes = 0;
            std::size_t withoutPlain = 0;
            while (more && batch.candidates.size() < kBatch && bytes < kBatchBytes &&
                   withoutPlain < kBatchStored && (more = select.step())) {
                Candidate candidate;
                candidate.rowid = select.integer(0);
                candidate.exact = select.integer(1) != 0;
                candidate.plain = select.bytes(2);
                bytes += candidate.plain.size();
                withoutPlain += candidate.plain.isEmpty() ? 1 : 0;
                batch.candidates.push_back(std::move(candidate));
            }
            batch.stored.assign(batch.candidates.size(), QString());
            for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
                if (!batch.candidates[i].plain.isEmpty())
                    continue;
                read.bindInt(1, batch.candidates[i].rowid);
                if (read.step())
                    batch.stored[i] = read.text(0);
                read.reset();
            }
        };
        const auto decide = [&](Batch& batch) {
            onEveryCore(batch.candidates.size(), [&](std::size_t i) {
                Candidate& c = batch.candidates[i];
                thread_local std::string plain;
                if (!c.plain.isEmpty() &&
                    decompress(c.plain.constData(), std::size_t(c.plain.size()), c.rowid, plain)) {
                    c.hit = query.plain(plain.data(), plain.size(), c.exact);
                    if (plain.capacity() > SearchIndex::kKeptBufferBytes)
                        std::string().swap(plain);
                    return;
                }
                if (c.plain.isEmpty()) {
                    c.hit = query.stored(batch.stored[i]);
                    return;
                }
                c.hit = false;
                c.plain.clear();
            });
        };
        Batch current;
        Batch next;
        readBatch(current);
        while (!current.candidates.empty()) {
            {
                // One batch is decided on the other threads while this one reads the next.
                std::future<void> deciding = std::async(std::launch::async, decide, std::ref(current));
                readBatch(next);
                deciding.get();
            }
            // A plain text that does not come back (damaged by another tool) is asked of the
            // stored text, which always tells.
            for (std::size_t i = 0; i < current.candidates.size(); ++i) {
                Candidate& c = current.candidates[i];
                if (c.plain.isEmpty() && current.stored[i].isNull()) {
                    read.bindInt(1, c.rowid);
                    if (read.step())
                        c.hit = query.stored(read.text(0));
                    read.reset();
                }
                if (c.hit)
                    hits.push_back(c.rowid);
            }
            done += int(current.candidates.size());
            if (query.working && more && total == 0 && confirming.elapsed() >= kCountAfterMs) {
                // Counted only for a search long enough that its progress may be shown: counting
                // runs the index's query a second time.
                Stmt count(db, arg(countSql, t));
                if (countBinding)
                    count.bindTextBytes(1, *countBinding);
                count.step();
                total = int(count.integer(0));
            }
            if (query.working)
                query.working(done, std::max(done, total));
            std::swap(current, next);
        }
    };
    const std::string inexact = " FROM $R AS r WHERE r.Stale = 0 AND r.Exact = 0" + anyId("r.");
    const std::string from = " FROM $G CROSS JOIN $R AS r ON r.Doc = $G.rowid"
                             " WHERE $G MATCH ?1 AND r.Stale = 0 AND r.Exact = 1";
    const bool oneWord = isOneWord(query.text) && isOneWord(query.folded);
    const bool joinedWords = isJoinedWords(query.text) && isJoinedWords(query.folded);
    if (!decided && narrow && (oneWord || joinedWords)) {
        // A text that holds the search text as a word (or as words joined by apostrophes) holds
        // it: the candidates whose documents hold the word are hits as they are, which most hits
        // of a word are. Only the others (the search text inside a longer word, or its pieces
        // apart) are read and decided.
        const long long documents = std::max(0LL, stateValue(db, t.docsName));
        const std::vector<std::uint64_t> holding =
            bitsOf(documentsMatching(db, arg("SELECT rowid FROM $G WHERE $G MATCH ?1", t),
                                     wordQuery(query, oneWord ? WordKind::Word : WordKind::Joined)),
                   documents);
        // A word inside longer words: the texts holding it are those with a word that holds it,
        // and those with a word too long to be kept, which are read.
        const long long wordsAfter = wordsKept(db, t) ? wordsFrom(db, t, documents) : documents;
        const std::optional<std::vector<std::uint64_t>> inWords =
            oneWord && query.text.size() >= kWordsFrom && wordsAfter < documents
                ? documentsWithWordsHolding(db, t, query, documents)
                : std::nullopt;
        const std::vector<std::uint64_t> longWords =
            inWords ? bitsOf(documentsMatching(db, arg("SELECT rowid FROM $G WHERE $G MATCH ?1", t),
                                               QByteArray("\"") + kLongWordToken + '"'),
                             documents)
                    : std::vector<std::uint64_t>();
        QByteArray others = "[";
        {
            Stmt candidates(db, arg("SELECT r.Id, r.Doc" + from, t));
            candidates.bindTextBytes(1, match);
            while (candidates.step()) {
                const auto doc = static_cast<unsigned long long>(candidates.integer(1));
                if (hasBit(holding, doc) || (inWords && hasBit(*inWords, doc))) {
                    hits.push_back(candidates.integer(0));
                } else if (inWords && doc > static_cast<unsigned long long>(wordsAfter) &&
                           !hasBit(longWords, doc)) {
                    continue;
                } else {
                    if (others.size() > 1)
                        others.append(',');
                    others.append(QByteArray::number(candidates.integer(0)));
                }
            }
        }
        others.append(']');
        Stmt select(db, arg("SELECT r.Id, r.Exact, r.Plain FROM json_each(?1) AS j CROSS JOIN $R AS r"
                            " ON r.Id = j.value",
                            t));
        select.bindTextBytes(1, others);
        confirm(select, "SELECT json_array_length(?1) + (SELECT count(*)" + inexact + ")", &others);
    } else if (!decided && narrow) {
        Stmt select(db, arg("SELECT r.Id, r.Exact, r.Plain" + from, t));
        select.bindTextBytes(1, match);
        confirm(select, "SELECT (SELECT count(*)" + from + ") + (SELECT count(*)" + inexact + ")", &match);
    }
    {
        const std::string rest = narrow ? inexact : " FROM $R AS r WHERE r.Stale = 0";
        Stmt select(db, arg("SELECT r.Id, r.Exact, r.Plain" + rest, t));
        confirm(select, "SELECT count(*)" + rest, nullptr);
    }
    std::sort(hits.begin(), hits.end());
    return hits;
}

namespace {

// The function through which statements ask whether a search found a row: found(source, rowid),
// source 0 for WebSites and 1 for Notes.
const char* const kFoundFunction = "quellmark_found";

// The condition on a table's row t that it makes a hit row (it has a key, and is not the
// categories record), with ?2 bound to keylessKey: the categories record's key for sources, the
// empty key for notes.
const std::string kKeyed = " t.$K IS NOT NULL AND t.$K IS NOT ?2";

QString keylessKey(SearchIndex::Source source) {
    return source == SearchIndex::Source::WebSites ? schema::kCategoriesKey : QString();
}

std::string foundCall(SearchIndex::Source source, const std::string& rowid) {
    return std::string(kFoundFunction) + (source == SearchIndex::Source::WebSites ? "(0, " : "(1, ") + rowid +
           ")";
}

} // namespace

bool SearchIndex::HoldsManyHits(Database& database) {
    Stmt highest(handle(database.m_connection), "SELECT max(rowid) FROM SearchNotes");
    return highest.step() && highest.integer(0) >= kManyHits;
}

SearchIndex::Hits::Hits(Database& database, std::vector<long long> sites, std::vector<long long> notes)
    : m_database(database), m_rows{std::move(sites), std::move(notes)} {
    for (std::size_t i = 0; i < 2; ++i) {
        // Rows numbered closely (as rows written by one program are) are also kept as a set of
        // bits, which answers at once: the function is asked for every row of a table.
        const std::vector<long long>& rows = m_rows[i];
        if (rows.empty())
            continue;
        const auto span =
            static_cast<unsigned long long>(rows.back()) - static_cast<unsigned long long>(rows.front());
        if (span / 64 >= rows.size())
            continue;
        m_first[i] = rows.front();
        m_bits[i] = bitsFor(span);
        for (const long long rowid : rows)
            setBit(m_bits[i],
                   static_cast<unsigned long long>(rowid) - static_cast<unsigned long long>(m_first[i]));
    }
    tellConnection(handle(m_database.m_connection), true);
}

void SearchIndex::Hits::tellConnection(sqlite3* db, bool on) const {
    if (!on) {
        sqlite3_create_function_v2(db, kFoundFunction, 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
        return;
    }
    const auto call = [](sqlite3_context* context, int, sqlite3_value** values) {
        const auto* self = static_cast<const Hits*>(sqlite3_user_data(context));
        sqlite3_result_int(
            context, self->found(sqlite3_value_int(values[0]) == 0 ? 0 : 1, sqlite3_value_int64(values[1])));
    };
    // Only for the program's own statements, never for a trigger or view of the file.
    if (sqlite3_create_function_v2(db, kFoundFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   const_cast<Hits*>(this), call, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

bool SearchIndex::Hits::found(std::size_t table, long long rowid) const {
    const std::vector<std::uint64_t>& bits = m_bits[table];
    if (bits.empty())
        return std::binary_search(m_rows[table].begin(), m_rows[table].end(), rowid);
    return hasBit(bits,
                  static_cast<unsigned long long>(rowid) - static_cast<unsigned long long>(m_first[table]));
}

SearchIndex::Hits::~Hits() {
    tellConnection(handle(m_database.m_connection), false);
}

std::size_t SearchIndex::Hits::size() const {
    return m_rows[0].size() + m_rows[1].size();
}

void SearchIndex::Hits::eachHitRow(Source source, const std::function<bool(sqlite3_stmt* row)>& each) const {
    const std::vector<long long>& rows = rowsOf(source);
    // A table without found rows is not read (it may be gone: without notes, sources are still
    // searched).
    if (rows.empty())
        return;
    sqlite3* db = handle(m_database.m_connection);
    const Indexed& t = indexed(source);
    const std::string columns = "SELECT t.NodeKeyValue, t.Category FROM $T AS t";
    if (rows.size() >= std::size_t(kManyHits)) {
        // Many are read from the index of what hit rows need, without the long texts.
        Stmt read(
            db,
            arg(columns + " INDEXED BY $RHits WHERE " + foundCall(source, "t.rowid") + " AND" + kKeyed, t));
        read.bindText(2, keylessKey(source));
        while (read.step() && each(read.raw())) {
        }
        return;
    }
    // Few are looked up one by one.
    Stmt read(db, arg(columns + " WHERE t.rowid = ?1 AND" + kKeyed, t));
    for (const long long rowid : rows) {
        read.bindInt(1, rowid);
        read.bindText(2, keylessKey(source));
        const bool more = !read.step() || each(read.raw());
        read.reset();
        if (!more)
            return;
    }
}

long long SearchIndex::Hits::Count(std::array<bool, 9>& categories) const {
    long long rows = 0;
    int seen = 0;
    for (const Source source : {Source::WebSites, Source::Notes}) {
        eachHitRow(source, [&](sqlite3_stmt* row) {
            ++rows;
            const auto* category = sqlite3_column_text(row, 1);
            if (category && category[0] >= '0' && category[0] <= '8' && category[1] == 0) {
                bool& hit = categories[std::size_t(category[0] - '0')];
                seen += hit ? 0 : 1;
                hit = true;
            }
            // Once every category has a hit, nothing more can be told.
            return seen < int(categories.size());
        });
        if (seen == int(categories.size()))
            break;
    }
    return rows;
}

long long SearchIndex::Hits::Write(Database& database) const {
    sqlite3* db = handle(database.m_connection);
    // Another connection (of another thread) is told of the rows for this write only.
    struct Told {
        const Hits& hits;
        sqlite3* db;
        bool other;
        ~Told() {
            if (other)
                hits.tellConnection(db, false);
        }
    } told{*this, db, db != handle(m_database.m_connection)};
    if (told.other)
        tellConnection(db, true);
    ClearHits(database);
    long long added = 0;
    for (const Source source : {Source::WebSites, Source::Notes}) {
        const Indexed& t = indexed(source);
        const std::vector<long long>& rows = rowsOf(source);
        if (rows.empty())
            continue;
        const std::string insert = "INSERT INTO SearchNotes (NoteKeyValue, NodeKeyValue, Category) SELECT " +
                                   std::string(source == Source::Notes ? "t.NoteKeyValue" : "'WebSite'") +
                                   ", t.NodeKeyValue, t.Category FROM $T AS t";
        if (rows.size() >= std::size_t(kManyHits)) {
            // In one pass over the index of what hit rows need, rather than by one look-up of
            // each row among the long texts.
            Stmt many(
                db, arg(insert + " INDEXED BY $RHits WHERE " + foundCall(source, "t.rowid") + " AND" + kKeyed,
                        t));
            many.bindText(2, keylessKey(source));
            many.step();
            added += sqlite3_changes64(db);
            continue;
        }
        // In rowid order, the look-ups and the hit table's pages are walked, not jumped about.
        Stmt one(db, arg(insert + " WHERE t.rowid = ?1 AND" + kKeyed, t));
        for (const long long rowid : rows) {
            one.bindInt(1, rowid);
            one.bindText(2, keylessKey(source));
            one.step();
            added += sqlite3_changes64(db);
            one.reset();
        }
    }
    IndexHits(database);
    return added;
}

void SearchIndex::WriteElsewhere(Database& writer, OwnWrite& own, const std::function<void()>& write,
                                 const std::atomic<bool>* stop) {
    sqlite3* db = handle(writer.m_connection);
    // Room for every page the writing changes: the file is then locked against reading only
    // while the writing commits, not from the first page the cache would have to give back.
    exec(db, "PRAGMA cache_size = -131072");
    if (stop) {
        sqlite3_progress_handler(
            db, 1000,
            [](void* stopped) { return static_cast<const std::atomic<bool>*>(stopped)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(stop));
    }
    Transaction transaction(writer);
    // The transaction holds the file's write lock: no other commit comes before this one's.
    own.from = changeCounter(db);
    write();
    transaction.Commit();
}

void SearchIndex::Hits::WriteElsewhere(Database& writer, OwnWrite& write,
                                       const std::atomic<bool>& stop) const {
    SearchIndex::WriteElsewhere(
        writer, write, [&] { Write(writer); }, &stop);
}

bool SearchIndex::Hits::HasNote(const QString& noteKey) const {
    sqlite3* db = handle(m_database.m_connection);
    if (noteKey == QStringLiteral("WebSite")) {
        // Every source's hit row has that key.
        bool any = false;
        eachHitRow(Source::WebSites, [&any](sqlite3_stmt*) {
            any = true;
            return false;
        });
        if (any)
            return true;
    }
    if (rowsOf(Source::Notes).empty())
        return false;
    const Indexed& t = indexed(Source::Notes);
    Stmt note(db, arg("SELECT 1 FROM $T AS t WHERE t.NoteKeyValue = ?1 AND " +
                          foundCall(Source::Notes, "t.rowid") + " AND" + kKeyed + " LIMIT 1",
                      t));
    note.bindText(1, noteKey);
    note.bindText(2, keylessKey(Source::Notes));
    return note.step();
}

QSet<QString> SearchIndex::Hits::Sites(const QString* category) const {
    sqlite3* db = handle(m_database.m_connection);
    QSet<QString> sites;
    const auto add = [&sites](sqlite3_stmt* row) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        sites.insert(QString::fromUtf8(key ? key : "", sqlite3_column_bytes(row, 0)));
        return true;
    };
    if (category && size() >= std::size_t(kManyHits)) {
        // By the category's sources, as the hit table's index by source would be asked.
        const std::string sitesHit = arg("SELECT 1 FROM $T AS t WHERE t.NodeKeyValue = w.NodeKeyValue AND " +
                                             foundCall(Source::WebSites, "t.rowid") + " AND" + kKeyed,
                                         indexed(Source::WebSites));
        std::string notesHit = arg("SELECT 1 FROM $T AS t WHERE t.NodeKeyValue = w.NodeKeyValue AND " +
                                       foundCall(Source::Notes, "t.rowid") + " AND" + kKeyed,
                                   indexed(Source::Notes));
        // The notes' keyless key is bound as ?3.
        notesHit.replace(notesHit.rfind("?2"), 2, "?3");
        const bool anyNote = !rowsOf(Source::Notes).empty();
        Stmt read(db, "SELECT w.NodeKeyValue FROM WebSites AS w WHERE w.Category = ?1 AND (EXISTS (" +
                          sitesHit + ")" + (anyNote ? " OR EXISTS (" + notesHit + ")" : std::string()) + ")");
        read.bindText(1, *category);
        read.bindText(2, keylessKey(Source::WebSites));
        if (anyNote)
            read.bindText(3, keylessKey(Source::Notes));
        while (read.step())
            add(read.raw());
        return sites;
    }
    for (const Source source : {Source::WebSites, Source::Notes})
        eachHitRow(source, add);
    if (!category)
        return sites;
    // Few hit rows: the category's sources among theirs.
    QSet<QString> listed;
    Stmt read(db, "SELECT NodeKeyValue FROM WebSites WHERE Category = ?1");
    read.bindText(1, *category);
    while (read.step()) {
        const QString key = read.text(0);
        if (sites.contains(key))
            listed.insert(key);
    }
    return listed;
}
