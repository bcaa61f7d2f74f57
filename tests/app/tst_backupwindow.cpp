// Backups seen from the window: the offer to restore a damaged database at
// start-up, Tools, Restore From Backup, and the backup at the exit.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "backup/Backup.h"
#include "search/Search.h"
#include "store/Backup.h"
#include "store/Database.h"
#include "store/SearchIndex.h"
#include "window/ListBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QtTest>

namespace {

QByteArray hashOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void addSources(MainFixture& f, const QStringList& titles) {
    for (const QString& title : titles)
        f.addSource(QStringLiteral("0"), title, {}, rtfOf(QString(3000, u'w')));
}

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT

private slots:
    void startUpOffersTheNewestGoodBackup() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha"), QStringLiteral("beta")});
        const QString path = f.database->path();
        const QDateTime made = QDateTime::currentDateTime().addDays(-1);
        QVERIFY(backup::make(path, made).path);
        addSources(f, {QStringLiteral("gamma")});
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() / 2));
        }
        const QByteArray damaged = hashOf(path);

        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::Ok);
        f.start();
        QCOMPARE(f.prompts.boxes().size(), 2);
        const QString offer = f.prompts.boxes().first().text;
        QVERIFY2(offer.contains(QStringLiteral("is damaged")), qPrintable(offer));
        QVERIFY2(offer.contains(QLocale().toString(made.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                made.toString(QStringLiteral("HH:mm"))),
                 qPrintable(offer));
        QVERIFY2(offer.contains(QStringLiteral("2 sources, 0 notes")), qPrintable(offer));
        QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha", "beta"}));

        const QStringList kept =
            QDir(f.database->folder()).entryList({QStringLiteral("WebSites-damaged-*.mdb")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(hashOf(QDir(f.database->folder()).filePath(kept.first())), damaged);
        QVERIFY2(f.prompts.boxes().last().text.contains(kept.first()),
                 qPrintable(f.prompts.boxes().last().text));
    }

    void toolsMenuRestoresAChosenBackup() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha")});
        const QString older =
            *backup::make(f.database->path(), QDateTime::currentDateTime().addDays(-3)).path;
        addSources(f, {QStringLiteral("beta")});
        QVERIFY(backup::make(f.database->path(), QDateTime::currentDateTime().addDays(-1)).path);
        addSources(f, {QStringLiteral("gamma")});
        f.start();
        QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha", "beta", "gamma"}));

        QStringList shown;
        whenModal([&shown](QWidget* dialog) {
            auto* list = child<QListWidget>(dialog, "lstBackups");
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            list->setCurrentRow(1);
            click(dialog, "cmdRestore");
        });
        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::Ok);
        RunMenuEntry(*f.app, QStringLiteral("mToolsRestore"));

        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0].contains(QStringLiteral("2 sources, 0 notes")), qPrintable(shown[0]));
        QVERIFY2(shown[1].contains(QStringLiteral("1 sources, 0 notes")), qPrintable(shown[1]));
        QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha"}));
        // The database as it was is the newest backup now.
        const QList<backup::Entry> entries = backup::list(f.database->path());
        QCOMPARE(entries.size(), 3);
        backup::Entry newest = entries.first();
        backup::readCounts(newest);
        QCOMPARE(newest.sources, 3);
        QVERIFY(QFileInfo::exists(older));
    }

    void compactionBacksUpFirst() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha"), QStringLiteral("beta")});
        f.start();
        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::Ok);
        CompactResearchDatabase(*f.app, {});
        QVERIFY2(f.prompts.boxes().last().text.contains(QStringLiteral("has been compacted")),
                 qPrintable(f.prompts.boxes().last().text));
        const QList<backup::Entry> entries = backup::list(f.database->path());
        QCOMPARE(entries.size(), 1);
        backup::Entry made = entries.first();
        backup::readCounts(made);
        QCOMPARE(made.sources, 2);

        // No backup can be made: the user is asked, and a No leaves the file as it is.
        QVERIFY(QFile::remove(made.path));
        QVERIFY(QDir().rmdir(backup::folderFor(f.database->path())));
        QFile(backup::folderFor(f.database->path())).open(QIODevice::WriteOnly);
        const QByteArray before = hashOf(f.database->path());
        f.prompts.clear();
        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.prompts.nextAnswer(PromptAnswer::No);
        CompactResearchDatabase(*f.app, {});
        QCOMPARE(f.prompts.boxes().size(), 2);
        QVERIFY2(f.prompts.boxes().last().text.contains(QStringLiteral("Could not make the backup folder")),
                 qPrintable(f.prompts.boxes().last().text));
        QCOMPARE(hashOf(f.database->path()), before);
        QCOMPARE(rowsOf(*f.w().URLList), QStringList({"alpha", "beta"}));
    }

    void exitBackupAndItsFailureToldAtTheNextStart() {
        MainFixture f;
        f.createDatabase();
        addSources(f, {QStringLiteral("alpha")});
        // What search keeps is derived already: the program has nothing to derive in the background.
        {
            Database file(f.database->path(), Database::OpenMode::ReadWrite);
            Transaction transaction(file);
            SearchIndex::Install(file);
            SearchIndex::Refresh(file, DeriveSearchText);
            transaction.Commit();
        }
        QVERIFY(backup::make(f.database->path(), QDateTime::currentDateTime().addDays(-2)).path);
        // A session that changed nothing writes nothing, not even the category names it stores at the exit.
        f.start();
        f.stop();
        BackupAtExit(*f.app);
        QCOMPARE(backup::list(f.database->path()).size(), 1);
        addSources(f, {QStringLiteral("beta")});
        BackupAtExit(*f.app);
        QCOMPARE(backup::list(f.database->path()).size(), 2);
        // The new one is younger than a day.
        addSources(f, {QStringLiteral("gamma")});
        BackupAtExit(*f.app);
        QCOMPARE(backup::list(f.database->path()).size(), 2);

        QVERIFY(QDir(backup::folderFor(f.database->path())).removeRecursively());
        QFile(backup::folderFor(f.database->path())).open(QIODevice::WriteOnly);
        const QByteArray before = hashOf(f.database->path());
        BackupAtExit(*f.app);
        QCOMPARE(hashOf(f.database->path()), before);
        QCOMPARE(f.prompts.boxes().size(), 0);

        f.prompts.nextAnswer(PromptAnswer::Ok);
        CheckDatabaseAtStartup(*f.app, f.database->path());
        QCOMPARE(f.prompts.boxes().size(), 1);
        QVERIFY2(f.prompts.boxes().first().text.contains(QStringLiteral("Could not make the backup folder")),
                 qPrintable(f.prompts.boxes().first().text));
        // Told once.
        CheckDatabaseAtStartup(*f.app, f.database->path());
        QCOMPARE(f.prompts.boxes().size(), 1);
    }
};

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
