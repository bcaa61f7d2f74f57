// The search's tables derived in the background while the window is in use: every text ends up
// derived as it is stored, whoever wrote it and whenever, a file held by another program only
// delays the work, and the index ends up merged once the user pauses, by writes the window's thread
// does not wait for.

#include "support/ExclusiveLock.h"
#include "support/MainFixture.h"

#include "search/Search.h"
#include "store/Database.h"
#include "store/SearchIndex.h"

#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

QString rtf(const QString& body) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 ") + body +
           QStringLiteral("\\par\n}");
}

// Counts the writes to the notes' index on the window's thread and on others, through a hook every
// connection opened while it lives is given.
class IndexWrites {
public:
    IndexWrites() {
        s_window = std::this_thread::get_id();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
    }
    ~IndexWrites() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    IndexWrites(const IndexWrites&) = delete;
    IndexWrites& operator=(const IndexWrites&) = delete;

    static inline std::atomic<int> onWindowThread{0};
    static inline std::atomic<int> elsewhere{0};

private:
    static int install(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_update_hook(db, &written, nullptr);
        return SQLITE_OK;
    }
    static void written(void*, int, const char*, const char* table, sqlite3_int64) {
        if (qstrcmp(table, "SearchGramsNotes_data") != 0)
            return;
        ++(std::this_thread::get_id() == s_window ? onWindowThread : elsewhere);
    }
    static inline std::thread::id s_window;
};

} // namespace

class TestSearchTables : public QObject {
    Q_OBJECT

private slots:
    void everyTextIsDerivedInTheBackground() {
        MainFixture f;
        f.createDatabase();
        QStringList keys;
        for (int i = 0; i < 400; ++i)
            keys << f.addSource(QString::number(i % 9), QStringLiteral("Source %1").arg(i), {},
                                rtf(QStringLiteral("text %1 of the catalog").arg(i)));
        // Enough notes that the index is merged into one segment once they are derived.
        f.database->execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2099)"
                           " INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo)"
                           " SELECT printf('K4%05d', i), ?, '0', 'Note', ? FROM n"),
            {keys.value(0), rtf(QStringLiteral("note"))});
        const QString path = f.database->path();
        const auto stale = [&path] {
            Database file(path, Database::OpenMode::ReadOnly);
            return SearchIndex::StaleCount(file);
        };
        QVERIFY(stale() > 0);
        const IndexWrites writes;
        f.start();
        // The user presses keys all along, until told otherwise: texts are derived meanwhile, but
        // the index is not merged.
        const auto typeUntil = [&f](const std::function<bool()>& done) {
            QElapsedTimer typing;
            typing.start();
            while (!done() && typing.elapsed() < 60000) {
                QTest::keyClick(f.window.get(), Qt::Key_Shift);
                QTest::qWait(50);
            }
        };
        {
            // Another program holds the file a while: the work waits for it.
            ExclusiveLock lock(path);
            QElapsedTimer held;
            held.start();
            typeUntil([&held] { return held.elapsed() >= 300; });
        }
        f.database->execute(QStringLiteral("UPDATE WebSites SET WebSiteInfo = ? WHERE NodeKeyValue = ?"),
                            {rtf(QStringLiteral("written by another tool")), keys.value(7)});
        typeUntil([&stale] { return stale() == 0; });
        QCOMPARE(stale(), 0);
        QElapsedTimer more;
        more.start();
        typeUntil([&more] { return more.elapsed() >= 1500; });
        {
            Database file(path, Database::OpenMode::ReadOnly);
            QVERIFY(SearchIndex::MergeWanted(file));
        }
        QCOMPARE(IndexWrites::elsewhere.load(), 0);
        // Every text is derived: what the window's thread writes to the index from now on would
        // be a merge step it waits for.
        const int derivedOnWindowThread = IndexWrites::onWindowThread;
        const auto merged = [&path] {
            Database file(path, Database::OpenMode::ReadOnly);
            return !SearchIndex::MergeWanted(file) &&
                   file.Rows(QStringLiteral("SELECT count(DISTINCT segid) FROM SearchGramsNotes_idx"))
                           .value(0)
                           .value(0) == QStringLiteral("1");
        };
        QTRY_VERIFY_WITH_TIMEOUT(merged(), 60000);
        QVERIFY(derivedOnWindowThread > 0);
        QCOMPARE(IndexWrites::onWindowThread.load(), derivedOnWindowThread);
        QVERIFY(IndexWrites::elsewhere > 0);
        Database file(path, Database::OpenMode::ReadOnly);
        QCOMPARE(SearchIndex::Compare(file, DeriveSearchText), QStringList());
        QVERIFY2(f.prompts.boxes().isEmpty(), qPrintable(f.prompts.texts().join('\n')));
        f.stop();
    }
};

QTEST_MAIN(TestSearchTables)
#include "tst_searchtables.moc"
