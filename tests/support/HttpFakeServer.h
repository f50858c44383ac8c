#pragma once

#include "HttpFakeReply.h"
#include "HttpFakeRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests. It records every request
// and answers each one with the reply scripted for its route, or with the
// handler's reply when the route has no script. Every answer closes its
// connection, so one connection carries one request.
class HttpFakeServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpFakeReply(const HttpFakeRequest &)>;

    explicit HttpFakeServer(QObject *parent = nullptr);
    ~HttpFakeServer() override;

    // Port 0 lets the kernel choose a free port.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const;

    void setHandler(Handler handler);

    // Every later request to the route gets this reply, until cleared.
    void script(const QByteArray &method, const QString &path, const HttpFakeReply &reply);
    // The next request to the route gets this reply; queued ones go first.
    void scriptOnce(const QByteArray &method, const QString &path, const HttpFakeReply &reply);
    void clearScripts();

    QList<HttpFakeRequest> requests() const { return m_requests; }
    QList<HttpFakeRequest> requestsTo(const QString &path) const;
    int requestCount() const { return int(m_requests.size()); }
    HttpFakeRequest lastRequest() const;
    void clearRequests() { m_requests.clear(); }
    // Body bytes handed to the kernel for streamed replies, all together.
    qint64 streamedBytes() const { return m_streamedBytes; }

signals:
    void requestReceived(const HttpFakeRequest &request);

private:
    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    HttpFakeReply replyFor(const HttpFakeRequest &request);
    void answer(QTcpSocket *socket, const HttpFakeReply &reply);
    static void write(QTcpSocket *socket, const HttpFakeReply &reply);
    static QByteArray head(const HttpFakeReply &reply, qint64 bodyBytes);
    void stream(QTcpSocket *socket, const HttpFakeReply &reply);
    static QString routeKey(const QByteArray &method, const QString &path);

    QTcpServer m_server;
    Handler m_handler;
    QHash<QString, HttpFakeReply> m_scripts;
    QHash<QString, QList<HttpFakeReply>> m_onceScripts;
    QList<HttpFakeRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    qint64 m_streamedBytes = 0;
};
