#pragma once

// Checking the links of the catalog: every source's URL asked of its server
// (HEAD, or GET for the headers alone where a server refuses HEAD), redirects
// followed and recorded, and each result kept in a table of its own
// (LinkChecks) beside the catalog's tables. The checker and the table need no
// window, so that the command line uses them too; the window lists the
// results as they come in and offers a moved source's new address.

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
class QNetworkAccessManager;
class QWidget;

namespace linkcheck {

// What a check found. Dead: an error status (4xx, 5xx) or no answer at all.
// Moved: the address answers after a permanent redirect (301, 308).
enum class Outcome { Alive, Moved, Dead, NotChecked };

// Its name in the table and on the command line: "alive", "moved", "dead", "not checked".
QString outcomeName(Outcome outcome);
Outcome outcomeFromName(const QString& name);

// One source to check.
struct Target {
    QString key;
    QString category;
    QString title;
    QString url;
};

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

    // A short text for the user: "OK", "moved permanently", "Not Found", the error ...
    QString message() const;
};

struct Options {
    int timeoutMs = 15000; // per request, until the headers are in
    int maxConcurrent = 8; // requests at once
    int maxPerHost = 2;    // requests at once to one host
    int maxRedirects = 10;
    QString userAgent; // empty: "Quellmark/<version>"
};

// Checks a list of targets, at most Options::maxConcurrent at once and
// Options::maxPerHost per host, reporting each result as it is known. Runs on
// the thread it lives on, driven by its event loop; nothing blocks. Cancelling
// (or destroying the checker) aborts every request still running.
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
    void pump();
    void begin(int index);
    void request(Running& run, const QUrl& url, bool useGet);
    void onHeaders(Running& run);
    void onFinished(Running& run);
    void finish(Running& run);
    void release(const QString& host);
    void report(Result result);

    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QList<Target> m_targets;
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

// The table of results: created on first use, one row per source, replaced by each new check.
void EnsureTable(Database& database);
// Writes results in one transaction.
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
