// quellmark-db on a file a stopped program left in the middle of a write.

#include "store/Database.h"
#include "support/TempDatabase.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// exitCode stays -1 on a timeout and also when the tool does not exit normally, so a crash of the
// tool fails the exitCode == 0 check.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run tool(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Copies the database and its journal in the middle of a write transaction large enough
// to have reached the file: the copy is what a crash at that moment leaves behind.
QString crashedCopy(TempDatabase& temp) {
    const QString copy = temp.filePath(QStringLiteral("crashed.mdb"));
    Database db(temp.path());
    // With an SQLite page cache of one page, the 100 rows of 2000 characters cannot stay in
    // memory. Their pages are written into the file while the transaction is still open.
    db.Execute(QStringLiteral("PRAGMA cache_size = 1"));
    // The transaction is still open when both files are copied.
    Transaction write(db);
    for (int i = 0; i < 100; ++i)
        db.Execute(
            QStringLiteral("INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, NoteTitle, NoteInfo) "
                           "VALUES (?, 'K111111', '0', 'lost', ?)"),
            {QStringLiteral("L%1").arg(i), QString(2000, u'x')});
    // Both the database and its -journal file must be copied. An empty string reports failure to
    // the caller.
    if (!QFile::copy(temp.path(), copy) ||
        !QFile::copy(temp.path() + QStringLiteral("-journal"), copy + QStringLiteral("-journal")))
        return {};
    return copy;
}

} // namespace

class TestHotJournal : public QObject {
    Q_OBJECT

private slots:
    // After rollback, only the committed note "kept" remains: check counts one note, and export
    // lists it.
    void checkAndExportRollTheWriteBack_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("check") << QStringList{"check"} << "notes: 1\n";
        QTest::newRow("export") << QStringList{"export"} << "Note: kept\n";
    }

    void checkAndExportRollTheWriteBack() {
        QFETCH(QStringList, command);
        QFETCH(QString, expected);
        TempDatabase temp;
        temp.addSite(QStringLiteral("K111111"), QStringLiteral("0"), QStringLiteral("One"));
        temp.addNote(QStringLiteral("K1"), QStringLiteral("K111111"), QStringLiteral("0"),
                     QStringLiteral("kept"));
        const QString copy = crashedCopy(temp);
        QVERIFY(!copy.isEmpty());
        // A non-empty journal next to the copy is what makes the tool detect an unfinished write.
        QVERIFY(QFileInfo(copy + QStringLiteral("-journal")).size() > 0);

        // The copied path is appended after the command as the tool's last argument.
        const Run run = tool(command << copy);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(expected), qPrintable(run.out));
        QVERIFY(!run.out.contains(QStringLiteral("lost")));
        QVERIFY2(run.err.contains(QStringLiteral("rolled back an unfinished write")), qPrintable(run.err));
        // The rollback also removes the journal file.
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-journal")));
        // Once rolled back, nothing is left to say.
        QCOMPARE(tool(QStringList{"check", copy}).err, QString());
    }
};

QTEST_GUILESS_MAIN(TestHotJournal)
#include "tst_hotjournal.moc"
