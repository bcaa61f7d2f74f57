#include "store/ResearchDatabase.h"

#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "store/Schema.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace {

// A text saved by the program is derived for search as it is written, in the same transaction,
// when it is short enough not to hold the save up; a longer one is left to the background.
constexpr qsizetype kDeriveOnWriteBytes = 256 * 1024;

const QString kNodeKeyValue = QStringLiteral("NodeKeyValue");
const QString kNoteKeyValue = QStringLiteral("NoteKeyValue");
const QString kWebSiteInfo = QStringLiteral("WebSiteInfo");

std::size_t slot(ResearchDatabase::Table table) {
    return static_cast<std::size_t>(table);
}

std::mt19937 seededGenerator() {
    std::random_device device;
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{device(), device(), static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32)};
    return std::mt19937(seed);
}

// A program that stopped in the middle of a write leaves a journal beside the file; the file can be
// read only once that write is rolled back, which takes write access to the file and its folder.
// Where that is missing, SQLite says no more than "disk I/O error": this says what to do.
QString unfinishedWriteAdvice(const QString& path) {
    const QFileInfo file(path);
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo(journal).size() <= 0 || (file.isWritable() && QFileInfo(file.absolutePath()).isWritable()))
        return {};
    return QStringLiteral("\r\r%1 holds an unfinished write left by a program that stopped (%2). Reading it "
                          "first needs write access to the file and its folder (%3) to roll that write back: "
                          "give yourself write access there, or start Quellmark as the user who may write "
                          "there. Do not delete %2: that would damage the database.")
        .arg(file.fileName(), QFileInfo(journal).fileName(), file.absolutePath());
}

} // namespace

// Each value goes in as a bound parameter where the quoted literal used to be
// spliced, so a value holding a double quote is just a value.
struct ResearchDatabase::Query {
    Table table;
    QString sql;
    QString suffix;
};

namespace {
using Q = ResearchDatabase::Table;
const QString kPlease = QStringLiteral("  Please notify Corvane!");
} // namespace

QString newkeyDigits(float r) {
    if (!(r >= 0.0f))
        r = 0.0f;
    if (r >= 1.0f)
        r = std::nextafter(1.0f, 0.0f);
    const double value = 999999.0 * double(r) + 111111.0;
    // Round half to even, independent of the floating-point environment.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return QString::number(static_cast<qint64>(whole));
}

ResearchDatabase::ResearchDatabase(Prompts& prompts, KeySource keySource)
    : m_prompts(prompts), m_keySource(std::move(keySource)), m_random(seededGenerator()) {}

ResearchDatabase::~ResearchDatabase() {
    // The connection's hook calls back here: it goes before the members it uses, once no other
    // thread can use the connection.
    if (m_hitsWriting.valid())
        m_hitsWriting.wait();
    if (m_indexMerging.valid())
        m_indexMerging.wait();
    endFieldsWriting();
    if (m_database)
        m_database->SetBeforeUse({});
}

ResearchDatabase::OpenOutcome ResearchDatabase::OpenResearchDatabase(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        m_prompts.Information(QStringLiteral("Critical DB Failure ... ") + path +
                                  QStringLiteral(" ... not found ... terminating!"),
                              kAppTitle);
        return OpenOutcome::Missing;
    }
    try {
        std::unique_ptr<Database> opened;
        bool readOnly = m_readOnly;
        try {
            opened = std::make_unique<Database>(path, readOnly ? Database::OpenMode::ReadOnly
                                                               : Database::OpenMode::ReadWrite);
        } catch (const DbError&) {
            // A file the user may read but not write is still worth showing:
            // the texts can be read, and every save then says why it failed.
            if (readOnly || QFileInfo(path).isWritable())
                throw;
            opened = std::make_unique<Database>(path, Database::OpenMode::ReadOnly);
            readOnly = true;
        }
        VerifyResearchSchema(*opened);
        AddListingIndexes(*opened);
        if (m_searchDeriver)
            SearchIndex::DeriveOnWrite(*opened, m_searchDeriver, kDeriveOnWriteBytes);
        endFieldsWriting();
        // Only this thread waits there: the hit rows' writing, which may use the connection from
        // another thread, never runs along with a write of fields.
        opened->SetBeforeUse([this, owner = std::this_thread::get_id()] {
            if (std::this_thread::get_id() == owner)
                endFieldsWriting();
        });
        EndMergingSearchIndex();
        if (m_database) {
            WritePendingSearchHits();
            m_pendingHits.reset();
            m_database->Close();
        }
        for (auto& set : m_recordsets)
            set.reset();
        m_database = std::move(opened);
        m_databasePath = path;
        m_openedReadOnly = readOnly;
        ++m_openCount;
        return readOnly ? OpenOutcome::OpenedReadOnly : OpenOutcome::Opened;
    } catch (const DbError& error) {
        m_prompts.show(QStringLiteral("DB Open Failure ... Set Object Failed.\r") + error.description() +
                           unfinishedWriteAdvice(path),
                       QString(), PromptIcon::None, PromptButtons::Ok);
        return OpenOutcome::Failed;
    }
}

void ResearchDatabase::SetSearchDeriver(SearchIndex::Deriver derive) {
    m_searchDeriver = std::move(derive);
    if (m_database && m_database->IsOpen())
        SearchIndex::DeriveOnWrite(*m_database, m_searchDeriver, kDeriveOnWriteBytes);
}

void ResearchDatabase::DeriveAsWritten(bool on) {
    if (!m_searchDeriver || !m_database || !m_database->IsOpen())
        return;
    SearchIndex::DeriveOnWrite(*m_database, on ? m_searchDeriver : SearchIndex::Deriver{},
                               kDeriveOnWriteBytes);
}

bool ResearchDatabase::hasDatabase() const {
    return m_database && m_database->IsOpen();
}

void ResearchDatabase::CloseDatabase() {
    EndMergingSearchIndex();
    endFieldsWriting();
    WritePendingSearchHits();
    m_pendingHits.reset();
    if (m_database)
        m_database->Close();
}

void ResearchDatabase::SetPendingSearchHits(std::unique_ptr<SearchIndex::Hits> hits) {
    if (m_hitsWriting.valid()) {
        // The rows being written are replaced anyway: the writing is broken off, unless it
        // has committed already.
        m_stopHitsWriting->store(true);
        endHitsWriting();
    }
    m_pendingHits = std::move(hits);
    ++m_pendingCount;
}

SearchIndex::OwnWrite ResearchDatabase::beginOwnWrite() {
    try {
        return SearchIndex::BeginOwnWrite(*m_database);
    } catch (const DbError&) {
        // Then the next search checks its tables, as after any other program's write.
        return {};
    }
}

void ResearchDatabase::ownWriteCommitted(const SearchIndex::OwnWrite& write) {
    if (!hasDatabase())
        return;
    try {
        SearchIndex::OwnWriteCommitted(*m_database, write);
    } catch (const DbError&) {
        // Then the next search checks its tables, as after any other program's write.
    }
}

bool ResearchDatabase::endHitsWriting() {
    if (!m_hitsWriting.valid())
        return false;
    const HitsWritten written = m_hitsWriting.get();
    if (!written.committed)
        return false; // still pending: written on this connection at the next chance
    m_pendingHits.reset();
    ownWriteCommitted(written.write);
    return true;
}

void ResearchDatabase::StartWritingPendingSearchHits() {
    endFieldsWriting();
    // Two writes of the program's own at once would each take the other for another program's.
    EndMergingSearchIndex();
    if (!m_pendingHits || m_hitsWriting.valid() || !hasDatabase() || m_openedReadOnly)
        return;
    SearchIndex::OwnWrite write = beginOwnWrite();
    m_stopHitsWriting = std::make_shared<std::atomic<bool>>(false);
    // On a connection of its own: this one goes on answering from the rows found meanwhile, and
    // waits for the file only while the other commits.
    m_hitsWriting = std::async(std::launch::async,
                               [hits = m_pendingHits.get(), path = m_databasePath, write,
                                stop = m_stopHitsWriting]() mutable -> HitsWritten {
                                   try {
                                       Database writer(path, Database::OpenMode::ReadWrite);
                                       hits->WriteElsewhere(writer, write, *stop);
                                       return {true, write};
                                   } catch (const DbError&) {
                                       // Written again on the window's thread, where a failure is told.
                                       return {};
                                   } catch (const std::exception&) {
                                       return {};
                                   }
                               });
}

bool ResearchDatabase::WritingSearchHits() const {
    return m_hitsWriting.valid() &&
           m_hitsWriting.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool ResearchDatabase::WritePendingSearchHits() {
    endHitsWriting();
    if (!m_pendingHits)
        return true;
    try {
        if (!hasDatabase())
            throw DbError(dbtext::kNoDatabaseOpen);
        Transaction transaction(*m_database);
        m_pendingHits->Write(*m_database);
        transaction.Commit();
        m_pendingHits.reset();
        return true;
    } catch (const DbError& error) {
        m_prompts.Information(error.description() + dbtext::kSearchNotCompleted, kAppTitle);
        return false;
    }
}

bool ResearchDatabase::hasRecordset(Table table) const {
    return m_recordsets[slot(table)] != nullptr;
}

Recordset& ResearchDatabase::recordset(Table table) {
    const auto& set = m_recordsets[slot(table)];
    if (!set) {
        if (!hasDatabase())
            throw DbError(dbtext::kNoDatabaseOpen);
        throw DbError(QStringLiteral("No query has been made on this table yet."));
    }
    return *set;
}

bool ResearchDatabase::hitsWrittenBeforeRead(Table table) {
    m_lastQueryFailed = table == Table::SearchNotes && !WritePendingSearchHits();
    return !m_lastQueryFailed;
}

bool ResearchDatabase::runQuery(const Query& query, const QStringList& values, const FieldWalk& walk) {
    if (!hitsWrittenBeforeRead(query.table))
        return false;
    try {
        if (!hasDatabase())
            throw DbError(dbtext::kNoDatabaseOpen);
        auto set = std::make_unique<Recordset>(m_database->OpenRecordset(query.sql, values, walk));
        const bool found = set->RecordCount() != 0;
        m_recordsets[slot(query.table)] = std::move(set);
        return found;
    } catch (const DbError& error) {
        m_lastQueryFailed = true;
        m_prompts.Information(error.description() + query.suffix, kAppTitle);
        return false;
    }
}

const ResearchDatabase::Query& ResearchDatabase::allRows(Table table) {
    static const Query sites{Q::WebSites, QStringLiteral("Select * From WebSites"),
                             QStringLiteral(" ... Critical Failure while searching for web site titles.") +
                                 kPlease};
    static const Query hits{Q::SearchNotes, QStringLiteral("Select * From SearchNotes"),
                            QStringLiteral(" ... Critical Failure while clearing search notes.") + kPlease};
    static const Query notes{Q::Notes, QStringLiteral("Select * From Notes"),
                             QStringLiteral(" ... Critical Failure while searching for web site notes.") +
                                 kPlease};
    switch (table) {
    case Table::WebSites:
        return sites;
    case Table::Notes:
        return notes;
    case Table::SearchNotes:
        break;
    }
    return hits;
}

bool ResearchDatabase::OpenAllSites() {
    return runQuery(allRows(Table::WebSites), {});
}

bool ResearchDatabase::OpenAllSearchNotes() {
    return runQuery(allRows(Table::SearchNotes), {});
}

bool ResearchDatabase::OpenAllNotes() {
    return runQuery(allRows(Table::Notes), {});
}

bool ResearchDatabase::HasAny(Table table) {
    const Query& query = allRows(table);
    if (!hitsWrittenBeforeRead(table))
        return false;
    try {
        if (!hasDatabase())
            throw DbError(dbtext::kNoDatabaseOpen);
        return m_database->OpenRecordset(query.sql + QStringLiteral(" Limit 1")).RecordCount() != 0;
    } catch (const DbError& error) {
        m_lastQueryFailed = true;
        m_prompts.Information(error.description() + query.suffix, kAppTitle);
        return false;
    }
}

namespace {
const QString kNoteByKey = QStringLiteral("Select * From Notes Where NoteKeyValue = ?");
const QString kSiteByKey = QStringLiteral("Select * From WebSites Where NodeKeyValue = ?");
const QString kCheckingHits = QStringLiteral(" ... Critical Failure while checking search notes.");
} // namespace

bool ResearchDatabase::FindNoteByKey(const QString& noteKey) {
    static const Query query{Q::Notes, kNoteByKey,
                             QStringLiteral(" ... Critical Failure while looking for note record.") +
                                 kPlease};
    return runQuery(query, {noteKey});
}

bool ResearchDatabase::FindSearchNotesBySite(const QString& siteKey) {
    static const Query query{Q::SearchNotes,
                             QStringLiteral("Select * From SearchNotes Where NodeKeyValue = ?"),
                             kCheckingHits + kPlease};
    return runQuery(query, {siteKey});
}

bool ResearchDatabase::FindSearchNotesByNote(const QString& noteKey) {
    static const Query query{Q::SearchNotes,
                             QStringLiteral("Select * From SearchNotes Where NoteKeyValue = ?"),
                             kCheckingHits + kPlease};
    return runQuery(query, {noteKey});
}

std::optional<QSet<QString>> ResearchDatabase::SitesWithSearchHits() {
    return sitesWithSearchHits(QStringLiteral("SELECT DISTINCT NodeKeyValue FROM SearchNotes"), {});
}

bool ResearchDatabase::NoteHasSearchHits(const QString& noteKey) {
    m_lastQueryFailed = false;
    try {
        if (!hasDatabase())
            throw DbError(dbtext::kNoDatabaseOpen);
        if (m_pendingHits)
            return m_pendingHits->HasNote(noteKey);
        return !m_database
                    ->Rows(QStringLiteral("SELECT 1 FROM SearchNotes WHERE NoteKeyValue = ? LIMIT 1"),
                           {noteKey})
                    .isEmpty();
    } catch (const DbError& error) {
        m_lastQueryFailed = true;
        m_prompts.Information(error.description() + kCheckingHits + kPlease, kAppTitle);
        return false;
    }
}

std::optional<QSet<QString>> ResearchDatabase::SitesWithSearchHits(const QString& category) {
    return sitesWithSearchHits(
        QStringLiteral("SELECT w.NodeKeyValue FROM WebSites AS w WHERE w.Category = ? AND "
                       "EXISTS (SELECT 1 FROM SearchNotes AS s WHERE s.NodeKeyValue = "
                       "w.NodeKeyValue)"),
        {category});
}

QHash<QString, linkchecks::SourceMark> ResearchDatabase::LinkCheckMarks(const QString& category) {
    if (!hasDatabase())
        return {};
    return linkchecks::MarksOfCategory(*m_database, category);
}

std::optional<QSet<QString>> ResearchDatabase::sitesWithSearchHits(const QString& sql,
                                                                   const QStringList& values) {
    m_lastQueryFailed = false;
    try {
        if (!hasDatabase())
            throw DbError(dbtext::kNoDatabaseOpen);
        if (m_pendingHits)
            return m_pendingHits->Sites(values.isEmpty() ? nullptr : &values.at(0));
        QSet<QString> sites;
        for (const QStringList& row : m_database->Rows(sql, values))
            sites.insert(row.value(0));
        return sites;
    } catch (const DbError& error) {
        m_lastQueryFailed = true;
        m_prompts.Information(error.description() + kCheckingHits + kPlease, kAppTitle);
        return std::nullopt;
    }
}

bool ResearchDatabase::FindSitesByCategory(const QString& category, const FieldWalk& walk) {
    static const Query query{
        Q::WebSites, QStringLiteral("Select * From WebSites Where Category = ?"),
        QStringLiteral(" ... Critical Failure while searching for web site titles for selected category.") +
            kPlease};
    return runQuery(query, {category}, walk);
}

bool ResearchDatabase::FindSiteByKey(const QString& siteKey) {
    static const Query query{
        Q::WebSites, kSiteByKey,
        QStringLiteral(" ... Critical Failure while looking for selected web site record.") + kPlease};
    return runQuery(query, {siteKey});
}

bool ResearchDatabase::FindNotesBySite(const QString& siteKey, const FieldWalk& walk) {
    static const Query query{Q::Notes, QStringLiteral("Select * From Notes Where NodeKeyValue = ?"),
                             QStringLiteral(" ... Critical Failure while searching for web site notes.") +
                                 kPlease};
    return runQuery(query, {siteKey}, walk);
}

namespace {
// The row of a key as a set of its own; throws dbtext::kRowGone when no row holds the key.
Recordset rowOfKey(Database& database, ResearchDatabase::Table table, const QString& key) {
    Recordset row =
        database.OpenRecordset(table == ResearchDatabase::Table::WebSites ? kSiteByKey : kNoteByKey, {key});
    if (row.RecordCount() == 0)
        throw DbError(dbtext::kRowGone);
    return row;
}

// Writes fields into the set's current row in one Edit/Update; a refused write is cancelled.
void writeFieldsInto(Recordset& row, const QList<std::pair<QString, QString>>& fields) {
    row.Edit();
    try {
        for (const auto& [name, value] : fields)
            row.SetField(name, value);
        row.Update();
    } catch (const DbError&) {
        row.CancelUpdate();
        throw;
    }
}
} // namespace

void ResearchDatabase::beforeWriteByKey(Table table, const QString& key) {
    if (table == Table::SearchNotes)
        throw DbError(QStringLiteral("Search hits are not written by key."));
    if (!hasDatabase())
        throw DbError(dbtext::kNoDatabaseOpen);
    // A row a search found may be deleted or moved: its hit row is written as the search found it.
    WritePendingSearchHits();
    // An empty key or the categories record's is never the key of a listed entry: a write with it
    // would land on a row the user does not see.
    if (key.isEmpty() || (table == Table::WebSites && key == schema::kCategoriesKey))
        throw DbError(dbtext::kRowGone);
}

Recordset& ResearchDatabase::RowForWrite(Table table, const QString& key) {
    beforeWriteByKey(table, key);
    m_recordsets[slot(table)] = std::make_unique<Recordset>(rowOfKey(*m_database, table, key));
    return *m_recordsets[slot(table)];
}

void ResearchDatabase::WriteFields(Table table, const QString& key,
                                   const QList<std::pair<QString, QString>>& fields) {
    writeFieldsInto(RowForWrite(table, key), fields);
}

void ResearchDatabase::StartWritingFields(Table table, const QString& key,
                                          QList<std::pair<QString, QString>> fields) {
    endFieldsWriting();
    EndMergingSearchIndex();
    if (m_fieldsWrite && m_fieldsWrite->failure) {
        m_fieldsWrite = FieldsWrite{table, key, std::move(fields), m_fieldsWrite->failure};
        return;
    }
    // What RowForWrite finds wrong, found here, on this thread. The pending hit rows are written
    // first, as before any write by key; that may show a message, which runs the window's events.
    std::optional<DbError> refused;
    try {
        beforeWriteByKey(table, key);
        if (m_openedReadOnly) {
            // Refused at once, with the same message as any write.
            WriteFields(table, key, fields);
        }
    } catch (const DbError& error) {
        refused = error;
    }
    if (refused || m_openedReadOnly) {
        m_fieldsWrite = FieldsWrite{table, key, std::move(fields), refused};
        return;
    }
    m_fieldsWrite = FieldsWrite{table, key, std::move(fields), std::nullopt};
    const FieldsWrite& started = *m_fieldsWrite;
    SearchIndex::OwnWrite write = beginOwnWrite();
    m_fieldsWriting = std::async(std::launch::async,
                                 [path = m_databasePath, derive = m_searchDeriver, table, key,
                                  fields = started.fields, write]() mutable -> FieldsWritten {
                                     try {
                                         Database writer(path, Database::OpenMode::ReadWrite);
                                         if (derive)
                                             SearchIndex::DeriveOnWrite(writer, derive, kDeriveOnWriteBytes);
                                         SearchIndex::WriteElsewhere(writer, write, [&] {
                                             Recordset row = rowOfKey(writer, table, key);
                                             writeFieldsInto(row, fields);
                                         });
                                         return {std::nullopt, true, write};
                                     } catch (const DbError& error) {
                                         return {error, false, write};
                                     } catch (const std::exception& error) {
                                         return {DbError(QString::fromLocal8Bit(error.what())), false, write};
                                     }
                                 });
}

bool ResearchDatabase::WritingFields() const {
    return m_fieldsWriting.valid() &&
           m_fieldsWriting.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void ResearchDatabase::endFieldsWriting() {
    if (!m_fieldsWriting.valid())
        return;
    // Taken first: the connection used below asks for this again.
    FieldsWritten written = m_fieldsWriting.get();
    if (m_fieldsWrite)
        m_fieldsWrite->failure = std::move(written.failure);
    if (written.committed)
        ownWriteCommitted(written.write);
}

void ResearchDatabase::StartMergingSearchIndex(int pages) {
    EndMergingSearchIndex();
    if (!hasDatabase() || m_openedReadOnly)
        return;
    SearchIndex::OwnWrite write = beginOwnWrite();
    m_indexMerging =
        std::async(std::launch::async, [path = m_databasePath, pages, write]() mutable -> IndexMerged {
            try {
                Database writer(path, Database::OpenMode::ReadWrite);
                bool more = false;
                SearchIndex::WriteElsewhere(writer, write, [&] { more = SearchIndex::Merge(writer, pages); });
                return {true, more, write};
            } catch (const DbError&) {
                // The file is held or cannot be written: tried again later.
                return {};
            } catch (const std::exception&) {
                return {};
            }
        });
}

bool ResearchDatabase::MergingSearchIndex() const {
    return m_indexMerging.valid() &&
           m_indexMerging.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

std::optional<bool> ResearchDatabase::EndMergingSearchIndex() {
    if (!m_indexMerging.valid())
        return std::nullopt;
    const IndexMerged merged = m_indexMerging.get();
    if (merged.committed)
        ownWriteCommitted(merged.write);
    return merged.more;
}

std::optional<ResearchDatabase::FieldsWrite> ResearchDatabase::EndWritingFields() {
    endFieldsWriting();
    return std::exchange(m_fieldsWrite, std::nullopt);
}

QString ResearchDatabase::newkey() {
    std::uniform_real_distribution<float> draw(0.0f, 1.0f);
    return newkeyDigits(draw(m_random));
}

ResearchDatabase::NewKeyResult ResearchDatabase::AddRecordWithNewKey(Table table,
                                                                     const QString& failureMessage) {
    if (table == Table::SearchNotes)
        throw DbError(QStringLiteral("Only WebSites and Notes rows are stored under a new key."));
    if (!hasDatabase()) {
        m_prompts.Information(dbtext::kNoDatabaseOpen, kAppTitle);
        return {};
    }
    // Its write comes after the hit rows' writing on another thread, not into its lock.
    endHitsWriting();
    Recordset& set = recordset(table);
    if (set.editMode() != Recordset::EditMode::AddNew)
        throw DbError(QStringLiteral("No new row has been begun with AddNew."));

    // Whatever refuses the store (most often a key the table already holds),
    // the next try gets a fresh key; 101 tries in all.
    constexpr int kStores = 101;
    const QString& keyField = table == Table::WebSites ? kNodeKeyValue : kNoteKeyValue;
    for (int tried = 0; tried < kStores; ++tried) {
        const QString key = QStringLiteral("K") + (m_keySource ? m_keySource() : newkey());
        set.SetField(keyField, key);
        try {
            set.Update();
            return {true, key};
        } catch (const DbError&) {
        }
    }
    set.CancelUpdate();
    m_prompts.Information(failureMessage, kAppTitle);
    return {};
}

bool ResearchDatabase::LoadCategoryNames(CategoryNames& captions) {
    if (!FindSiteByKey(schema::kCategoriesKey))
        return false;
    try {
        captions = DecodeCategoryNames(SitesRecordset().Fields(kWebSiteInfo));
        return true;
    } catch (const DbError& error) {
        m_prompts.Information(error.description(), kAppTitle);
        return false;
    }
}

bool ResearchDatabase::SaveCategoryNames(const CategoryNames& captions) {
    if (!FindSiteByKey(schema::kCategoriesKey))
        return false;
    Recordset& set = SitesRecordset();
    endHitsWriting();
    try {
        // Names as they are stored leave the file unwritten, so that its time
        // tells when the catalog last changed (the exit's backup looks at it).
        const QString encoded = EncodeCategoryNames(captions);
        if (set.Fields(kWebSiteInfo) == encoded)
            return true;
        set.Edit();
        set.SetField(kWebSiteInfo, encoded);
        set.Update();
        return true;
    } catch (const DbError& error) {
        if (set.editMode() != Recordset::EditMode::None)
            set.CancelUpdate();
        m_prompts.Information(error.description(), kAppTitle);
        return false;
    }
}
