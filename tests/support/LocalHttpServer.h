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
    int openConnections() const;

private:
    void onConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path);
    void reply(QTcpSocket* socket, const QByteArray& text, bool close = true);

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    // The connections whose request is taken and not yet answered.
    QSet<QTcpSocket*> m_holding;
};
