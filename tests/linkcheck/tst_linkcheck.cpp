// The link checker against a server of the test's own on 127.0.0.1, and its table of results.

#include "support/LocalHttpServer.h"
#include "support/TempDatabase.h"

#include "linkcheck/LinkCheck.h"
#include "store/Database.h"
#include "store/Maintenance.h"
#include "store/Schema.h"

#include <QSignalSpy>
#include <QtTest>

using linkcheck::Outcome;
using linkcheck::Result;
using linkcheck::Target;

namespace {
// Runs a check to its end and gives its results by key.
QHash<QString, Result> checkAll(const QList<Target>& targets, const linkcheck::Options& options) {
    // The checker lives in this stack frame, so the function must see finished before it returns.
    // The spy's wait spins the event loop, and that loop is what delivers each checked signal into
    // the hash.
    linkcheck::Checker checker(options);
    QHash<QString, Result> results;
    // Results are filed by Result::key, so two targets with the same key would leave only the
    // later result in the hash.
    QObject::connect(&checker, &linkcheck::Checker::checked,
                     [&results](const Result& result) { results.insert(result.key, result); });
    QSignalSpy finished(&checker, &linkcheck::Checker::finished);
    checker.start(targets);
    // If finished does not arrive within 20 s, the function returns an empty hash. The callers'
    // contains and size checks then fail instead of the test hanging.
    if (!finished.wait(20000))
        return {};
    return results;
}

// The short timeout and retry pause keep the rows that are asked twice well inside checkAll's 20 s
// wait. The 700 ms timeout is what shows up in the message as "no answer within 0.7 s".
linkcheck::Options quick() {
    linkcheck::Options options;
    options.timeoutMs = 700;
    options.retryPauseMs = 50;
    return options;
}
} // namespace

// Each slot that talks to a server builds its own LocalHttpServer, so request logs, held counts
// and open connections start from zero every time.
class LinkCheckTest : public QObject {
    Q_OBJECT
private slots:
    void answersAreClassified_data();
    void answersAreClassified();
    void headRefusedFallsBackToGetWithoutReadingTheBody();
    void limitsHold_data();
    void limitsHold();
    void cancelLeavesNoRequestRunning();
    void hostileServersDoNotChangeOtherOutcomes_data();
    void hostileServersDoNotChangeOtherOutcomes();
    void theTimeoutCoversRedirectsAndTheRunHasALimit();
    void credentialsGoNowhereElse();
    void resultsAreStoredAndSkippedWhileRecent();
    void resultsSurviveCompactionAndTheCatalogStaysReadable();
};

// A path that starts with '/' becomes an address on the test server. "refused:" is swapped for the
// server's refused address. Anything else, such as the file, mailto and empty rows, is checked
// exactly as written.
void LinkCheckTest::answersAreClassified_data() {
    QTest::addColumn<QString>("path"); // on the test server, or a whole address when it has a colon
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("finalPath");   // the final address, on the server
    QTest::addColumn<QString>("movedToPath"); // the new address offered, on the server
    QTest::addColumn<QString>("message");     // a part of the message

    // The status is that of the last answer in the chain. A row that redirects to /ok therefore
    // expects 200, not the redirect's own code.
    QTest::newRow("200") << "/ok"
                         << "alive" << 200 << "/ok"
                         << ""
                         << "OK";
    // A single 301 gives outcome moved, with both the final and the new address at /ok.
    QTest::newRow("301") << "/moved301"
                         << "moved" << 200 << "/ok"
                         << "/ok"
                         << "moved permanently";
    QTest::newRow("308 absolute") << "/moved308"
                                  << "moved" << 200 << "/ok"
                                  << "/ok"
                                  << "moved permanently";
    QTest::newRow("two permanent hops") << "/chain"
                                        << "moved" << 200 << "/ok"
                                        << "/ok"
                                        << "moved";
    // A temporary redirect is followed to a live page, so the outcome is alive and no new address
    // is offered. The message still speaks of the redirect.
    QTest::newRow("302 is no move") << "/temp302"
                                    << "alive" << 200 << "/ok"
                                    << ""
                                    << "redirect";
    // Only the permanent hops from the start make a new address: after a temporary one, none.
    QTest::newRow("302 then 301") << "/temp-then-moved"
                                  << "alive" << 200 << "/ok"
                                  << ""
                                  << "redirect";
    // The loop row keeps status 301, and its final address comes back to /loop-a where the chain
    // began.
    QTest::newRow("loop") << "/loop-a"
                          << "bad redirect" << 301 << "/loop-a"
                          << ""
                          << "redirect loop";
    // With no usable address in Location, the final path is empty, so this row skips the finalUrl
    // comparison.
    QTest::newRow("301 with an empty Location") << "/redirect-empty"
                                                << "bad redirect" << 301 << ""
                                                << ""
                                                << "without an address";
    // A Location header of 1 MB exceeds the 64 KB header limit and is reported as a bad redirect,
    // not followed.
    QTest::newRow("301 with a 1 MB Location") << "/redirect-huge"
                                              << "bad redirect" << 301 << ""
                                              << ""
                                              << "larger than 64 KB";
    // The new address is where the permanent hops lead; the final one is where the chain ends.
    QTest::newRow("301 then 302") << "/mixed-a"
                                  << "moved" << 200 << "/mixed-c"
                                  << "/mixed-b"
                                  << "moved permanently to";
    // A 404 to HEAD is not taken as final: the GET that follows answers 200, and that answer
    // decides the row.
    QTest::newRow("HEAD 404, GET 200") << "/head404"
                                       << "alive" << 200 << "/head404"
                                       << ""
                                       << "OK";
    // Only a plain 404 counts as dead. The nearby 4xx and 5xx rows are all uncertain.
    QTest::newRow("404") << "/missing"
                         << "dead" << 404 << "/missing"
                         << ""
                         << "HTTP 404";
    // What says little of the source itself is uncertain, asked twice.
    QTest::newRow("500") << "/error"
                         << "uncertain" << 500 << "/error"
                         << ""
                         << "HTTP 500 (asked twice)";
    // A refusal of access says nothing about whether the page exists, so 401 and 403 are uncertain
    // rather than dead.
    QTest::newRow("401") << "/auth"
                         << "uncertain" << 401 << "/auth"
                         << ""
                         << "HTTP 401";
    QTest::newRow("403") << "/forbidden"
                         << "uncertain" << 403 << "/forbidden"
                         << ""
                         << "HTTP 403";
    // 429 and 503 both carry Retry-After and both end as uncertain. Only the 429 row's expected
    // text names the second ask.
    QTest::newRow("429 with Retry-After") << "/busy"
                                          << "uncertain" << 429 << "/busy"
                                          << ""
                                          << "HTTP 429 (asked twice)";
    QTest::newRow("503 with Retry-After") << "/unavailable"
                                          << "uncertain" << 503 << "/unavailable"
                                          << ""
                                          << "HTTP 503";
    // The first answer is 503 and the second is fine, so asking again turns the outcome into alive
    // with status 200.
    QTest::newRow("503, then fine") << "/flaky"
                                    << "alive" << 200 << "/flaky"
                                    << ""
                                    << "OK";
    // Status 0 means no HTTP answer arrived. The 700 ms timeout from quick() appears in the
    // message as 0.7 s.
    QTest::newRow("never answers") << "/silent"
                                   << "uncertain" << 0 << "/silent"
                                   << ""
                                   << "no answer within 0.7 s (asked twice)";
    // A reply that is not valid HTTP gives status 0 and an uncertain outcome, not dead.
    QTest::newRow("malformed") << "/malformed"
                               << "uncertain" << 0 << "/malformed"
                               << ""
                               << "malformed answer";
    // A refused connection is dead even without any HTTP status. It is asked twice, and its empty
    // final path skips the finalUrl check.
    QTest::newRow("refused") << "refused:"
                             << "dead" << 0 << ""
                             << ""
                             << "connection refused (asked twice)";
    // Schemes without a server are reported as not checked rather than failing.
    QTest::newRow("file") << "file:///tmp/x.html"
                          << "not checked" << 0 << ""
                          << ""
                          << "no server";
    QTest::newRow("mailto") << "mailto:someone@example.org"
                            << "not checked" << 0 << ""
                            << ""
                            << "no server";
    // An empty address gets its own message and is still reported under its key.
    QTest::newRow("empty") << ""
                           << "not checked" << 0 << ""
                           << ""
                           << "no address";
}

void LinkCheckTest::answersAreClassified() {
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    QFETCH(int, status);
    QFETCH(QString, finalPath);
    QFETCH(QString, movedToPath);
    QFETCH(QString, message);
    LocalHttpServer server;
    // Only server paths are rewritten. Whole addresses, including the empty one, pass through
    // unchanged.
    QString url = path.startsWith(u'/') ? server.url(path) : path;
    if (path == QLatin1String("refused:"))
        url = LocalHttpServer::refusedUrl();
    // The run has a single target under key K1. Its two middle fields are left default, and only
    // the address is set.
    const QHash<QString, Result> results = checkAll({{QStringLiteral("K1"), {}, {}, url}}, quick());
    QVERIFY(results.contains(QStringLiteral("K1")));
    const Result result = results.value(QStringLiteral("K1"));
    QCOMPARE(linkcheck::outcomeName(result.outcome), outcome);
    QCOMPARE(result.status, status);
    // result.url echoes the address as given, even when redirects lead elsewhere.
    QCOMPARE(result.url, url);
    if (!finalPath.isEmpty())
        QCOMPARE(result.finalUrl, server.url(finalPath));
    // An empty movedToPath expects a null movedTo, not the server's root address.
    QCOMPARE(result.movedTo, movedToPath.isEmpty() ? QString() : server.url(movedToPath));
    QVERIFY2(result.message().contains(message), qPrintable(result.message()));
    // checkedAt is set for every outcome, including the not-checked rows.
    QVERIFY(result.checkedAt.isValid());
    // Every request the server logged, HEAD and GET retries included, must carry the program's
    // user-agent prefix. Rows that never reach the server leave the list empty, so the loop checks
    // nothing for them.
    for (const QString& agent : server.userAgents)
        QVERIFY2(agent.startsWith(QLatin1String("Quellmark/")), qPrintable(agent));
}

void LinkCheckTest::headRefusedFallsBackToGetWithoutReadingTheBody() {
    LocalHttpServer server;
    // Default options apart from the 5 s timeout. The 4 s bound below is what proves the answer
    // did not wait for the timeout.
    linkcheck::Options options;
    options.timeoutMs = 5000;
    QElapsedTimer clock;
    clock.start();
    const Result result =
        checkAll({{QStringLiteral("K1"), {}, {}, server.url(QStringLiteral("/nohead"))}}, options)
            .value(QStringLiteral("K1"));
    QCOMPARE(result.outcome, Outcome::Alive);
    QCOMPARE(result.status, 200);
    // Exactly one HEAD, then one GET, with no further retry after the GET succeeds.
    QCOMPARE(server.requests, QStringList({"HEAD /nohead", "GET /nohead"}));
    // The body never ends: the answer came from the headers alone, long before the timeout.
    QVERIFY(clock.elapsed() < 4000);
    // Once the status is known from the headers, the checker must close the endless GET. QTRY
    // polls until the server counts no open socket.
    QTRY_COMPARE(server.openConnections(), 0);
}

void LinkCheckTest::limitsHold_data() {
    QTest::addColumn<int>("maxConcurrent");
    QTest::addColumn<int>("maxPerHost");
    QTest::addColumn<int>("expected");
    // All targets share one host, so the peak equals the smaller of the two limits. Here 8 and 2
    // give 2.
    QTest::newRow("defaults: two per host") << 8 << 2 << 2;
    // Concurrency 3 with a per-host limit of 10 gives a peak of 3.
    QTest::newRow("three at once") << 3 << 10 << 3;
    // A concurrency of 1 allows only one request at a time, even though two per host would be
    // allowed.
    QTest::newRow("one at a time") << 1 << 2 << 1;
}

void LinkCheckTest::limitsHold() {
    QFETCH(int, maxConcurrent);
    QFETCH(int, maxPerHost);
    QFETCH(int, expected);
    LocalHttpServer server;
    QList<Target> targets;
    // Nine targets on /slow, all on one host. The per-host limit therefore binds, and /slow still
    // answers alive.
    for (int i = 0; i < 9; ++i)
        targets.append({QStringLiteral("K%1").arg(i), {}, {}, server.url(QStringLiteral("/slow"))});
    linkcheck::Options options;
    options.maxConcurrent = maxConcurrent;
    options.maxPerHost = maxPerHost;
    const QHash<QString, Result> results = checkAll(targets, options);
    QCOMPARE(results.size(), 9);
    for (const Result& result : results)
        QCOMPARE(result.outcome, Outcome::Alive);
    // maxHeldAtOnce is the server's peak of requests it held open at the same moment.
    QCOMPARE(server.maxHeldAtOnce, expected);
}

void LinkCheckTest::cancelLeavesNoRequestRunning() {
    LocalHttpServer server;
    QList<Target> targets;
    for (int i = 0; i < 6; ++i)
        targets.append({QStringLiteral("K%1").arg(i), {}, {}, server.url(QStringLiteral("/silent"))});
    linkcheck::Options options;
    // With a 60 s timeout, no request ends by itself during the test, so any ending comes from
    // cancel().
    options.timeoutMs = 60000;
    // Six targets against a limit of four per host leave two waiting when the cancel comes.
    options.maxPerHost = 4;
    linkcheck::Checker checker(options);
    QSignalSpy checked(&checker, &linkcheck::Checker::checked);
    QSignalSpy finished(&checker, &linkcheck::Checker::finished);
    checker.start(targets);
    // Wait until the server holds four requests, so the cancel hits running and queued targets
    // alike.
    QTRY_COMPARE(server.held, 4);
    QCOMPARE(checker.requestsRunning(), 4);
    checker.cancel();
    // cancel() emits finished before it returns, exactly once, with true as its first argument.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!checker.isRunning());
    QCOMPARE(checker.requestsRunning(), 0);
    QTRY_COMPARE(server.openConnections(), 0);
    // Nothing more comes: the waiting targets were dropped too.
    QTest::qWait(200);
    // Cancelled requests report no result at all, so the checked spy stays empty.
    QCOMPARE(checked.size(), 0);
    // Only the four started requests ever reached the server. The two queued targets were never
    // sent.
    QCOMPARE(server.requests.size(), 4);
}

// A server that sends without end, or far too much, gets its own outcome within its deadline; the
// healthy sources beside it are all alive and every one of their requests arrives.
void LinkCheckTest::hostileServersDoNotChangeOtherOutcomes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("endless header") << "/endless-header"
                                    << "larger than 64 KB";
    QTest::newRow("5 MB header") << "/header-5mb"
                                 << "larger than 64 KB";
    // HEAD is refused with 501 and the GET body is chunked without end. The status in the GET
    // headers alone must give OK.
    QTest::newRow("endless chunked body after HEAD 501") << "/chunked-forever"
                                                         << "OK";
}
void LinkCheckTest::hostileServersDoNotChangeOtherOutcomes() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    LocalHttpServer hostile;
    LocalHttpServer healthy;
    // The hostile target is keyed "bad". Each healthy target gets its own query, so every one is a
    // separate request in the log.
    QList<Target> targets{{QStringLiteral("bad"), {}, {}, hostile.url(path)}};
    for (int i = 0; i < 10; ++i)
        targets.append({QStringLiteral("K%1").arg(i), {}, {}, healthy.url(QStringLiteral("/ok?%1").arg(i))});
    linkcheck::Options options = quick();
    // Overrides quick()'s 700 ms so the healthy requests are not cut short while the hostile one
    // streams.
    options.timeoutMs = 3000;
    QElapsedTimer clock;
    clock.start();
    const QHash<QString, Result> results = checkAll(targets, options);
    // 11 results: the hostile one plus the ten healthy ones.
    QCOMPARE(results.size(), 11);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(results.value(QStringLiteral("K%1").arg(i)).outcome, Outcome::Alive);
    // Each healthy request arrives exactly once: none is lost or repeated because of the hostile
    // server.
    QCOMPARE(healthy.requests.size(), 10);
    const Result bad = results.value(QStringLiteral("bad"));
    QVERIFY2(bad.message().contains(message), qPrintable(bad.message()));
    // Only headers were read, and not for long: nothing near what the server would send.
    QVERIFY2(hostile.streamed < 64LL * 1024 * 1024, qPrintable(QString::number(hostile.streamed)));
    // With a 3000 ms timeout the bound is 2 × 3000 + 2000 = 8000 ms, room for two asks and
    // scheduling.
    QVERIFY(clock.elapsed() < 2 * options.timeoutMs + 2000);
    QTRY_COMPARE(hostile.openConnections(), 0);
}

// One deadline for the whole check of a source, eleven slow redirects included; and a run given a
// limit ends in time, telling the sources it did not reach as unfinished.
void LinkCheckTest::theTimeoutCoversRedirectsAndTheRunHasALimit() {
    LocalHttpServer server;
    linkcheck::Options options = quick();
    // A one-second deadline with no pause between tries, so both asks together need about 2 s.
    options.timeoutMs = 1000;
    options.retryPauseMs = 0;
    QElapsedTimer clock;
    clock.start();
    // The slow hops begin here. If each hop got a fresh deadline, eleven of them would run well
    // past the 6 s bound below.
    const Result slow =
        checkAll({{QStringLiteral("K1"), {}, {}, server.url(QStringLiteral("/slow-hop/0"))}}, options)
            .value(QStringLiteral("K1"));
    QCOMPARE(slow.outcome, Outcome::Uncertain);
    // The chain must end as uncertain within 6 s.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));

    QList<Target> hanging;
    // Forty silent targets are far more than run at once, so most are still waiting when the run
    // limit strikes.
    for (int i = 0; i < 40; ++i)
        hanging.append({QStringLiteral("H%1").arg(i), {}, {}, server.url(QStringLiteral("/silent"))});
    // Each request's 60 s timeout cannot end the run in time; only the 500 ms run limit can.
    options.timeoutMs = 60000;
    options.runLimitMs = 500;
    clock.restart();
    const QHash<QString, Result> results = checkAll(hanging, options);
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    // Every target still gets a result, including those never started.
    QCOMPARE(results.size(), 40);
    for (const Result& result : results) {
        QVERIFY(result.unfinished);
        // Each result is marked unfinished and NotChecked, not uncertain, because nothing was
        // learned.
        QCOMPARE(result.outcome, Outcome::NotChecked);
    }
    QTRY_COMPARE(server.openConnections(), 0);
}

// A name and password in one source's address go to that address only; one a redirect brings is
// neither sent nor offered as the new address.
void LinkCheckTest::credentialsGoNowhereElse() {
    LocalHttpServer server;
    // The credentials go right after the scheme of K1's /ok address.
    const QString withCredentials = server.url(QStringLiteral("/ok"))
                                        .replace(QStringLiteral("http://"), QStringLiteral("http://ann:pw@"));
    // K2 and K4 are on the same server without credentials. K3 redirects and brings credentials of
    // its own.
    const QHash<QString, Result> results =
        checkAll({{QStringLiteral("K1"), {}, {}, withCredentials},
                  {QStringLiteral("K2"), {}, {}, server.url(QStringLiteral("/ok?second"))},
                  {QStringLiteral("K3"), {}, {}, server.url(QStringLiteral("/redirect-creds"))},
                  {QStringLiteral("K4"), {}, {}, server.url(QStringLiteral("/ok?fourth"))}},
                 quick());
    QCOMPARE(results.size(), 4);
    // The log holds exactly one Authorization, for K1's /ok, as Basic with the base64 of
    // name:password. K2, K4 and the redirected request sent none.
    QCOMPARE(server.authorizations, QStringList{QStringLiteral("/ok Basic ") +
                                                QString::fromLatin1(QByteArray("ann:pw").toBase64())});
    const Result redirected = results.value(QStringLiteral("K3"));
    QCOMPARE(redirected.outcome, Outcome::Moved);
    // The new address offered is plain /ok, without the credentials the redirect carried.
    QCOMPARE(redirected.movedTo, server.url(QStringLiteral("/ok")));
    // The final address must not contain the credential text from the redirect either.
    QVERIFY(!redirected.finalUrl.contains(QStringLiteral("secret")));
}

void LinkCheckTest::resultsAreStoredAndSkippedWhileRecent() {
    // Three sites. The second argument is the category, and K3 alone is in category "4".
    TempDatabase file;
    file.addSite(QStringLiteral("K1"), QStringLiteral("0"), QStringLiteral("Beta"),
                 QStringLiteral("http://a/"));
    file.addSite(QStringLiteral("K2"), QStringLiteral("0"), QStringLiteral("Alpha"),
                 QStringLiteral("http://b/"));
    file.addSite(QStringLiteral("K3"), QStringLiteral("4"), QStringLiteral("Gamma"),
                 QStringLiteral("http://c/"));
    Database database(file.path());

    auto keys = [](const QList<Target>& targets) {
        QStringList out;
        for (const Target& target : targets)
            out << target.key;
        return out;
    };
    // In the catalog's order, without the categories record.
    QCOMPARE(keys(linkcheck::SourcesToCheck(database)), QStringList({"K2", "K1", "K3"}));
    // Naming a category limits the targets to that category's sources.
    QCOMPARE(keys(linkcheck::SourcesToCheck(database, QStringLiteral("4"))), QStringList({"K3"}));

    // A fresh result for K1 at its current address, with outcome moved.
    Result recent;
    recent.key = QStringLiteral("K1");
    recent.url = QStringLiteral("http://a/");
    recent.checkedAt = QDateTime::currentDateTimeUtc();
    recent.status = 301;
    recent.finalUrl = QStringLiteral("http://a2/");
    recent.movedTo = QStringLiteral("http://a2/");
    recent.outcome = Outcome::Moved;
    // A copy of recent, turned into a dead result checked ten days ago for K3.
    Result old = recent;
    old.key = QStringLiteral("K3");
    old.url = QStringLiteral("http://c/");
    old.checkedAt = QDateTime::currentDateTimeUtc().addDays(-10);
    old.outcome = Outcome::Dead;
    old.status = 0;
    old.error = QStringLiteral("connection refused");
    old.movedTo.clear();
    Result stale = recent; // checked at an address the source no longer has
    stale.key = QStringLiteral("K2");
    stale.url = QStringLiteral("http://b-old/");
    // The first Store writes three rows. The second, for K1 alone, must replace K1's row and add
    // none.
    linkcheck::Store(database, {recent, old, stale});
    // A second check replaces the row.
    linkcheck::Store(database, {recent});

    const QHash<QString, Result> stored = linkcheck::StoredResults(database);
    // Three rows, not four: the repeated K1 did not add a row.
    QCOMPARE(stored.size(), 3);
    const Result k1 = stored.value(QStringLiteral("K1"));
    QCOMPARE(k1.outcome, Outcome::Moved);
    QCOMPARE(k1.status, 301);
    QCOMPARE(k1.movedTo, QStringLiteral("http://a2/"));
    QCOMPARE(k1.url, QStringLiteral("http://a/"));
    QCOMPARE(stored.value(QStringLiteral("K3")).error, QStringLiteral("connection refused"));
    QCOMPARE(stored.value(QStringLiteral("K3")).outcome, Outcome::Dead);

    // At 7 days, K1 was checked just now and is skipped. K3's ten-day-old check is due. K2 is due
    // because its stored check was for another address.
    QCOMPARE(keys(linkcheck::SourcesToCheck(database, {}, 7)), QStringList({"K2", "K3"}));
    // At 30 days, K3's ten-day-old check counts as recent too, leaving only K2.
    QCOMPARE(keys(linkcheck::SourcesToCheck(database, {}, 30)), QStringList({"K2"}));
    // An age of 0 skips nothing, and the catalog's order comes back in full.
    QCOMPARE(keys(linkcheck::SourcesToCheck(database, {}, 0)), QStringList({"K2", "K1", "K3"}));

    // Forget deletes only K1's row. Later StoredResults no longer lists it.
    linkcheck::Forget(database, QStringLiteral("K1"));
    QVERIFY(!linkcheck::StoredResults(database).contains(QStringLiteral("K1")));
    // Values with quotes go in bound, as they are.
    Result quoted = recent;
    // Quotes, a semicolon and statement text must come back byte for byte after a Store and a
    // read.
    quoted.error = QStringLiteral("it's \"odd\"; DROP TABLE WebSites");
    linkcheck::Store(database, {quoted});
    QCOMPARE(linkcheck::StoredResults(database).value(QStringLiteral("K1")).error, quoted.error);
}

void LinkCheckTest::resultsSurviveCompactionAndTheCatalogStaysReadable() {
    TempDatabase file;
    file.addSite(QStringLiteral("K1"), QStringLiteral("0"), QStringLiteral("A"), QStringLiteral("http://a/"));
    {
        // This Database goes out of scope at the closing brace, so compaction runs only after it
        // is destroyed.
        Database database(file.path());
        Result result;
        result.key = QStringLiteral("K1");
        result.url = QStringLiteral("http://a/");
        result.checkedAt = QDateTime::currentDateTimeUtc();
        result.status = 404;
        result.outcome = Outcome::Dead;
        linkcheck::Store(database, {result});
    }
    // The compacted copy is written as a separate file beside the test database.
    const QString compacted = file.filePath(QStringLiteral("compacted.mdb"));
    maintenance::compactInto(file.path(), compacted);
    Database copy(compacted);
    // VerifyResearchSchema runs on the copy before its results are read.
    VerifyResearchSchema(copy);
    QCOMPARE(linkcheck::StoredResults(copy).value(QStringLiteral("K1")).status, 404);
    // The catalog's own tables keep exactly their fields.
    QCOMPARE(
        copy.Rows(QStringLiteral("SELECT count(*) FROM pragma_table_info('WebSites')")).value(0).value(0),
        QStringLiteral("5"));
}

// QTEST_MAIN supplies main and runs every private slot in turn. The moc include is needed because
// this .cpp declares a Q_OBJECT class.
QTEST_MAIN(LinkCheckTest)
#include "tst_linkcheck.moc"
