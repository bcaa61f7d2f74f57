// quellmark-db check-links against a server of the test's own on 127.0.0.1.

#include "support/ExclusiveLock.h"
#include "support/LocalHttpServer.h"
#include "support/TempDatabase.h"

#include "store/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// status stays -1 and lines empty when the tool did not finish within 60 s.
struct Run {
    int status = -1;
    QStringList lines;
    QString err;
};

// Runs the tool while the test's event loop keeps serving.
Run runTool(const QStringList& args) {
    QProcess process;
    // QSignalSpy::wait spins the event loop, so the LocalHttpServer on this thread keeps
    // answering; a blocking waitForFinished would stall it.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(QUELLMARK_DB_TOOL), args);
    Run run;
    if (!finished.wait(60000)) {
        // A hung tool is killed and reaped so it does not outlive the test.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitCode();
    // Empty parts are skipped so the final newline adds no blank line.
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The printed line of a key, split into its fields.
QStringList lineOf(const Run& run, const QString& key) {
    // The key is the first tab-separated field; an empty list comes back when no line has that
    // key.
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
    void aLockedCatalogLosesNoResult();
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

    // A 0.5 s timeout makes /silent come out uncertain quickly.
    const Run all = runTool(
        {QStringLiteral("check-links"), QStringLiteral("--timeout"), QStringLiteral("0.5"), file.path()});
    QCOMPARE(all.status, 1); // a dead source fails the run, as in a build
    // 6 = the header line plus one line per source.
    QCOMPARE(all.lines.size(), 6);
    QCOMPARE(all.lines.first(), QStringLiteral("key\toutcome\tstatus\turl\tfinal url\ttitle\tmessage"));
    QCOMPARE(lineOf(all, QStringLiteral("K1")),
             QStringList({"K1", "alive", "200", server.url(QStringLiteral("/ok")),
                          server.url(QStringLiteral("/ok")), "Fine", "OK"}));
    // The message field is left out of the comparison; only the first six fields are checked.
    QCOMPARE(lineOf(all, QStringLiteral("K2")).mid(0, 6),
             QStringList({"K2", "moved", "200", server.url(QStringLiteral("/moved301")),
                          server.url(QStringLiteral("/ok")), "Moved"}));
    QCOMPARE(lineOf(all, QStringLiteral("K3")).mid(0, 3), QStringList({"K3", "dead", "404"}));
    // A source with no answer has "-" as its status.
    QCOMPARE(lineOf(all, QStringLiteral("K4")).mid(0, 3), QStringList({"K4", "uncertain", "-"}));
    QVERIFY(lineOf(all, QStringLiteral("K4")).value(6).contains(QStringLiteral("no answer within 0.5 s")));
    // A control character of the database cannot split the line.
    QCOMPARE(lineOf(all, QStringLiteral("K5")).size(), 7);
    QCOMPARE(lineOf(all, QStringLiteral("K5")).value(1), QStringLiteral("not checked"));
    QVERIFY2(all.err.contains(QStringLiteral(
                 "checked: 5, alive: 1, moved: 1, dead: 1, uncertain: 1, bad redirect: 0, not checked: 1")),
             qPrintable(all.err));
    // One LinkChecks row per source, the unchecked mailto one included.
    QCOMPARE(file.count(QStringLiteral("LinkChecks")), 5);

    // Checked within the last day: nothing is asked again, and nothing dead was found.
    const int asked = int(server.requests.size());
    const Run recent = runTool(
        {QStringLiteral("check-links"), QStringLiteral("--older-than"), QStringLiteral("1"), file.path()});
    // --older-than 1 skips sources checked within the last day: only the header is printed and the
    // status is 0.
    QCOMPARE(recent.status, 0);
    QCOMPARE(recent.lines.size(), 1);
    QCOMPARE(int(server.requests.size()), asked);

    // One category only, as JSON.
    const Run category =
        runTool({QStringLiteral("check-links"), QStringLiteral("--category"), QStringLiteral("0"),
                 QStringLiteral("--format"), QStringLiteral("json"), file.path()});
    QCOMPARE(category.status, 0);
    // The lines are joined again because the split dropped the newlines of the JSON.
    const QJsonArray rows = QJsonDocument::fromJson(category.lines.join(u'\n').toUtf8()).array();
    QCOMPARE(rows.size(), 2);
    QStringList keys;
    for (const QJsonValue& row : rows)
        keys << row[QStringLiteral("key")].toString();
    // Sorted because the order of the rows is not fixed.
    keys.sort();
    QCOMPARE(keys, QStringList({"K1", "K2"}));
    QCOMPARE(rows.at(0)[QStringLiteral("title")].toString().isEmpty(), false);
}

// Another program holds the catalog when the results are to be kept: the tool waits and keeps them
// once it is free, all of them.
void CheckLinksTest::aLockedCatalogLosesNoResult() {
    LocalHttpServer server;
    TempDatabase file;
    // Six sources on /slow, each answering after 300 ms, with distinct query strings so each is a
    // separate request.
    for (int i = 0; i < 6; ++i)
        file.addSite(QStringLiteral("K%1").arg(i), QStringLiteral("0"), QStringLiteral("S%1").arg(i),
                     server.url(QStringLiteral("/slow?%1").arg(i)));
    std::optional<ExclusiveLock> lock;
    bool taken = false;
    QTimer take;
    // Runs every 5 ms inside the event loop that runTool spins while it waits.
    take.setInterval(5);
    QObject::connect(&take, &QTimer::timeout, [&] {
        // The lock is taken once, at the first request seen, so the tool is already checking while
        // the catalog is held.
        if (server.requests.isEmpty() || taken)
            return;
        taken = true;
        lock.emplace(file.path());
        // The lock is released after 4 s, with the tool still running, so it has to wait for the
        // catalog.
        QTimer::singleShot(4000, [&lock] { lock.reset(); });
    });
    take.start();
    const Run run = runTool({QStringLiteral("check-links"), file.path()});
    QVERIFY(taken);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The tool must say it is waiting and still exit 0.
    QVERIFY2(run.err.contains(QStringLiteral("cannot be kept now")), qPrintable(run.err));
    // All six results are kept once the lock is gone.
    QCOMPARE(file.count(QStringLiteral("LinkChecks")), 6);
}

void CheckLinksTest::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    // Usage errors exit 2; only the missing file, a runtime failure, exits 1. 9 is outside the
    // category range 0 to 8.
    QTest::newRow("category too high") << QStringList{"--category", "9"} << 2;
    QTest::newRow("category not a number") << QStringList{"--category", "news"} << 2;
    QTest::newRow("unknown format") << QStringList{"--format", "xml"} << 2;
    QTest::newRow("time limit zero") << QStringList{"--max-time", "0"} << 2;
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
    // Nothing is printed to stdout on any of these errors.
    QVERIFY(run.lines.isEmpty());
    // Only the two category rows with a value must name the range; "category missing" has one
    // argument and is left out.
    if (args.size() == 2 && args.value(0) == QLatin1String("--category"))
        QVERIFY2(run.err.contains(QStringLiteral("0 to 8")), qPrintable(run.err));
}

QTEST_MAIN(CheckLinksTest)
#include "tst_checklinks.moc"
