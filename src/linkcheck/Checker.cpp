// The link checker: requests through Qt's network stack, a queue per host so
// that no server gets more than a few requests at once, redirects followed by
// hand so that each hop is seen, and a timer per request.

#include "linkcheck/LinkCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#ifndef QUELLMARK_VERSION
#define QUELLMARK_VERSION "1.0"
#endif

namespace linkcheck {

namespace {

bool hasServer(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isPermanent(int status) {
    return status == 301 || status == 308;
}

QString networkError(QNetworkReply::NetworkError error, const QString& text) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("secure connection failed");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("malformed answer");
    default:
        return text.isEmpty() ? QStringLiteral("no answer") : text;
    }
}

// Lets a reply go: nothing of it (its timer included) reaches the checker again.
void discard(QObject* checker, QNetworkReply* reply) {
    if (!reply)
        return;
    QObject::disconnect(reply, nullptr, checker, nullptr);
    for (QTimer* timer : reply->findChildren<QTimer*>()) {
        timer->stop();
        QObject::disconnect(timer, nullptr, checker, nullptr);
    }
    reply->abort();
    reply->deleteLater();
}

// Sets the outcome of a check that has ended with an answer or an error.
void classify(Result& result) {
    if (!result.error.isEmpty() || result.status == 0 || result.status >= 400) {
        result.outcome = Outcome::Dead;
        result.movedTo.clear();
    } else {
        result.outcome = result.movedTo.isEmpty() ? Outcome::Alive : Outcome::Moved;
    }
}

} // namespace

struct Checker::Running {
    int index = 0;
    QString host;
    Result result;
    QUrl current;
    QSet<QString> seen;
    bool useGet = false;
    // Whether every redirect so far was permanent: only those make a new address.
    bool permanentSoFar = true;
    QPointer<QNetworkReply> reply;
};

Checker::Checker(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(std::make_unique<QNetworkAccessManager>()) {
    if (m_options.userAgent.isEmpty())
        m_options.userAgent =
            QStringLiteral("Quellmark/%1 (link check)").arg(QLatin1String(QUELLMARK_VERSION));
    m_options.maxConcurrent = std::max(1, m_options.maxConcurrent);
    m_options.maxPerHost = std::max(1, m_options.maxPerHost);
}

Checker::~Checker() {
    // Quietly: whoever listens may be going away too.
    const QSignalBlocker quiet(this);
    cancel();
}

int Checker::requestsRunning() const {
    return int(m_checks.size());
}

void Checker::start(const QList<Target>& targets) {
    if (m_running)
        return;
    m_targets = targets;
    m_total = int(targets.size());
    m_done = 0;
    m_running = true;
    QList<Result> unchecked;
    for (int i = 0; i < m_targets.size(); ++i) {
        const Target& target = m_targets.at(i);
        const QUrl url(target.url.trimmed(), QUrl::TolerantMode);
        if (!hasServer(url)) {
            Result result;
            result.key = target.key;
            result.url = target.url;
            result.finalUrl = target.url;
            result.checkedAt = QDateTime::currentDateTimeUtc();
            result.outcome = Outcome::NotChecked;
            result.error = target.url.trimmed().isEmpty() ? QStringLiteral("no address")
                                                          : QStringLiteral("not checked: no server to ask");
            unchecked << result;
            continue;
        }
        const QString host = url.host().toLower();
        m_waiting[host].push_back(i);
        if (!m_inReady.contains(host)) {
            m_inReady.insert(host);
            m_ready.push_back(host);
        }
    }
    // Results are told from the event loop, so that the caller has connected and
    // entered its loop whatever the list holds.
    QTimer::singleShot(0, this, [this, unchecked] {
        for (const Result& result : unchecked) {
            if (!m_running)
                return;
            report(result);
        }
        if (m_running && m_done >= m_total) { // nothing to ask any server
            m_running = false;
            emit finished(false);
            return;
        }
        pump();
    });
}

void Checker::cancel() {
    for (const auto& run : m_checks)
        discard(this, run->reply);
    m_checks.clear();
    m_waiting.clear();
    m_ready.clear();
    m_inReady.clear();
    m_perHost.clear();
    if (!m_running)
        return;
    m_running = false;
    emit finished(true);
}

void Checker::pump() {
    while (m_running && int(m_checks.size()) < m_options.maxConcurrent && !m_ready.empty()) {
        const QString host = m_ready.front();
        m_ready.pop_front();
        m_inReady.remove(host);
        auto waiting = m_waiting.find(host);
        if (waiting == m_waiting.end() || waiting->empty())
            continue;
        const int index = waiting->front();
        waiting->pop_front();
        int& busy = m_perHost[host];
        ++busy;
        if (waiting->empty())
            m_waiting.erase(waiting);
        else if (busy < m_options.maxPerHost) {
            m_inReady.insert(host);
            m_ready.push_back(host);
        }
        begin(index);
    }
}

void Checker::begin(int index) {
    const Target& target = m_targets.at(index);
    auto run = std::make_unique<Running>();
    run->index = index;
    run->current = QUrl(target.url.trimmed(), QUrl::TolerantMode);
    run->host = run->current.host().toLower();
    run->result.key = target.key;
    run->result.url = target.url;
    run->seen.insert(run->current.toString());
    Running& ref = *run;
    m_checks.push_back(std::move(run));
    request(ref, ref.current, false);
}

void Checker::request(Running& run, const QUrl& url, bool useGet) {
    run.useGet = useGet;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    QNetworkReply* reply = useGet ? m_network->get(request) : m_network->head(request);
    run.reply = reply;
    Running* at = &run;
    if (useGet)
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, at] { onHeaders(*at); });
    connect(reply, &QNetworkReply::finished, this, [this, at] { onFinished(*at); });
    // Owned by the reply, so that it goes with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, at] {
        at->result.error = QStringLiteral("no answer within %1 s").arg(m_options.timeoutMs / 1000.0);
        finish(*at);
    });
    timer->start(m_options.timeoutMs);
}

void Checker::onHeaders(Running& run) {
    // A GET is only for the status and the headers: the body is never read.
    if (run.reply && run.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        onFinished(run);
}

void Checker::onFinished(Running& run) {
    QPointer<QNetworkReply> reply = run.reply;
    if (!reply)
        return;
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
        run.result.error = networkError(reply->error(), reply->errorString());
        finish(run);
        return;
    }
    const int status = statusValue.toInt();
    run.result.status = status;
    auto drop = [this, &run] {
        discard(this, run.reply);
        run.reply = nullptr;
    };
    if (!run.useGet && (status == 405 || status == 501)) {
        // This server does not take HEAD: ask again with GET, for the headers only.
        drop();
        request(run, run.current, true);
        return;
    }
    const QByteArray location = reply->rawHeader("Location");
    if (isRedirect(status) && !location.isEmpty()) {
        const QUrl next = run.current.resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode));
        run.result.hops << QStringLiteral("%1 %2").arg(status).arg(next.toString());
        if (run.result.hops.size() > m_options.maxRedirects) {
            run.result.error = QStringLiteral("more than %1 redirects").arg(m_options.maxRedirects);
        } else if (!hasServer(next)) {
            run.result.error = QStringLiteral("redirected to %1").arg(next.toString());
        } else if (run.seen.contains(next.toString())) {
            run.result.error = QStringLiteral("redirect loop");
        } else {
            run.seen.insert(next.toString());
            run.permanentSoFar = run.permanentSoFar && isPermanent(status);
            if (run.permanentSoFar)
                run.result.movedTo = next.toString();
            run.current = next;
            drop();
            request(run, next, run.useGet);
            return;
        }
        run.result.finalUrl = next.toString();
        finish(run);
        return;
    }
    run.result.finalUrl = run.current.toString();
    finish(run);
}

void Checker::finish(Running& run) {
    discard(this, run.reply);
    run.reply = nullptr;
    Result result = std::move(run.result);
    if (result.finalUrl.isEmpty())
        result.finalUrl = run.current.toString();
    result.checkedAt = QDateTime::currentDateTimeUtc();
    classify(result);
    const QString host = run.host;
    const auto found = std::find_if(m_checks.begin(), m_checks.end(),
                                    [&run](const auto& item) { return item.get() == &run; });
    if (found != m_checks.end())
        m_checks.erase(found); // run is gone from here on
    release(host);
    pump();
    report(std::move(result));
}

void Checker::release(const QString& host) {
    auto busy = m_perHost.find(host);
    if (busy == m_perHost.end())
        return;
    if (--*busy <= 0)
        m_perHost.erase(busy);
    if (m_waiting.contains(host) && !m_inReady.contains(host)) {
        m_inReady.insert(host);
        m_ready.push_back(host);
    }
}

void Checker::report(Result result) {
    if (!m_running)
        return;
    ++m_done;
    emit checked(result);
    if (m_running && m_done >= m_total) {
        m_running = false;
        emit finished(false);
    }
}

QString outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Alive:
        return QStringLiteral("alive");
    case Outcome::Moved:
        return QStringLiteral("moved");
    case Outcome::Dead:
        return QStringLiteral("dead");
    case Outcome::NotChecked:
        break;
    }
    return QStringLiteral("not checked");
}

Outcome outcomeFromName(const QString& name) {
    for (const Outcome outcome : {Outcome::Alive, Outcome::Moved, Outcome::Dead}) {
        if (outcomeName(outcome) == name)
            return outcome;
    }
    return Outcome::NotChecked;
}

QString Result::message() const {
    if (!error.isEmpty())
        return error;
    switch (outcome) {
    case Outcome::Moved:
        return QStringLiteral("moved permanently to %1").arg(movedTo);
    case Outcome::Alive:
        return hops.isEmpty() ? QStringLiteral("OK")
                              : QStringLiteral("OK after %1 redirect(s)").arg(hops.size());
    case Outcome::Dead:
        return QStringLiteral("HTTP %1").arg(status);
    case Outcome::NotChecked:
        break;
    }
    return QStringLiteral("not checked");
}

} // namespace linkcheck
