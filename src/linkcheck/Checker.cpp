// The link checker: a queue per host so that no server gets more than a few requests at once,
// one deadline per source for its whole check, and an exchange per request that speaks just
// enough HTTP/1.1 over Qt's sockets to read a status line and headers. A shared HTTP engine
// would read on until a server stops sending (an endless header, an endless body) and hold up
// every other answer meanwhile; an exchange here reads at most a few kilobytes of headers and
// then closes its connection, whatever the server does.

#include "linkcheck/LinkCheck.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

#ifndef QUELLMARK_VERSION
// The version shown in the default user agent when the build defines none.
#define QUELLMARK_VERSION "1.0"
#endif

namespace linkcheck {

// How an exchange ended without an answer to judge by its status.
enum class Failure { None, NoHost, Refused, Timeout, Secure, Malformed, TooLarge, Closed, Other };

// status stays 0 when no status line was read. hasLocation tells a missing Location header from an
// empty one. parse keeps the first Location and the last Retry-After.
struct Answer {
    int status = 0;
    QByteArray location;
    bool hasLocation = false;
    QByteArray retryAfter;
    Failure failure = Failure::None;
    QString error;
};

namespace {

// Only valid http or https addresses with a host are asked. start reports anything else as
// NotChecked, and a redirect to anything else becomes a BadRedirect.
bool hasServer(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Only these statuses are followed. Others, such as 300 or 304, are judged as final answers below
// 400.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only these two can produce a movedTo address.
bool isPermanent(int status) {
    return status == 301 || status == 308;
}

// One request: connect, send, read the status line and the headers, close. The answer is
// told once, through `done`, from the event loop; destroying the exchange closes everything.
class Exchange : public QObject {
public:
    // The socket type follows the scheme. send runs on connected for plain TCP and on encrypted
    // for TLS, so the request always goes out after the handshake. Checker creates each exchange
    // without a parent, owned by its Running.
    Exchange(const QUrl& url, bool get, bool sendCredentials, const Options& options,
             std::function<void(const Answer&)> done, QObject* parent)
        : QObject(parent), m_url(url), m_get(get), m_credentials(sendCredentials), m_options(options),
          m_done(std::move(done)) {
        const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if (secure)
            m_socket = new QSslSocket(this);
        else
            m_socket = new QTcpSocket(this);
        // What the socket keeps unread is bounded too: a server that sends without end fills no memory.
        m_socket->setReadBufferSize(m_options.maxHeaderBytes + 1);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &Exchange::onError);
        connect(m_socket, &QIODevice::readyRead, this, &Exchange::onRead);
        // Anything that arrived together with the close is read first. If onRead already told an
        // answer, the fail call is ignored because m_told is set.
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
            onRead();
            fail(Failure::Closed, QStringLiteral("the server closed the connection without an answer"));
        });
        // The scheme's default port is used when the address names none.
        const quint16 port = quint16(url.port(secure ? 443 : 80));
        if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
            connect(ssl, &QSslSocket::encrypted, this, &Exchange::send);
            // Any reported TLS error ends the exchange as Secure, described by the first error's
            // text.
            connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
                fail(Failure::Secure, QStringLiteral("secure connection failed: %1")
                                          .arg(errors.isEmpty() ? QString() : errors.first().errorString()));
            });
            ssl->connectToHostEncrypted(url.host(), port);
        } else {
            connect(m_socket, &QAbstractSocket::connected, this, &Exchange::send);
            m_socket->connectToHost(url.host(), port);
        }
    }
    ~Exchange() override {
        if (m_socket) {
            // Disconnecting first keeps abort() from calling back into an exchange that is being
            // destroyed.
            m_socket->disconnect(this);
            m_socket->abort();
        }
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

private:
    void send() {
        QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
        QByteArray host = QUrl::toAce(m_url.host());
        if (host.isEmpty())
            host = m_url.host().toUtf8();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (m_url.port() > 0)
            host += ':' + QByteArray::number(m_url.port());
        QByteArray request = (m_get ? "GET " : "HEAD ") + target + " HTTP/1.1\r\nHost: " + host +
                             "\r\nUser-Agent: " + m_options.userAgent.toUtf8() +
                             "\r\nAccept: */*\r\nConnection: close\r\n";
        // The user's own name and password in the source's address, for that address alone.
        if (m_credentials && !m_url.userName().isEmpty())
            request += "Authorization: Basic " +
                       (m_url.userName(QUrl::FullyDecoded) + u':' + m_url.password(QUrl::FullyDecoded))
                           .toUtf8()
                           .toBase64() +
                       "\r\n";
        // The empty line ends the headers; neither GET nor HEAD sends a body.
        request += "\r\n";
        m_socket->write(request);
    }

    void onRead() {
        if (m_told || !m_socket)
            return;
        // At most maxHeaderBytes + 1 bytes are ever kept in m_buffer. Once it is full, nothing
        // more is read.
        const qint64 room = qint64(m_options.maxHeaderBytes) + 1 - m_buffer.size();
        if (room > 0)
            m_buffer += m_socket->read(room);
        // Interim answers (100 Continue and the like) come before the real one.
        for (;;) {
            qsizetype end = m_buffer.indexOf("\r\n\r\n");
            qsizetype endLength = 4;
            // Whichever header terminator comes first is used, so servers that send bare newlines
            // are understood too.
            if (const qsizetype bare = m_buffer.indexOf("\n\n"); bare >= 0 && (end < 0 || bare < end)) {
                end = bare;
                endLength = 2;
            }
            if (end < 0)
                break;
            Answer answer;
            if (!parse(m_buffer.left(end), answer)) {
                fail(Failure::Malformed, QStringLiteral("malformed answer"));
                return;
            }
            // An interim block is dropped together with its terminator. With "HTTP/1.1 100
            // Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", the second pass of the loop parses the
            // 200.
            if (answer.status >= 100 && answer.status < 200) {
                m_buffer.remove(0, end + endLength);
                continue;
            }
            tell(answer);
            return;
        }
        // No terminator was found within the limit. onAnswer turns a TooLarge answer with a
        // redirect status into a BadRedirect and any other into a failure.
        if (m_buffer.size() > m_options.maxHeaderBytes) {
            Answer answer;
            answer.failure = Failure::TooLarge;
            answer.error = QStringLiteral("the server's headers are larger than %1 KB")
                               .arg(m_options.maxHeaderBytes / 1024);
            // The status line alone still tells a redirect whose address cannot be read.
            const qsizetype lineEnd = m_buffer.indexOf('\n');
            Answer status;
            if (lineEnd > 0 && parse(m_buffer.left(lineEnd), status))
                answer.status = status.status;
            tell(answer);
        }
    }

    // The status line must start with "HTTP/", and its second space-separated field must be
    // exactly three digits between 100 and 599; "HTTP/1.1 404 Not Found" gives 404. Lines are
    // split on '\n' and trimmed, so CRLF and bare LF both work. Header names are compared
    // case-insensitively, and lines without a name before a colon are skipped.
    static bool parse(const QByteArray& head, Answer& answer) {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        if (!statusLine.startsWith("HTTP/"))
            return false;
        const QList<QByteArray> parts = statusLine.split(' ');
        const QByteArray code = parts.value(1);
        bool ok = false;
        answer.status = code.size() == 3 ? code.toInt(&ok) : 0;
        if (!ok || answer.status < 100 || answer.status > 599)
            return false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "location" && !answer.hasLocation) {
                answer.hasLocation = true;
                answer.location = line.mid(colon + 1).trimmed();
            } else if (name == "retry-after") {
                answer.retryAfter = line.mid(colon + 1).trimmed();
            }
        }
        return true;
    }

    void onError(QAbstractSocket::SocketError error) {
        if (m_told)
            return;
        // A server that answers and closes at once: what it sent is the answer.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onRead();
            if (m_told)
                return;
        }
        switch (error) {
        case QAbstractSocket::HostNotFoundError:
            fail(Failure::NoHost, QStringLiteral("host not found"));
            return;
        case QAbstractSocket::ConnectionRefusedError:
            fail(Failure::Refused, QStringLiteral("connection refused"));
            return;
        case QAbstractSocket::RemoteHostClosedError:
            fail(Failure::Closed, QStringLiteral("the server closed the connection without an answer"));
            return;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            fail(Failure::Secure, QStringLiteral("secure connection failed"));
            return;
        case QAbstractSocket::SocketTimeoutError:
            fail(Failure::Timeout, QStringLiteral("no answer"));
            return;
        default:
            // Other errors keep the socket's own text.
            fail(Failure::Other, m_socket ? m_socket->errorString() : QStringLiteral("no answer"));
            return;
        }
    }

    void fail(Failure failure, const QString& error) {
        Answer answer;
        answer.failure = failure;
        answer.error = error;
        tell(answer);
    }

    // Once only, and never from inside the socket's own signal: the receiver may destroy us.
    void tell(const Answer& answer) {
        // m_told is set before anything else, so later socket signals and errors are ignored. The
        // socket is aborted at once, and the answer is captured by value for the zero-delay call.
        // Because the timer's context is this exchange, destroying the exchange before the timer
        // fires drops the call.
        if (m_told)
            return;
        m_told = true;
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        QTimer::singleShot(0, this, [this, answer] {
            // The receiver may destroy this exchange: what runs is a copy.
            const std::function<void(const Answer&)> done = m_done;
            done(answer);
        });
    }

    QUrl m_url;
    bool m_get;
    bool m_credentials;
    // A reference into the Checker's options; every exchange lives inside a check that the Checker
    // owns.
    const Options& m_options;
    std::function<void(const Answer&)> m_done;
    // Becomes null if the socket is destroyed, which onRead and the destructor check.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_told = false;
};

// The pause a Retry-After asks for, in milliseconds (seconds, or an HTTP date), or -1.
qint64 retryAfterMs(const QByteArray& value) {
    if (value.isEmpty())
        return -1;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : seconds * 1000;
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    return std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(at));
}

// Statuses that say more about access or load than about the page: auth, forbidden, timeout, too
// many requests and every server error. Other statuses of 400 or more count as dead.
bool uncertainStatus(int status) {
    return status == 401 || status == 403 || status == 408 || status == 429 || status >= 500;
}

} // namespace

// The state of one source's check while it runs, owned by m_checks. Callbacks capture a raw
// pointer to it, which stays valid while the entry is in m_checks because the unique_ptr keeps the
// address fixed. seen holds addresses without user info for loop detection. refused marks a
// refused connection for the retry rule in finish.
struct Checker::Running {
    int index = 0;
    QString host;
    Result result;
    QUrl current;
    QSet<QString> seen;
    bool useGet = false;
    // Whether every redirect so far was permanent: only those make a new address.
    bool permanentSoFar = true;
    std::unique_ptr<Exchange> exchange;
    std::unique_ptr<QTimer> deadline;
    // The answer that sent the source to a second attempt: its pause.
    qint64 retryAfter = -1;
    bool refused = false;
};

// Limits are clamped to at least 1 concurrent request, 1 per host, 1024 header bytes and 1 ms of
// timeout.
Checker::Checker(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    if (m_options.userAgent.isEmpty())
        m_options.userAgent =
            QStringLiteral("Quellmark/%1 (link check)").arg(QLatin1String(QUELLMARK_VERSION));
    m_options.maxConcurrent = std::max(1, m_options.maxConcurrent);
    m_options.maxPerHost = std::max(1, m_options.maxPerHost);
    m_options.maxHeaderBytes = std::max(1024, m_options.maxHeaderBytes);
    m_options.timeoutMs = std::max(1, m_options.timeoutMs);
}

Checker::~Checker() {
    // Quietly: whoever listens may be going away too.
    const QSignalBlocker quiet(this);
    // cancel would otherwise emit finished(true) while a run is going.
    cancel();
}

// Counts checks in progress; sources waiting for a retry pause are not included.
int Checker::requestsRunning() const {
    return int(m_checks.size());
}

void Checker::start(const QList<Target>& targets) {
    // A second start during a run is ignored.
    if (m_running)
        return;
    m_targets = targets;
    m_total = int(targets.size());
    m_done = 0;
    m_running = true;
    // m_attempts counts the checks begun for each target, so the retry rule in finish can allow at
    // most two per target.
    m_attempts.assign(std::size_t(m_total), 0);
    m_reported.assign(std::size_t(m_total), false);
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
            // Targets without a server are marked reported now but told only from the event loop
            // below.
            m_reported[std::size_t(i)] = true;
            unchecked << result;
            continue;
        }
        enqueue(i, url.host().toLower());
    }
    if (m_options.runLimitMs > 0) {
        m_runLimit = std::make_unique<QTimer>();
        m_runLimit->setSingleShot(true);
        // endRun reports whatever is still unreported once the run limit is reached.
        connect(m_runLimit.get(), &QTimer::timeout, this, &Checker::endRun);
        m_runLimit->start(m_options.runLimitMs);
    }
    // Results are told from the event loop, so that the caller has connected and
    // entered its loop whatever the list holds.
    QTimer::singleShot(0, this, [this, unchecked] {
        for (const Result& result : unchecked) {
            if (!m_running)
                return;
            report(result);
        }
        // With an empty list, report never runs, so finished is emitted here. With a list that has
        // only unchecked targets, the last report has already ended the run.
        if (m_running && m_done >= m_total) { // nothing to ask any server
            stopTimers();
            m_running = false;
            emit finished(false);
            return;
        }
        pump();
    });
}

// A host is listed in m_ready at most once, guarded by m_inReady, and only while it is under
// maxPerHost. A host at its limit is listed again by release.
void Checker::enqueue(int index, const QString& host) {
    m_waiting[host].push_back(index);
    if (!m_inReady.contains(host) && m_perHost.value(host) < m_options.maxPerHost) {
        m_inReady.insert(host);
        m_ready.push_back(host);
    }
}

void Checker::stopTimers() {
    m_runLimit.reset();
    m_pauses.clear();
}

void Checker::cancel() {
    // Clearing m_checks also destroys each deadline, so no callback arrives afterwards. Unreported
    // targets get no result; only finished(true) is emitted, and only if a run was going.
    m_checks.clear(); // every exchange and its connection go with its check
    stopTimers();
    m_waiting.clear();
    m_ready.clear();
    m_inReady.clear();
    m_perHost.clear();
    if (!m_running)
        return;
    m_running = false;
    emit finished(true);
}

void Checker::endRun() {
    if (!m_running)
        return;
    // Whatever was not learned in time is told as unfinished: the caller keeps what it had.
    m_checks.clear();
    stopTimers();
    m_waiting.clear();
    m_ready.clear();
    m_inReady.clear();
    m_perHost.clear();
    // report ends the run with finished(false) once the last target is told. The m_running check
    // also stops the loop if a listener cancels during a signal.
    for (int i = 0; i < m_total && m_running; ++i) {
        if (m_reported[std::size_t(i)])
            continue;
        const Target& target = m_targets.at(i);
        Result result;
        result.key = target.key;
        result.url = target.url;
        result.finalUrl = target.url;
        result.checkedAt = QDateTime::currentDateTimeUtc();
        result.outcome = Outcome::NotChecked;
        result.unfinished = true;
        result.attempts = m_attempts[std::size_t(i)];
        result.error = QStringLiteral("not checked: the run's time limit was reached");
        m_reported[std::size_t(i)] = true;
        report(result);
    }
}

void Checker::pump() {
    // Hosts take turns: each pass starts one source of the front host, and the host goes back to
    // the end only if it has more waiting and is below maxPerHost. With maxPerHost 2 and three
    // sources on one host, two start and the third waits for release.
    while (m_running && int(m_checks.size()) < m_options.maxConcurrent && !m_ready.empty()) {
        const QString host = m_ready.front();
        m_ready.pop_front();
        m_inReady.remove(host);
        auto waiting = m_waiting.find(host);
        // A listed host may have nothing left waiting; it is simply dropped from the list.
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
    // Attempts are counted when a check begins, so a retry is attempt 2.
    run->result.attempts = ++m_attempts[std::size_t(index)];
    run->seen.insert(run->current.adjusted(QUrl::RemoveUserInfo).toString());
    Running& ref = *run;
    // One deadline for the whole check of the source, redirects and the GET after a HEAD included.
    run->deadline = std::make_unique<QTimer>();
    run->deadline->setSingleShot(true);
    Running* at = &ref;
    connect(run->deadline.get(), &QTimer::timeout, this, [this, at] {
        // The timeout is shown in seconds, for example 15000 ms as "15 s".
        at->result.error = QStringLiteral("no answer within %1 s").arg(m_options.timeoutMs / 1000.0);
        at->result.outcome = Outcome::Uncertain;
        finish(*at);
    });
    run->deadline->start(m_options.timeoutMs);
    m_checks.push_back(std::move(run));
    // Each check starts with HEAD; onAnswer switches to GET when needed.
    request(ref, ref.current, false);
}

void Checker::request(Running& run, const QUrl& url, bool useGet) {
    run.useGet = useGet;
    Running* at = &run;
    // Only the address the user stored may carry a name and password, and only to itself.
    const bool own = run.result.hops.isEmpty();
    // The old exchange is destroyed before the next one is made, so one check never has two
    // connections open.
    run.exchange.reset();
    run.exchange = std::make_unique<Exchange>(
        url, useGet, own, m_options, [this, at](const Answer& answer) { onAnswer(*at, answer); }, nullptr);
}

void Checker::onAnswer(Running& run, const Answer& answer) {
    Result& result = run.result;
    // Answers are handled in this order: oversized redirects, failures (with a single GET
    // fallback), HEAD answers of 400 or more, redirects, then final statuses.
    if (answer.failure == Failure::TooLarge && isRedirect(answer.status)) {
        result.status = answer.status;
        result.error = QStringLiteral("redirect (%1) with headers larger than %2 KB")
                           .arg(answer.status)
                           .arg(m_options.maxHeaderBytes / 1024);
        result.outcome = Outcome::BadRedirect;
        result.movedTo.clear();
        finish(run);
        return;
    }
    if (answer.failure != Failure::None) {
        // HEAD may be what fails: the same address is asked with GET once.
        if (!run.useGet && answer.failure != Failure::NoHost && answer.failure != Failure::Refused) {
            request(run, run.current, true);
            return;
        }
        result.error = answer.error;
        result.status = 0;
        switch (answer.failure) {
        case Failure::NoHost:
            result.outcome = Outcome::Dead;
            break;
        case Failure::Refused:
            run.refused = true;
            result.outcome = Outcome::Dead;
            break;
        default:
            result.outcome = Outcome::Uncertain;
            break;
        }
        finish(run);
        return;
    }
    const int status = answer.status;
    result.status = status;
    if (!run.useGet && status >= 400) {
        // A server that refuses HEAD, or answers it otherwise than GET: GET decides.
        request(run, run.current, true);
        return;
    }
    if (isRedirect(status)) {
        auto bad = [&](const QString& why) {
            result.error = why;
            result.outcome = Outcome::BadRedirect;
            result.movedTo.clear();
            finish(run);
        };
        // bad returns nothing, so each return bad(...) ends onAnswer after finishing the check.
        if (!answer.hasLocation || answer.location.isEmpty())
            return bad(QStringLiteral("redirect (%1) without an address").arg(status));
        if (answer.location.size() > m_options.maxLocationBytes)
            return bad(QStringLiteral("redirect (%1) to an address longer than %2 KB")
                           .arg(status)
                           .arg(m_options.maxLocationBytes / 1024));
        const QUrl target =
            run.current.resolved(QUrl(QString::fromUtf8(answer.location), QUrl::TolerantMode));
        // A name and password a server puts in a redirect is neither sent nor offered.
        const QUrl next = target.adjusted(QUrl::RemoveUserInfo);
        // The hop and finalUrl are recorded before the checks below, so a rejected target still
        // appears in the result.
        result.hops << QStringLiteral("%1 %2").arg(status).arg(next.toString());
        result.finalUrl = next.toString();
        if (!next.isValid() || !hasServer(next))
            return bad(QStringLiteral("redirected to %1, not a web address").arg(next.toString().left(200)));
        // The count includes this hop; with maxRedirects 5, the sixth redirect fails.
        if (result.hops.size() > m_options.maxRedirects)
            return bad(QStringLiteral("more than %1 redirects").arg(m_options.maxRedirects));
        if (run.seen.contains(next.toString()))
            return bad(QStringLiteral("redirect loop"));
        run.seen.insert(next.toString());
        // Once a non-permanent redirect occurs, movedTo stops advancing but keeps the address
        // reached before it. For example, 301 to B, then 302 to C, then 200 gives Moved to B.
        run.permanentSoFar = run.permanentSoFar && isPermanent(status);
        if (run.permanentSoFar)
            result.movedTo = next.toString();
        run.current = next;
        request(run, next, run.useGet);
        return;
    }
    result.finalUrl = run.current.adjusted(QUrl::RemoveUserInfo).toString();
    // On this path a status of 400 or more comes from GET, since HEAD answers of 400 or more were
    // retried. movedTo is cleared so that no failing page is offered as a new address.
    if (status >= 400) {
        result.movedTo.clear();
        if (status == 404 || status == 410) {
            result.outcome = Outcome::Dead;
        } else {
            result.outcome = uncertainStatus(status) ? Outcome::Uncertain : Outcome::Dead;
            // A pause is recorded only for uncertain statuses such as 429 or 503. finish uses it
            // for the retry.
            run.retryAfter = retryAfterMs(answer.retryAfter);
        }
    } else {
        result.outcome = result.movedTo.isEmpty() ? Outcome::Alive : Outcome::Moved;
    }
    finish(run);
}

void Checker::finish(Running& run) {
    // The exchange and the deadline go first, so no further callback reaches this check.
    run.exchange.reset();
    run.deadline.reset();
    Result result = std::move(run.result);
    if (result.finalUrl.isEmpty())
        result.finalUrl = run.current.adjusted(QUrl::RemoveUserInfo).toString();
    result.checkedAt = QDateTime::currentDateTimeUtc();
    // A check that ended without a classification, for example through the deadline, counts as
    // Uncertain.
    if (result.outcome == Outcome::NotChecked)
        result.outcome = Outcome::Uncertain;
    const QString host = run.host;
    const int index = run.index;
    // An answer that says little of the source (the site may be fine) and a refused connection
    // get a second asking after a pause, as long as the server asks for a pause within reason.
    const bool again = (result.outcome == Outcome::Uncertain || run.refused) &&
                       m_attempts[std::size_t(index)] < 2 && run.retryAfter <= m_options.maxRetryAfterMs;
    // A readable Retry-After wins, for example 30 s becomes 30000 ms; otherwise retryPauseMs
    // applies. Either way the value is clamped to 0..maxRetryAfterMs below.
    const qint64 pause = run.retryAfter >= 0 ? run.retryAfter : m_options.retryPauseMs;
    // Erasing the entry destroys run, which is why host and index were copied above.
    const auto found = std::find_if(m_checks.begin(), m_checks.end(),
                                    [&run](const auto& item) { return item.get() == &run; });
    if (found != m_checks.end())
        m_checks.erase(found); // run is gone from here on
    release(host);
    // A retried source is not reported now. Its timer is kept in m_pauses, so cancel, endRun and
    // stopTimers drop it. When it fires, the timer removes itself and queues the source again.
    if (again && m_running) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QTimer* raw = timer.get();
        connect(raw, &QTimer::timeout, this, [this, raw, index, host] {
            std::erase_if(m_pauses, [raw](const auto& item) { return item.get() == raw; });
            enqueue(index, host);
            pump();
        });
        timer->start(int(std::clamp<qint64>(pause, 0, m_options.maxRetryAfterMs)));
        m_pauses.push_back(std::move(timer));
        pump();
        return;
    }
    // The next checks start before the result is told, because report may end the run.
    pump();
    m_reported[std::size_t(index)] = true;
    report(std::move(result));
}

void Checker::release(const QString& host) {
    auto busy = m_perHost.find(host);
    if (busy == m_perHost.end())
        return;
    // A host's entry disappears at zero, so m_perHost holds only hosts with checks in progress.
    if (--*busy <= 0)
        m_perHost.erase(busy);
    // The host is listed again if it still has waiting sources, now that it has room.
    if (m_waiting.contains(host) && !m_inReady.contains(host)) {
        m_inReady.insert(host);
        m_ready.push_back(host);
    }
}

void Checker::report(Result result) {
    // Results arriving after the run ended are dropped.
    if (!m_running)
        return;
    ++m_done;
    emit checked(result);
    // m_running is checked again because a slot connected to checked may have cancelled the run.
    if (m_running && m_done >= m_total) {
        stopTimers();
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
    case Outcome::Uncertain:
        return QStringLiteral("uncertain");
    case Outcome::BadRedirect:
        return QStringLiteral("bad redirect");
    case Outcome::NotChecked:
        break;
    }
    return QStringLiteral("not checked");
}

// Inverts outcomeName; any unknown name gives NotChecked.
Outcome outcomeFromName(const QString& name) {
    for (const Outcome outcome :
         {Outcome::Alive, Outcome::Moved, Outcome::Dead, Outcome::Uncertain, Outcome::BadRedirect}) {
        if (outcomeName(outcome) == name)
            return outcome;
    }
    return Outcome::NotChecked;
}

QString Result::message() const {
    // An error text takes precedence over the outcome. "(asked twice)" marks a result that came
    // from the second attempt.
    if (!error.isEmpty())
        return attempts > 1 ? error + QStringLiteral(" (asked twice)") : error;
    switch (outcome) {
    case Outcome::Moved:
        return QStringLiteral("moved permanently to %1").arg(movedTo);
    case Outcome::Alive:
        return hops.isEmpty() ? QStringLiteral("OK")
                              : QStringLiteral("OK after %1 redirect(s)").arg(hops.size());
    case Outcome::Dead:
    case Outcome::Uncertain:
    case Outcome::BadRedirect:
        return attempts > 1 ? QStringLiteral("HTTP %1 (asked twice)").arg(status)
                            : QStringLiteral("HTTP %1").arg(status);
    case Outcome::NotChecked:
        break;
    }
    return QStringLiteral("not checked");
}

} // namespace linkcheck
