// The search's tables derived in the background while the window is in use: every text ends up
// derived as it is stored, whoever wrote it and whenever, a file held by another program only
// delays the work, and the index ends up merged.

#include "support/ExclusiveLock.h"
#include "support/MainFixture.h"

#include "search/Search.h"
#include "store/Database.h"
#include "store/SearchIndex.h"

#include <QtTest>

namespace {

QString rtf(const QString& body) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 ") + body +
           QStringLiteral("\\par\n}");
}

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
        f.start();
        {
            // Another program holds the file a while: the work waits for it.
            ExclusiveLock lock(path);
            QTest::qWait(300);
        }
        f.database->execute(QStringLiteral("UPDATE WebSites SET WebSiteInfo = ? WHERE NodeKeyValue = ?"),
                            {rtf(QStringLiteral("written by another tool")), keys.value(7)});
        QTRY_COMPARE_WITH_TIMEOUT(stale(), 0, 60000);
        const auto merged = [&path] {
            Database file(path, Database::OpenMode::ReadOnly);
            return !SearchIndex::MergeWanted(file) &&
                   file.Rows(QStringLiteral("SELECT count(DISTINCT segid) FROM SearchGramsNotes_idx"))
                           .value(0)
                           .value(0) == QStringLiteral("1");
        };
        QTRY_VERIFY_WITH_TIMEOUT(merged(), 60000);
        Database file(path, Database::OpenMode::ReadOnly);
        QCOMPARE(SearchIndex::Compare(file, DeriveSearchText), QStringList());
        QVERIFY2(f.prompts.boxes().isEmpty(), qPrintable(f.prompts.texts().join('\n')));
        f.stop();
    }
};

QTEST_MAIN(TestSearchTables)
#include "tst_searchtables.moc"
