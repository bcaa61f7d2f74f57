// quellmark-db backup and restore.

#include "store/Backup.h"
#include "store/Database.h"
#include "support/TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool in `folder`, with settings of its own there.
Run tool(const QString& folder, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray hashOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

int sources(const QString& path) {
    Database db(path, Database::OpenMode::ReadOnly);
    return db.Rows(QStringLiteral("SELECT count(*) FROM WebSites WHERE NodeKeyValue <> 'Categories'"))
        .value(0)
        .value(0)
        .toInt();
}

void addSources(TempDatabase& temp, int first, int count) {
    for (int i = first; i < first + count; ++i)
        temp.addSite(QStringLiteral("K%1").arg(300000 + i), QStringLiteral("0"), QStringLiteral("S%1").arg(i),
                     {}, QString(2000, u'x'));
}

} // namespace

class TestBackupTool : public QObject {
    Q_OBJECT

private slots:
    void backupThenRestoreTheLatestOverADamagedFile() {
        TempDatabase temp;
        addSources(temp, 0, 30);
        const Run made = tool(temp.folder(), {QStringLiteral("backup")});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY2(made.out.startsWith(QStringLiteral("Made the backup ")), qPrintable(made.out));
        QVERIFY2(made.out.contains(QStringLiteral("(30 sources, 0 notes)")), qPrintable(made.out));
        QCOMPARE(backup::list(temp.path()).size(), 1);

        addSources(temp, 30, 5);
        {
            QFile file(temp.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() / 3));
        }
        const QByteArray damaged = hashOf(temp.path());

        const Run listed = tool(temp.folder(), {QStringLiteral("restore")});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(QStringLiteral("(30 sources, 0 notes)")), qPrintable(listed.out));

        const Run restored = tool(temp.folder(), {QStringLiteral("restore"), QStringLiteral("--latest")});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        QCOMPARE(sources(temp.path()), 30);
        const QStringList kept = QDir(temp.folder()).entryList({QStringLiteral("WebSites-damaged-*.mdb")});
        QCOMPARE(kept.size(), 1);
        QVERIFY2(restored.out.contains(kept.first()), qPrintable(restored.out));
        QCOMPARE(hashOf(temp.filePath(kept.first())), damaged);
    }

    void restoreANamedBackupKeepsTheCurrentFile() {
        TempDatabase temp;
        addSources(temp, 0, 2);
        QVERIFY(tool(temp.folder(), {QStringLiteral("backup"), temp.path()}).exitCode == 0);
        const QString first = backup::list(temp.path()).first().path;
        addSources(temp, 2, 3);
        const Run restored = tool(
            temp.folder(), {QStringLiteral("restore"), QStringLiteral("--database"), temp.path(), first});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        QCOMPARE(sources(temp.path()), 2);
        // The rotation keeps one backup a day: the newest, of the file as it was before.
        const QList<backup::Entry> entries = backup::list(temp.path());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(sources(entries.first().path), 5);
        QVERIFY2(restored.out.contains(entries.first().path), qPrintable(restored.out));
    }

    void failuresSayWhyAndTouchNothing() {
        TempDatabase temp;
        addSources(temp, 0, 2);
        const QByteArray before = hashOf(temp.path());
        QFile(backup::folderFor(temp.path())).open(QIODevice::WriteOnly);
        const Run run = tool(temp.folder(), {QStringLiteral("backup")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Could not make the backup folder")), qPrintable(run.err));
        QCOMPARE(hashOf(temp.path()), before);

        const Run none = tool(temp.folder(), {QStringLiteral("restore"), QStringLiteral("--latest")});
        QCOMPARE(none.exitCode, 1);
        QCOMPARE(hashOf(temp.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestBackupTool)
#include "tst_backuptool.moc"
