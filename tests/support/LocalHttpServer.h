#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP server on 127.0.0.1 (a free port) for the link checks, answering by path:
//   /ok                 200
//   /moved301, /moved308  301 or 308 to /ok
//   /chain              301 to /moved308 (two permanent hops)
//   /temp302            302 to /ok
//   /temp-then-moved    302 to /moved301
//   /loop-a, /loop-b    301 to each other
//   /missing            404          /error    500
//   /nohead             405 to HEAD, 200 to GET with headers and a body that never ends
//   /silent             takes the request and never answers
//   /malformed          a reply that is no HTTP
//   /slow               200 after 300 ms
// and hostile or odd ones:
//   /endless-header     "200 OK" and a header that never ends
//   /header-5mb         a 5 MB header, then the end of the headers
//   /chunked-forever    501 to HEAD; to GET 200 and chunks without end
//   /auth, /forbidden   401, 403
//   /busy, /unavailable 429 and 503 with "Retry-After: 1"
//   /head404            404 to HEAD, 200 to GET
//   /redirect-empty     301 with an empty Location;  /redirect-huge  301 with a 1 MB Location
//   /mixed-a            301 to /mixed-b, which 302s to /mixed-c (200)
//   /redirect-creds     301 to this server's /ok with a user name and password in the address
//   /slow-hop/N         after 300 ms, 302 to /slow-hop/N+1 (N < 11), then 200
//   /flaky              503 the first time it is asked, 200 after
// Every answer closes its connection. It counts requests (per path and method), the
// requests it holds at once (taken, neither answered nor given up by the client) and the connections still
// open. Stopped and every connection closed when it is destroyed.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    QString url(const QString& path) const;
    // An address on which nothing listens: the connection is refused.
    static QString refusedUrl();

    int maxHeldAtOnce = 0;
    int held = 0;
    // "METHOD /path", in arrival order.
    QStringList requests;
    QStringList userAgents;
    // "path value" of every Authorization header received.
    QStringList authorizations;
    // Bytes written by the endless answers, all told.
    qint64 streamed = 0;
    int openConnections() const;

private:
    void onConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target);
    void reply(QTcpSocket* socket, const QByteArray& text, bool close = true);
    // Writes `start`, then `more` again and again while the client keeps the connection (at most 200 MB).
    void stream(QTcpSocket* socket, const QByteArray& start, const QByteArray& more);
    int m_flakyAsked = 0;

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    // The connections whose request is taken and not yet answered.
    QSet<QTcpSocket*> m_holding;
};
