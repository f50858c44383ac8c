/*
 * Plays the server end of a WebSocket conversation for tests. An incoming frame is parsed, stored,
 * announced through frameReceived, checked, and then answered, cut off or left alone according to
 * tables the test fills in. A deviation does not stop the exchange: it is appended to a list of
 * problems that the test reads afterwards. The lookup and wait methods all search the stored
 * frames, so clearing those also changes what they can find. Answers, drops and expected link
 * values must be set before the client sends the request they concern.
 */
#include "FakeGateway.h"

#include "Wait.h"

#include "HttpFakeSignatureCheck.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QWebSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// The URL-safe, unpadded form that PKCE uses: the 32 bytes of a SHA-256 come out as 43 characters,
// where padding would make it 44.
constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString s256(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64(base64Url));
}

QString randomText()
{
    QByteArray bytes;
    // Eight draws of 4 bytes give 32 random bytes, hence a text of 43 characters, the shortest
    // verifier PKCE accepts.
    for (int i = 0; i < 8; ++i) {
        const quint32 value = QRandomGenerator::global()->generate();
        bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    return QString::fromLatin1(bytes.toBase64(base64Url));
}

bool isText(const QJsonObject &object, const char *key)
{
    // An absent key reads as undefined, so it fails isString() just as a number would; the second
    // test also rejects an empty string.
    return object.value(QLatin1String(key)).isString()
           && !object.value(QLatin1String(key)).toString().isEmpty();
}

} // namespace

FakeGateway::FakeGateway(QObject *parent)
    : QObject(parent), m_server(QStringLiteral("fake-gateway"), QWebSocketServer::NonSecureMode)
{
    answerByDefault();
}

FakeGateway::FakeGateway(const QSslConfiguration &tls, QObject *parent)
    : QObject(parent), m_server(QStringLiteral("fake-gateway"), QWebSocketServer::SecureMode)
{
    // Qt ignores this configuration on a non-secure server, so it belongs with the SecureMode
    // chosen above.
    m_server.setSslConfiguration(tls);
    answerByDefault();
}

void FakeGateway::answerByDefault()
{
    // A request name outside this table reads back as 0 in handleFrame() and stays unanswered
    // until setAnswer() adds it.
    for (const char *request : {"/identification", "/authorize", "/reconnect", "/disconnect"})
        m_answers.insert(QString::fromLatin1(request), 910);
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakeGateway::onNewConnection);
}

FakeGateway::~FakeGateway()
{
    // Done while the members still exist: abort() can emit disconnected, and the slot for it
    // appends to m_closeCodes.
    if (m_client)
        m_client->abort();
    m_server.close();
    // The server's sockets go after this object's members: nothing of theirs
    // may reach this object then.
    for (QWebSocket *socket : findChildren<QWebSocket *>())
        socket->disconnect(this);
}

bool FakeGateway::listen(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

bool FakeGateway::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server.listen(address, port))
        return false;
    // Sent frames leave at once, as a real gateway's do: accepted sockets take
    // the listener's TCP_NODELAY, so no frame waits for the client's delayed ACK.
    const int noDelay = 1;
    // The result is not checked, because a refusal costs latency and does not stop the server from
    // accepting clients.
    setsockopt(int(m_server.socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &noDelay,
               sizeof noDelay);
    return true;
}

QUrl FakeGateway::url() const
{
    const bool secure = m_server.secureMode() == QWebSocketServer::SecureMode;
    return QUrl(QStringLiteral("%1://%2:%3")
                    .arg(secure ? QStringLiteral("wss") : QStringLiteral("ws"),
                         m_server.serverAddress().toString())
                    .arg(m_server.serverPort()));
}

FakeGateway::Pkce FakeGateway::makePkce()
{
    Pkce pkce;
    pkce.verifier = randomText();
    // The hash covers the 43 characters of the verifier text, not the 32 random bytes behind them.
    pkce.challenge = s256(pkce.verifier);
    return pkce;
}

void FakeGateway::expectLink(const QString &codeChallenge, const QString &state)
{
    // An empty challenge switches off the token check in checkIdentification(), whereas
    // checkAuthorize() compares the state even when it is empty.
    m_expectedChallenge = codeChallenge;
    m_expectedState = state;
}

void FakeGateway::setAnswer(const QString &request, int code, const QString &restriction)
{
    // Both tables are written together, so a later call without a restriction clears the one set
    // before.
    m_answers.insert(request, code);
    m_restrictions.insert(request, restriction);
}

void FakeGateway::setDropOn(const QString &request, bool drop)
{
    if (drop)
        m_dropOn.insert(request);
    else
        m_dropOn.remove(request);
}

bool FakeGateway::isConnected() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

void FakeGateway::onNewConnection()
{
    QWebSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    // Earlier connections stay open; requests go to the newest one.
    m_client = socket;
    ++m_connectionCount;
    // Taking the socket over from the server is what lets the destructor find it among this
    // object's children.
    socket->setParent(this);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &FakeGateway::onBinary);
    connect(socket, &QWebSocket::textMessageReceived, this, &FakeGateway::onText);
    // The close code is read in this slot, while the socket still exists; the deleteLater()
    // connected below destroys it afterwards.
    connect(socket, &QWebSocket::disconnected, this,
            [this, socket] { m_closeCodes.append(int(socket->closeCode())); });
    // Once the newest socket is deleted, the QPointer m_client turns null, which is why the
    // sending methods test it first.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
}

void FakeGateway::onBinary(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error, an array and a bare value all end here. Such a frame is not stored, so no
    // wait method sees it.
    if (!document.isObject()) {
        problem(QStringLiteral("frame is not a JSON object"));
        return;
    }
    handleFrame(document.object());
}

void FakeGateway::onText(const QString &text)
{
    ++m_textFrames;
    problem(QStringLiteral("text frame from the client"));
    // The text is still handled like a binary frame, so the conversation goes on after the problem
    // is noted.
    onBinary(text.toUtf8());
}

void FakeGateway::handleFrame(const QJsonObject &frame)
{
    // Storing comes before the signal so that a slot reading lastFrame() sees this frame. The
    // answer is looked up later, so a directly connected slot can still change it with
    // setAnswer().
    m_frames.append(frame);
    emit frameReceived(frame);
    const QString request = frame.value(QLatin1String("request")).toString();
    // A frame without a request name is taken as the client's reply to sendRequest(); it stays in
    // the list for waitForReply() to find.
    if (request.isEmpty())
        return;
    if (!isText(frame, "request_id"))
        problem(request + QStringLiteral(" without request_id"));
    if (request == QLatin1String("/identification"))
        checkIdentification(frame);
    else if (request == QLatin1String("/authorize"))
        checkAuthorize(frame);
    // A drop takes precedence over the scripted answer, and the checks have already run by then.
    if (m_dropOn.contains(request)) {
        drop();
        return;
    }
    const int code = m_answers.value(request, 0);
    if (code != 0)
        sendReply(frame.value(QLatin1String("request_id")).toString(), code,
                  m_restrictions.value(request));
}

void FakeGateway::checkIdentification(const QJsonObject &frame)
{
    if (!isText(frame, "machine_id"))
        problem(QStringLiteral("identification without machine_id"));
    // toObject() turns a missing or mistyped payload into an empty object, so the checks below
    // report it field by field.
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    // The token is a hash of the challenge, itself a hash of the verifier: for a makePkce() pair
    // it equals s256(s256(verifier)).
    if (!m_expectedChallenge.isEmpty()
        && payload.value(QLatin1String("identification_token")).toString()
               != s256(m_expectedChallenge))
        problem(QStringLiteral("identification_token is not S256 of the challenge"));
    const QJsonObject app = payload.value(QLatin1String("app")).toObject();
    if (app.value(QLatin1String("name")).toString() != QLatin1String("valmorinde-signer"))
        problem(QStringLiteral("identification app name"));
    if (app.value(QLatin1String("version")).toString() != QLatin1String("1.9.16"))
        problem(QStringLiteral("identification app version"));
    const QJsonObject so = app.value(QLatin1String("so")).toObject();
    // The version must be a string but may be empty, unlike the name and arch.
    if (!isText(so, "name") || !so.value(QLatin1String("version")).isString()
        || !isText(so, "arch"))
        problem(QStringLiteral("identification so fields"));
}

void FakeGateway::checkAuthorize(const QJsonObject &frame)
{
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    // Kept even if the checks below fail, so sessionCode() shows what was received; a later
    // /authorize overwrites it.
    m_sessionCode = payload.value(QLatin1String("code")).toString();
    if (m_sessionCode.size() != 43)
        problem(QStringLiteral("authorize code is not 43 characters"));
    if (payload.value(QLatin1String("state")).toString() != m_expectedState)
        problem(QStringLiteral("authorize state differs from the link"));
}

QList<QJsonObject> FakeGateway::requestsNamed(const QString &name) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &frame : m_frames) {
        if (frame.value(QLatin1String("request")).toString() == name)
            found.append(frame);
    }
    return found;
}

QList<QJsonObject> FakeGateway::framesWithoutRequest() const
{
    QList<QJsonObject> found;
    for (const QJsonObject &frame : m_frames) {
        // Tests for the key, not its value: a frame with an empty request is left out here,
        // although handleFrame() does not treat it as a request.
        if (!frame.contains(QLatin1String("request")))
            found.append(frame);
    }
    return found;
}

QString FakeGateway::sendRequest(const QString &name, const QJsonObject &payload,
                                 const QJsonObject &topLevel)
{
    const QString id = randomText();
    // The fixed keys are inserted after topLevel, so they replace same-named ones in it. A
    // malformed message has to go through sendRaw().
    QJsonObject message = topLevel;
    message.insert("request", name);
    message.insert("request_id", id);
    message.insert("payload", payload);
    sendRaw(QJsonDocument(message).toJson(QJsonDocument::Compact));
    return id;
}

void FakeGateway::sendRaw(const QByteArray &text)
{
    // With no client the text is discarded silently; sendRequest() still returns an id, and
    // waiting for that id runs into the time-out.
    if (!m_client)
        return;
    // Set again before each message, since m_client may be a new socket after a reconnect.
    if (m_outgoingFrameBytes > 0)
        m_client->setOutgoingFrameSize(m_outgoingFrameBytes);
    m_client->sendTextMessage(QString::fromUtf8(text));
}

void FakeGateway::sendReply(const QString &requestId, int code, const QString &restriction)
{
    // The reply has no request key, the same mark by which waitForReply() tells a reply from a
    // request.
    QJsonObject reply{
        {"request_id", requestId},
        {"status", QJsonObject{{"code", code}, {"name", QString()}, {"detail", QString()}}},
        {"payload", QJsonObject()}};
    if (!restriction.isEmpty())
        reply.insert("restriction", restriction);
    sendRaw(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void FakeGateway::drop()
{
    if (m_client)
        m_client->abort();
}

QJsonObject FakeGateway::waitForReply(const QString &requestId, int timeoutMs)
{
    // Client requests carry a request_id too, so frames with a request key are skipped. The search
    // covers the whole list: a reply stored before the call is found at once.
    const auto find = [&]() -> QJsonObject {
        for (const QJsonObject &frame : m_frames) {
            if (!frame.contains(QLatin1String("request"))
                && frame.value(QLatin1String("request_id")).toString() == requestId)
                return frame;
        }
        return {};
    };
    waitUntil([&] { return !find().isEmpty(); }, timeoutMs);
    return find();
}

bool FakeGateway::waitForRequest(const QString &name, int count, int timeoutMs)
{
    // The count is a total over the stored frames, including those received before the call, not a
    // number of new ones.
    return waitUntil([&] { return requestsNamed(name).size() >= count; }, timeoutMs);
}

QJsonObject FakeGateway::waitForFrame(int timeoutMs)
{
    // The current size is the index of the next frame: with 3 frames stored, the wait ends when
    // index 3 exists. Unlike waitForReply(), earlier frames do not count.
    const qsizetype before = m_frames.size();
    waitUntil([&] { return m_frames.size() > before; }, timeoutMs);
    return m_frames.size() > before ? m_frames.at(before) : QJsonObject();
}

bool FakeGateway::verifySignatures(const QJsonObject &reply, const QHash<QString, QString> &hashes,
                                   const QByteArray &certificatePem)
{
    HttpFakeSignatureCheck check;
    if (!check.load(certificatePem)) {
        problem(QStringLiteral("certificate cannot be read"));
        return false;
    }
    const QJsonArray signatures = reply.value(QLatin1String("payload"))
                                      .toObject()
                                      .value(QLatin1String("signatures"))
                                      .toArray();
    if (signatures.size() != hashes.size()) {
        problem(QStringLiteral("signature count differs"));
        return false;
    }
    for (const QJsonValue &value : signatures) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QLatin1String("id")).toString();
        const QByteArray digest = QByteArray::fromBase64(hashes.value(id).toLatin1());
        const QByteArray raw = QByteArray::fromBase64(
            entry.value(QLatin1String("raw_signature")).toString().toLatin1());
        // An unknown id has produced an empty digest above; testing contains() first keeps that
        // digest from reaching verify().
        if (!hashes.contains(id) || !check.verify(digest, raw)) {
            problem(QStringLiteral("signature of %1 does not verify").arg(id));
            return false;
        }
    }
    return true;
}
