/*
 * Answers HTTP requests over TCP sockets, driven by the event loop. Each accepted connection gets
 * a buffer in m_buffers, which grows with every readyRead until the parser reports a whole
 * request. That request is recorded and announced by signal before a reply is chosen: a one-time
 * script first, then a standing script, then the handler. The reply is sent, streamed, withheld or
 * replaced by a dropped connection, at once or after a delay. When a socket disconnects, its
 * buffer goes and the socket is deleted later.
 */
#include "HttpFakeServer.h"

#include "HttpFakeParser.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

HttpFakeServer::HttpFakeServer(QObject *parent) : QObject(parent)
{
    // Until setHandler replaces it, a route without a script gets this 404, so replyFor has
    // something to call.
    m_handler = [](const HttpFakeRequest &) {
        return HttpFakeReply::json(404, {{"detail", "no route"}});
    };
    connect(&m_server, &QTcpServer::newConnection, this, &HttpFakeServer::acceptConnections);
}

HttpFakeServer::~HttpFakeServer()
{
    m_server.close();
    const auto sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets) {
        // Disconnected first because abort emits disconnected, and its clean-up would otherwise
        // run for each socket during destruction.
        socket->disconnect(this);
        socket->abort();
    }
}

bool HttpFakeServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 HttpFakeServer::port() const
{
    return m_server.serverPort();
}

QString HttpFakeServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void HttpFakeServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

QString HttpFakeServer::routeKey(const QByteArray &method, const QString &path)
{
    // The method is upper-cased and the path left as it is: "get" and "/a" make "GET /a". Requests
    // are looked up by their decoded path without the query, so scripts must name it that way.
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

void HttpFakeServer::script(const QByteArray &method, const QString &path,
                            const HttpFakeReply &reply)
{
    m_scripts.insert(routeKey(method, path), reply);
}

void HttpFakeServer::scriptOnce(const QByteArray &method, const QString &path,
                                const HttpFakeReply &reply)
{
    m_onceScripts[routeKey(method, path)].append(reply);
}

void HttpFakeServer::clearScripts()
{
    m_scripts.clear();
    m_onceScripts.clear();
}

QList<HttpFakeRequest> HttpFakeServer::requestsTo(const QString &path) const
{
    QList<HttpFakeRequest> matching;
    for (const HttpFakeRequest &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

HttpFakeRequest HttpFakeServer::lastRequest() const
{
    return m_requests.isEmpty() ? HttpFakeRequest() : m_requests.constLast();
}

void HttpFakeServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Pending sockets start as children of m_server; from here on they belong to this object.
        socket->setParent(this);
        // The entry must exist before data is read, as readFrom ignores a socket that has none.
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpFakeServer::readFrom(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket))
        return;
    // This reference points into the hash, so it must not be used once the hash may have changed,
    // as it may in slots of requestReceived. Its last use is the call to take.
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    HttpFakeRequest request;
    const HttpFakeParser::Result result = HttpFakeParser::take(buffer, request);
    if (result == HttpFakeParser::Result::Incomplete)
        return;
    if (result == HttpFakeParser::Result::Malformed) {
        // The server answers this itself; the request is neither recorded nor announced.
        write(socket, HttpFakeReply::raw(400, "malformed request"));
        return;
    }
    // Cuts readyRead as well as disconnected, so later bytes on this connection are ignored and it
    // yields one request. The clean-up has to be connected again, or the buffer and the socket
    // would stay after the close.
    socket->disconnect(this, nullptr);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    // Recording comes first so that a slot finds the request in requests(). As the reply is chosen
    // after the signal, a directly connected slot can still script the answer to this very
    // request.
    m_requests.append(request);
    emit requestReceived(request);
    answer(socket, replyFor(request));
}

HttpFakeReply HttpFakeServer::replyFor(const HttpFakeRequest &request)
{
    const QString key = routeKey(request.method, request.path);
    auto once = m_onceScripts.find(key);
    // A used-up queue stays in the hash as an empty list, hence the second test. With a one-time
    // 500 and a standing 200 on a route, the first request gets 500 and the next ones 200.
    if (once != m_onceScripts.end() && !once->isEmpty())
        return once->takeFirst();
    if (m_scripts.contains(key))
        return m_scripts.value(key);
    return m_handler(request);
}

void HttpFakeServer::answer(QTcpSocket *socket, const HttpFakeReply &reply)
{
    // The connection stays open until the client or the destructor ends it.
    if (reply.mode == HttpFakeReply::Mode::NoAnswer)
        return;
    // The socket may be deleted during the delay, and the pointer is then null. The reply is
    // captured by value because a delayed send runs after this call has returned.
    QPointer<QTcpSocket> guarded(socket);
    auto send = [this, guarded, reply] {
        if (!guarded)
            return;
        if (reply.mode == HttpFakeReply::Mode::Drop)
            guarded->abort();
        else if (reply.mode == HttpFakeReply::Mode::Stream)
            stream(guarded, reply);
        else
            write(guarded, reply);
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}

QByteArray HttpFakeServer::head(const HttpFakeReply &reply, qint64 bodyBytes)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                      + (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason)
                      + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &header : reply.headers)
        head += header.first + ": " + header.second + "\r\n";
    // A negative count leaves the length out, and the client then takes the close as the end of
    // the body.
    if (bodyBytes >= 0)
        head += "Content-Length: " + QByteArray::number(bodyBytes) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

void HttpFakeServer::write(QTcpSocket *socket, const HttpFakeReply &reply)
{
    // With a 10-byte body, announcedBytes of 50 promises 50 and closes after 10; the default of -1
    // announces 10.
    const qint64 announced = qMax(reply.announcedBytes, qint64(reply.body.size()));
    socket->write(head(reply, announced) + reply.body);
    // Closes only after the waiting bytes have been sent, unlike abort.
    socket->disconnectFromHost();
}

// Writes the filler a piece at a time, only while little waits to be sent:
// a client that stops reading stops the stream.
void HttpFakeServer::stream(QTcpSocket *socket, const HttpFakeReply &reply)
{
    static constexpr qint64 pieceBytes = 64 * 1024;
    static const QByteArray piece(pieceBytes, ' ');
    socket->write(head(reply, reply.announceLength ? reply.streamBytes : -1));
    // Shared because connect keeps its own copy of feed, and both copies must count down the same
    // number.
    auto left = std::make_shared<qint64>(reply.streamBytes);
    auto feed = [this, socket, left] {
        // Pieces are added while less than 262144 bytes wait, and each bytesWritten signal calls
        // for more. A stream of 150000 bytes goes out as 65536, 65536 and 18928.
        while (*left > 0 && socket->bytesToWrite() < 4 * pieceBytes
               && socket->state() == QAbstractSocket::ConnectedState) {
            const qint64 size = qMin(*left, pieceBytes);
            socket->write(piece.constData(), size);
            *left -= size;
            m_streamedBytes += size;
        }
        // The count moves on to -1 so that bytesWritten signals arriving after the last piece do
        // not ask for the close again. A stream of 0 bytes closes right after its head.
        if (*left == 0) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, feed);
    feed();
}
