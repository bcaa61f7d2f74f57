// quellmark-db check-links against a server of the test's own on 127.0.0.1.

#include "support/LocalHttpServer.h"
#include "support/TempDatabase.h"

#include "store/Database.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {
struct Run {
    int status = -1;
    QStringList lines;
    QString err;
};

// Runs the tool while the test's event loop keeps serving.
Run runTool(const QStringList& args) {
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
    Run run;
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitCode();
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The printed line of a key, split into its fields.
QStringList lineOf(const Run& run, const QString& key) {
    for (const QString& line : run.lines) {
        const QStringList fields = line.split(u'\t');
        if (fields.value(0) == key)
            return fields;
    }
    return {};
}
} // namespace

class CheckLinksTest : public QObject {
    Q_OBJECT
private slots:
    void printsOneLinePerSourceAndKeepsThem();
    void badArguments_data();
    void badArguments();
};

void CheckLinksTest::printsOneLinePerSourceAndKeepsThem() {
    LocalHttpServer server;
    TempDatabase file;
    file.addSite(QStringLiteral("K1"), QStringLiteral("0"), QStringLiteral("Fine"),
                 server.url(QStringLiteral("/ok")));
    file.addSite(QStringLiteral("K2"), QStringLiteral("0"), QStringLiteral("Moved"),
                 server.url(QStringLiteral("/moved301")));
    file.addSite(QStringLiteral("K3"), QStringLiteral("2"), QStringLiteral("Gone"),
                 server.url(QStringLiteral("/missing")));
    file.addSite(QStringLiteral("K4"), QStringLiteral("2"), QStringLiteral("Silent"),
                 server.url(QStringLiteral("/silent")));
    file.addSite(QStringLiteral("K5"), QStringLiteral("2"), QStringLiteral("Mail"),
                 QStringLiteral("mailto:a@b.c\tx"));

    const Run all = runTool(
        {QStringLiteral("check-links"), QStringLiteral("--timeout"), QStringLiteral("0.5"), file.path()});
    QCOMPARE(all.status, 0); // dead ones found are no failure
    QCOMPARE(all.lines.size(), 6);
    QCOMPARE(lineOf(all, QStringLiteral("K1")),
             QStringList({"K1", "alive", "200", server.url(QStringLiteral("/ok")), "OK"}));
    QCOMPARE(lineOf(all, QStringLiteral("K2")).mid(0, 4),
             QStringList({"K2", "moved", "200", server.url(QStringLiteral("/ok"))}));
    QCOMPARE(lineOf(all, QStringLiteral("K3")).mid(0, 3), QStringList({"K3", "dead", "404"}));
    QCOMPARE(lineOf(all, QStringLiteral("K4")).mid(0, 3), QStringList({"K4", "dead", "-"}));
    QVERIFY(lineOf(all, QStringLiteral("K4")).value(4).contains(QStringLiteral("no answer within 0.5 s")));
    // A control character of the database cannot split the line.
    QCOMPARE(lineOf(all, QStringLiteral("K5")).size(), 5);
    QCOMPARE(lineOf(all, QStringLiteral("K5")).value(1), QStringLiteral("not checked"));
    QCOMPARE(all.lines.last(), QStringLiteral("checked: 5, alive: 1, moved: 1, dead: 2, not checked: 1"));
    QCOMPARE(file.count(QStringLiteral("LinkChecks")), 5);

    // Checked within the last day: nothing is asked again.
    const int asked = int(server.requests.size());
    const Run recent = runTool(
        {QStringLiteral("check-links"), QStringLiteral("--older-than"), QStringLiteral("1"), file.path()});
    QCOMPARE(recent.status, 0);
    QCOMPARE(recent.lines, QStringList({"checked: 0, alive: 0, moved: 0, dead: 0, not checked: 0"}));
    QCOMPARE(int(server.requests.size()), asked);

    // One category only.
    const Run category = runTool(
        {QStringLiteral("check-links"), QStringLiteral("--category"), QStringLiteral("0"), file.path()});
    QCOMPARE(category.status, 0);
    QCOMPARE(category.lines.size(), 3);
    QVERIFY(!lineOf(category, QStringLiteral("K1")).isEmpty());
    QVERIFY(lineOf(category, QStringLiteral("K3")).isEmpty());
}

void CheckLinksTest::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("category too high") << QStringList{"--category", "9"} << 2;
    QTest::newRow("category missing") << QStringList{"--category"} << 2;
    QTest::newRow("days negative") << QStringList{"--older-than", "-1"} << 2;
    QTest::newRow("unknown option") << QStringList{"--fast", "1"} << 2;
    QTest::newRow("two files") << QStringList{"a.mdb", "b.mdb"} << 2;
    QTest::newRow("no such file") << QStringList{"missing.mdb"} << 1;
}

void CheckLinksTest::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QTemporaryDir dir;
    QStringList full{QStringLiteral("check-links")};
    for (const QString& arg : args)
        full << (arg.endsWith(QLatin1String(".mdb")) ? dir.filePath(arg) : arg);
    const Run run = runTool(full);
    QCOMPARE(run.status, status);
    QVERIFY(run.lines.isEmpty());
}

QTEST_MAIN(CheckLinksTest)
#include "tst_checklinks.moc"
