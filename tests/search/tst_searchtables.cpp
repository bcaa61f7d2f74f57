// The search's tables derived in the background while the window is in use: every text ends up
// derived as it is stored, whoever wrote it and whenever, and a file held by another program
// only delays the work.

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
        Database file(path, Database::OpenMode::ReadOnly);
        QCOMPARE(SearchIndex::Compare(file, DeriveSearchText), QStringList());
        QVERIFY2(f.prompts.boxes().isEmpty(), qPrintable(f.prompts.texts().join('\n')));
        f.stop();
    }
};

QTEST_MAIN(TestSearchTables)
#include "tst_searchtables.moc"
