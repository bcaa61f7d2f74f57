// One program per catalog: the lock beside the database, a second start on a held catalog, and a
// lock left by a program that no longer runs.

#include "support/MainFixture.h"

#include "app/Application.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "store/CatalogLock.h"

#include <QFile>
#include <QSysInfo>
#include <QtTest>

#include <QDir>
#include <QFileInfo>

#include <ctime>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

class CatalogLockTest : public QObject {
    Q_OBJECT
private slots:
    void heldWhileTheProgramRuns();
    void secondStartOffersReadOnlyOrQuit_data();
    void secondStartOffersReadOnlyOrQuit();
    void lockOfAnEndedProgramIsTakenOver();
    void lockThatNamesNoProgramCanBeRemoved_data();
    void lockThatNamesNoProgramCanBeRemoved();
};

void CatalogLockTest::heldWhileTheProgramRuns() {
    MainFixture f;
    f.createDatabase();
    f.start();
    CatalogLock other(f.database->path());
    QVERIFY(!other.tryLock());
    QVERIFY(other.heldElsewhere());
    f.stop();
    f.app.reset();
    QVERIFY(other.tryLock());
}

void CatalogLockTest::secondStartOffersReadOnlyOrQuit_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only") << true;
    QTest::newRow("quit") << false;
}

void CatalogLockTest::secondStartOffersReadOnlyOrQuit() {
    QFETCH(bool, readOnly);
    MainFixture f;
    f.createDatabase();
    const QString alpha = f.addSource("0", "Alpha", "http://a", rtfOf("Alpha info"));
    CatalogLock first(f.database->path());
    QVERIFY(first.tryLock());

    f.prompts.nextAnswer(readOnly ? PromptAnswer::Yes : PromptAnswer::No);
    f.start();
    QCOMPARE(f.prompts.boxes().size(), 1);
    QVERIFY2(f.prompts.texts().first().contains(" is in use by ") &&
                 f.prompts.texts().first().contains("(process " +
                                                    QString::number(QCoreApplication::applicationPid())),
             qPrintable(f.prompts.texts().first()));
    QCOMPARE(f.app->endProgram, !readOnly);
    if (!readOnly)
        return;
    QVERIFY(f.app->db.isReadOnly());
    QCOMPARE(f.w().txtSiteDesc->Text().trimmed(), QStringLiteral("Alpha info"));
    // A save is refused and says so; the text stays, and the other program's file is untouched.
    f.typeInEditor(" typed");
    f.prompts.clear();
    f.prompts.nextAnswer(PromptAnswer::Ok);
    QVERIFY(!SaveRecord(*f.app));
    QCOMPARE(f.prompts.boxes().size(), 1);
    QVERIFY(f.ws().SiteChanged);
    QCOMPARE(plainOf(f.stored("WebSites", "NodeKeyValue", alpha, "WebSiteInfo")),
             QStringLiteral("Alpha info"));
    // Compaction would replace the file under the other program.
    f.ws().SiteChanged = false;
    f.prompts.nextAnswer(PromptAnswer::Ok);
    mFileCompact_Click(*f.app);
    QVERIFY(f.prompts.texts().last().contains("read-only"));
}

void CatalogLockTest::lockOfAnEndedProgramIsTakenOver() {
    MainFixture f;
    f.createDatabase();
    // The lock of a program that was killed: its process no longer exists.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    QFile lock(f.database->path() + ".lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(qint64(child)) + "\nquellmark\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();

    f.start();
    QVERIFY(f.prompts.boxes().isEmpty());
    QVERIFY(!f.app->endProgram);
    QVERIFY(!f.app->db.isReadOnly());
    QVERIFY(f.app->catalogLock && f.app->catalogLock->isLocked());
}

// Lock files that name no program at all: start-up says so and offers to remove it; Yes opens the
// catalog for writing, No goes on to the offer to open it read-only.
void CatalogLockTest::lockThatNamesNoProgramCanBeRemoved_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("described");
    QTest::addColumn<bool>("remove");
    QTest::newRow("empty, removed") << "empty"
                                    << "it is empty" << true;
    QTest::newRow("garbage, removed") << "garbage"
                                      << "does not hold a lock's details" << true;
    QTest::newRow("dangling link, removed") << "link"
                                            << "symbolic link to a missing file" << true;
    QTest::newRow("folder, removed") << "folder"
                                     << "it is a folder" << true;
    QTest::newRow("garbage, kept") << "garbage"
                                   << "does not hold a lock's details" << false;
}

void CatalogLockTest::lockThatNamesNoProgramCanBeRemoved() {
    QFETCH(QString, kind);
    QFETCH(QString, described);
    QFETCH(bool, remove);
    MainFixture f;
    f.createDatabase();
    const QString lock = f.database->path() + ".lock";
    const QByteArray name = QFile::encodeName(lock);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(lock));
    } else if (kind == "link") {
        QCOMPARE(::symlink("/nonexistent/quellmark.lock", name.constData()), 0);
    } else {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "garbage")
            file.write("\x01\x02 not a lock \xff\n\n\n\n");
        file.close();
        // Written a while ago: not a lock that another program is writing right now.
        const timeval old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        QCOMPARE(::utimes(name.constData(), old), 0);
    }
    f.prompts.nextAnswer(remove ? PromptAnswer::Yes : PromptAnswer::No);
    if (!remove)
        f.prompts.nextAnswer(PromptAnswer::No);
    f.start();
    const QString first = f.prompts.texts().value(0);
    QVERIFY2(first.contains("names no running program") && first.contains(described), qPrintable(first));
    if (!remove) {
        QCOMPARE(f.prompts.boxes().size(), 2);
        QVERIFY(f.app->endProgram);
        QVERIFY(QFileInfo::exists(lock));
        return;
    }
    QCOMPARE(f.prompts.boxes().size(), 1);
    QVERIFY(!f.app->endProgram);
    QVERIFY(!f.app->db.isReadOnly());
    QVERIFY(f.app->catalogLock && f.app->catalogLock->isLocked());
}

QTEST_MAIN(CatalogLockTest)
#include "tst_cataloglock.moc"
