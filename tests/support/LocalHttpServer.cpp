/*
 * Serves canned HTTP answers on a loopback port so network code can be tested against redirects,
 * errors, stalls and endless or oversized replies. onConnection adopts each socket, and
 * onReadyRead buffers until the blank line that ends the headers. It records the request, user
 * agent and authorization, marks the socket as held and hands it to answer. reply and stream
 * release the hold; /silent never does, so held and maxHeldAtOnce show how many requests a client
 * keeps waiting at once.
 */
#include "LocalHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
// Builds a header-only answer with an empty body; extra must carry its own trailing CRLF, as
// redirect's Location line does.
QByteArray status(int code, const QByteArray& phrase, const QByteArray& extra = {}) {
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + phrase + "\r\n" + extra +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray redirect(int code, const QByteArray& phrase, const QByteArray& to) {
    return status(code, phrase, "Location: " + to + "\r\n");
}
} // namespace

LocalHttpServer::LocalHttpServer() {
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
    // Listening without a port lets the system pick a free one, which url reads back through
    // serverPort.
    m_server.listen(QHostAddress::LocalHost);
}

// Sockets already deleted after disconnecting have null QPointers and are skipped.
LocalHttpServer::~LocalHttpServer() {
    m_server.close();
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
}

QString LocalHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

// Binds a free port and releases it at once, so nothing listens there and a connection is refused,
// as long as no other process takes the port meanwhile.
QString LocalHttpServer::refusedUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

int LocalHttpServer::openConnections() const {
    int open = 0;
    for (const QPointer<QTcpSocket>& socket : m_sockets)
        open += socket && socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

void LocalHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_sockets << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A client that gives up on a held request, such as /silent, releases the hold here.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_holding.remove(socket))
                --held;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Only the header block is used; whatever follows the blank line in the same read is dropped
    // by the clear below.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray head = buffer.left(end);
    buffer.clear();
    const QList<QByteArray> lines = head.split('\n');
    // For "GET /a?x HTTP/1.1" method is GET and path keeps the query, /a?x; answer strips it.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray method = first.value(0);
    const QByteArray path = first.value(1);
    // Header names match in any case; 11 and 14 are the lengths of "user-agent:" and
    // "authorization:", and each authorization is stored after its path.
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("user-agent:"))
            userAgents << QString::fromUtf8(line.mid(11).trimmed());
        if (line.toLower().startsWith("authorization:"))
            authorizations << QString::fromUtf8(path + ' ' + line.mid(14).trimmed());
    }
    requests << QString::fromLatin1(method + ' ' + path);
    ++held;
    m_holding.insert(socket);
    // maxHeldAtOnce records the peak of requests received but not yet answered.
    maxHeldAtOnce = std::max(maxHeldAtOnce, held);
    answer(socket, method, path);
}

void LocalHttpServer::reply(QTcpSocket* socket, const QByteArray& text, bool close) {
    if (m_holding.remove(socket))
        --held;
    socket->write(text);
    if (close)
        socket->disconnectFromHost();
}

// Sends start, then every millisecond appends more while less than four copies are queued, so
// memory stays bounded while the client reads. streamed is shared by all streams and stops them
// after 200 MiB in total; the timer is a child of the socket, so it ends with it.
void LocalHttpServer::stream(QTcpSocket* socket, const QByteArray& start, const QByteArray& more) {
    if (m_holding.remove(socket))
        --held;
    socket->write(start);
    auto* timer = new QTimer(socket);
    timer->setInterval(1);
    connect(timer, &QTimer::timeout, socket, [this, socket, more] {
        if (socket->state() != QAbstractSocket::ConnectedState || streamed > 200LL * 1024 * 1024)
            return;
        if (socket->bytesToWrite() < 4 * more.size()) {
            socket->write(more);
            streamed += more.size();
        }
    });
    timer->start();
}

// The path without its query picks the answer, and some paths answer HEAD differently from GET.
// /flaky counts across all connections and fails its first two requests with 503. /nohead leaves
// the socket open after a partial body, /silent never replies, and unknown paths get 404.
void LocalHttpServer::answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target) {
    // A query only tells requests apart.
    const QByteArray path = target.contains('?') ? target.left(target.indexOf('?')) : target;
    // /endless-header opens a header line that never ends, and /chunked-forever streams chunks of
    // 0x10000 bytes, whose hex size line is 10000.
    if (path == "/endless-header")
        stream(socket, "HTTP/1.1 200 OK\r\nX-Big: ", QByteArray(64 * 1024, 'b'));
    else if (path == "/header-5mb")
        reply(socket, "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(5 * 1024 * 1024, 'b') + "\r\n\r\n");
    else if (path == "/chunked-forever" && method == "HEAD")
        reply(socket, status(501, "Not Implemented"));
    else if (path == "/chunked-forever")
        stream(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
               "10000\r\n" + QByteArray(0x10000, 'c') + "\r\n");
    else if (path == "/auth")
        reply(socket, status(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n"));
    else if (path == "/forbidden")
        reply(socket, status(403, "Forbidden"));
    else if (path == "/busy")
        reply(socket, status(429, "Too Many Requests", "Retry-After: 1\r\n"));
    else if (path == "/unavailable")
        reply(socket, status(503, "Service Unavailable", "Retry-After: 1\r\n"));
    else if (path == "/head404" && method == "HEAD")
        reply(socket, status(404, "Not Found"));
    else if (path == "/head404")
        reply(socket, status(200, "OK"));
    else if (path == "/redirect-empty")
        reply(socket, status(301, "Moved Permanently", "Location: \r\n"));
    else if (path == "/redirect-huge")
        reply(socket, redirect(301, "Moved Permanently", "/" + QByteArray(1024 * 1024, 'h')));
    else if (path == "/mixed-a")
        reply(socket, redirect(301, "Moved Permanently", "/mixed-b"));
    else if (path == "/mixed-b")
        reply(socket, redirect(302, "Found", "/mixed-c"));
    else if (path == "/mixed-c")
        reply(socket, status(200, "OK"));
    else if (path == "/redirect-creds")
        reply(socket,
              redirect(301, "Moved Permanently",
                       url(QStringLiteral("/ok"))
                           .replace(QStringLiteral("http://"), QStringLiteral("http://intruder:secret@"))
                           .toLatin1()));
    else if (path.startsWith("/slow-hop/")) {
        // mid(10) skips "/slow-hop/"; starting at /slow-hop/0 a client meets 11 redirects of 300
        // ms each before the 200 at hop 11.
        const int hop = path.mid(10).toInt();
        // Using socket as context drops the reply if the socket is deleted first.
        QTimer::singleShot(300, socket, [this, socket, hop] {
            reply(socket, hop < 11 ? redirect(302, "Found", "/slow-hop/" + QByteArray::number(hop + 1))
                                   : status(200, "OK"));
        });
    } else if (path == "/flaky")
        reply(socket, m_flakyAsked++ < 2 ? status(503, "Service Unavailable") : status(200, "OK"));
    else if (path == "/ok")
        reply(socket, status(200, "OK"));
    else if (path == "/moved301")
        reply(socket, redirect(301, "Moved Permanently", "/ok"));
    else if (path == "/moved308")
        reply(socket, redirect(308, "Permanent Redirect", url(QStringLiteral("/ok")).toLatin1()));
    else if (path == "/chain")
        reply(socket, redirect(301, "Moved Permanently", "/moved308"));
    else if (path == "/temp302")
        reply(socket, redirect(302, "Found", "/ok"));
    else if (path == "/temp-then-moved")
        reply(socket, redirect(302, "Found", "/moved301"));
    else if (path == "/loop-a")
        reply(socket, redirect(301, "Moved Permanently", "/loop-b"));
    else if (path == "/loop-b")
        reply(socket, redirect(301, "Moved Permanently", "/loop-a"));
    else if (path == "/missing")
        reply(socket, status(404, "Not Found"));
    else if (path == "/error")
        reply(socket, status(500, "Internal Server Error"));
    else if (path == "/nohead" && method == "HEAD")
        reply(socket, status(405, "Method Not Allowed", "Allow: GET\r\n"));
    else if (path == "/nohead")
        // Headers and the start of a body that never ends: only the headers may be waited for.
        reply(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + QByteArray(1000, 'x'), false);
    else if (path == "/silent")
        return; // held until the client gives up
    else if (path == "/malformed")
        reply(socket, "\x01\x02 this is no answer \x7f\r\n\r\n");
    else if (path == "/slow")
        QTimer::singleShot(300, socket, [this, socket] { reply(socket, status(200, "OK")); });
    else
        reply(socket, status(404, "Not Found"));
}
