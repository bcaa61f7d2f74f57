#pragma once

// Checking the links of the catalog: every source's URL asked of its server
// (HEAD, or GET for the status and headers alone where HEAD fails), redirects
// followed and recorded, and each result kept in a table of its own
// (LinkChecks) beside the catalog's tables. The checker and the table need no
// window, so that the command line uses them too; the window lists the
// results as they come in and offers a moved source's new address.
//
// Servers are outside input: each request reads the status line and the
// headers only (64 KB at most), never a body; each source has one deadline
// for its whole check, redirects included, so that no server can hold up
// another's answers; nothing one source's address carries (a user name and
// password) goes with another request.

#include "store/LinkChecks.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class App;
class Database;
class QTimer;
class QWidget;

namespace linkcheck {

// What a check found.
//   Alive: the address answers, after redirects or not.
//   Moved: it answers after permanent redirects (301, 308) alone: the catalog may take the new address.
//   Dead: 404 or 410, no such host, or the connection refused again after a pause.
//   Uncertain: 401, 403, 429, 5xx, no answer in time, a secure connection that failed, an answer
//     that is no HTTP: the site may well be fine; asked again once after a pause.
//   BadRedirect: a redirect with no usable address (none, too long, not a web address), a loop,
//     or too many.
//   NotChecked: there is no server to ask.
enum class Outcome { Alive, Moved, Dead, NotChecked, Uncertain, BadRedirect };
inline constexpr int kOutcomeCount = 6;

// Its name in the table and on the command line: "alive", "moved", "dead", "not checked",
// "uncertain", "bad redirect".
QString outcomeName(Outcome outcome);
Outcome outcomeFromName(const QString& name);

// One source to check: key, category, title and address, as the store lists them.
using Target = linkchecks::Source;

struct Result {
    QString key;
    QString url;         // the address checked
    QDateTime checkedAt; // UTC
    int status = 0;      // the last HTTP status answered, 0 when none
    QString error;       // why there is no usable answer (network error, loop, timeout), or empty
    QString finalUrl;    // where the redirects ended
    QStringList hops;    // each redirect followed, as "status address"
    QString movedTo;     // for a moved source: the address after its permanent redirects
    Outcome outcome = Outcome::NotChecked;
    int attempts = 0; // how often the source was asked (a second time after an uncertain answer)
    // The run's time limit ended it before this source was asked, or while it was: nothing was
    // learned, and a stored result of the source stays as it is.
    bool unfinished = false;

    // A short text for the user: "OK", "moved permanently", "Not Found", the error ...
    QString message() const;
};

struct Options {
    int timeoutMs = 15000; // the whole check of a source, redirects included
    int maxConcurrent = 8; // sources checked at once
    int maxPerHost = 2;    // sources checked at once on one host
    int maxRedirects = 10;
    int maxHeaderBytes = 64 * 1024; // status line and headers of one answer
    int maxLocationBytes = 8 * 1024;
    int retryPauseMs = 2000;     // before asking again after an uncertain answer
    int maxRetryAfterMs = 30000; // the longest pause a server's Retry-After gets
    int runLimitMs = 0;          // the whole run (0: none); sources not reached are unfinished
    QString userAgent;           // empty: "Quellmark/<version>"
};

// What one request learned (the checker's own).
struct Answer;

// Checks a list of targets, at most Options::maxConcurrent at once and
// Options::maxPerHost per host, reporting each result as it is known. Runs on
// the thread it lives on, driven by its event loop; nothing blocks. Cancelling
// (or destroying the checker) aborts every request still running. A source
// whose answer is uncertain, or whose server refused the connection, is asked
// again once after a pause (a server's Retry-After, within a limit), and only
// the second answer is told.
class Checker : public QObject {
    Q_OBJECT
public:
    explicit Checker(Options options = {}, QObject* parent = nullptr);
    ~Checker() override;

    // Starts checking; targets without a server to ask (file:, mailto:, no
    // address) are reported as not checked right away. Ignored while running.
    void start(const QList<Target>& targets);
    void cancel();
    bool isRunning() const { return m_running; }
    int total() const { return m_total; }
    int done() const { return m_done; }
    // Requests on the wire now.
    int requestsRunning() const;

signals:
    void checked(const linkcheck::Result& result);
    // After the last result, or after cancel() (then cancelled is true).
    void finished(bool cancelled);

private:
    struct Running;
    void enqueue(int index, const QString& host);
    void pump();
    void begin(int index);
    void request(Running& run, const QUrl& url, bool useGet);
    void onAnswer(Running& run, const Answer& answer);
    void finish(Running& run);
    void release(const QString& host);
    void report(Result result);
    void endRun();
    void stopTimers();

    Options m_options;
    QList<Target> m_targets;
    std::vector<int> m_attempts;  // by target
    std::vector<bool> m_reported; // by target
    std::unique_ptr<QTimer> m_runLimit;
    std::vector<std::unique_ptr<QTimer>> m_pauses; // sources waiting to be asked again
    // Targets waiting per host, and the hosts that may start one now.
    QHash<QString, std::deque<int>> m_waiting;
    std::deque<QString> m_ready;
    QSet<QString> m_inReady;
    QHash<QString, int> m_perHost;
    std::vector<std::unique_ptr<Running>> m_checks;
    int m_total = 0;
    int m_done = 0;
    bool m_running = false;
};

// Results on their way into the table: the latest of each source, written together, and held
// for another try while the file refuses them (another program holds it locked), so that none
// is lost meanwhile. An unfinished result is never kept: the stored one of its source stays.
class ResultsToKeep {
public:
    void add(const Result& result);
    // Writes every result held in one transaction, waiting at most waitMs for another program's
    // lock. True when none is left to keep; otherwise every one is still held, and error() says
    // why.
    bool keep(Database& database, int waitMs);
    qsizetype size() const { return m_results.size(); }
    bool isEmpty() const { return m_results.isEmpty(); }
    // Why the last try failed; empty after one that did not.
    const QString& error() const { return m_error; }

private:
    QList<Result> m_results;
    QHash<QString, qsizetype> m_indexOf; // by key, into m_results
    QString m_error;
};

// The table of results (its layout is the store's, store/LinkChecks.h): created on first use, one
// row per source, replaced by each new check.
void EnsureTable(Database& database);
// Writes results in one transaction; unfinished ones are skipped (the stored one stays).
void Store(Database& database, const QList<Result>& results);
// Forgets a source's result (its address changed).
void Forget(Database& database, const QString& key);
// The stored result of every source checked so far, by key.
QHash<QString, Result> StoredResults(Database& database);

// The sources to check: all of them, or one category's ("0" to "8"); with
// olderThanDays (above 0), only those not checked at their present address
// within that many days. In the catalog's order (category, title).
QList<Target> SourcesToCheck(Database& database, const QString& category = {},
                             std::optional<int> olderThanDays = std::nullopt);

// The window (Tools, Check Links): non-modal, one at a time.
void ShowLinkCheck(App& app);
// The open window, for tests; null when none is open.
QWidget* LinkCheckWindow(App& app);

} // namespace linkcheck
