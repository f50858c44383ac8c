/*
 * Opens, announces and ends a gateway session. requestUrl checks the link's server before
 * socketConnect dials it; once connected, the session identifies itself or asks to reconnect, and
 * authorizeRequest records it before asking for authorisation. Requests carry a fresh random id,
 * kept in a member. Both ways of ending set m_closed, stop the timers and forget the stored
 * session before emitting disconnected.
 */
#include "gateway/SlotSocket.h"

#include "Config.h"
#include "dao/valmorinde/ConnectionTransaction.h"
#include "dialogs/UtilsFactory.h"
#include "gateway/GatewayCertificateChoice.h"
#include "gateway/GatewayCrypto.h"
#include "gateway/GatewayEnvironment.h"
#include "gateway/GatewaySessionRow.h"
#include "gateway/GatewaySigningJob.h"
#include "webclient/LogRedaction.h"

#include "signer_build_settings.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSysInfo>
#include <QTimer>
#include <QWebSocket>

namespace {
const QString connectionTitle = QStringLiteral("Conexão");
}

SlotSocket::SlotSocket(QObject *parent)
    : QObject(parent), m_environment(GatewayEnvironment::standard())
{
}

SlotSocket::~SlotSocket()
{
    // A request may be half signed. Its key belongs to the choice, which the QPointer shows as
    // null if it was destroyed first.
    if (m_signing && m_signing->choice)
        m_signing->choice->releaseKey();
    if (!m_socket)
        return;
    // Silenced before closing, so the socket's signals do not reach an object under destruction.
    m_socket->disconnect(this);
    m_socket->flush();
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void SlotSocket::setEnvironment(GatewayEnvironment *environment)
{
    // Null falls back to the standard environment because the other methods use m_environment
    // unchecked.
    m_environment = environment ? environment : GatewayEnvironment::standard();
}

QDateTime SlotSocket::now() const
{
    return m_environment->now();
}

bool SlotSocket::checkSessionValidity() const
{
    // A session whose end was not set counts as expired, and so does one exactly at its end.
    return m_end.isValid() && now() < m_end;
}

QString SlotSocket::logName() const
{
    return QLatin1Char('#') + GatewayCrypto::s256(m_dao.code.toUtf8()).left(8);
}

QString SlotSocket::generateRandomString()
{
    return GatewayCrypto::randomString();
}

QString SlotSocket::cryptographicHash(const QByteArray &text)
{
    return GatewayCrypto::s256(text);
}

QString SlotSocket::codeGenerate()
{
    return cryptographicHash(generateRandomString().toLatin1());
}

bool SlotSocket::requestUrl(const QString &link, const QString &code)
{
    qInfo().noquote() << "Inciando requestUrl";
    // A link without this scheme is turned down silently; a refused server also shows a warning.
    if (!link.contains(QLatin1String("ozm://")))
        return false;
    // A given code is kept; an empty one is replaced by the hash of a random string.
    AuthorizeDao dao(link, code.isEmpty() ? codeGenerate() : code);
    const GatewayAddress address = gatewayAddress(
        dao.ozm_url, GatewayTrust::fromSettings(m_environment->allowsPlainTransport()));
    if (!address.accepted()) {
        // The redacted form serves both the log and the dialog.
        const QString shown = LogRedaction::remote(dao.ozm_url);
        qInfo().noquote() << "Servidor recusado (" + address.refusal + "): " + shown;
        showWarning(QStringLiteral("O servidor \"%1\" não é um servidor confiável. "
                                   "A conexão foi recusada.")
                        .arg(shown),
                    true);
        return false;
    }
    // Members change after the checks, so a refused link leaves the object as it was.
    m_link = link;
    m_dao = dao;
    m_address = address;
    m_gateway = m_environment->resolve(address.gateway);
    socketConnect();
    return true;
}

QString SlotSocket::getWsHost() const
{
    return m_gateway.toString();
}

void SlotSocket::socketConnect()
{
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    // Overrides any application-wide proxy, so the gateway is dialled directly.
    m_socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Both limits are needed: a message may be split over many frames, each below the frame limit.
    m_socket->setMaxAllowedIncomingFrameSize(maximumMessageBytes);
    m_socket->setMaxAllowedIncomingMessageSize(maximumMessageBytes);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &SlotSocket::onTextMessageReceived);
    connect(m_socket, &QWebSocket::stateChanged, this, &SlotSocket::onSocketStateChanged);
    connect(m_socket, &QWebSocket::sslErrors, this, &SlotSocket::onSslErrors);
    connect(m_socket, &QWebSocket::connected, this, &SlotSocket::onSocketConnected);
    // In QWebSocket error names both a getter and a signal; the overload picks the signal.
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &SlotSocket::onSocketError);
    connect(m_socket, &QWebSocket::disconnected, this, &SlotSocket::onDisconnected);
    connect(m_socket, &QWebSocket::pong, this,
            [this](quint64 elapsed, const QByteArray &) { onPong(elapsed); });
    // Returns before the connection stands; the outcome arrives through the signals connected
    // above, which is why they come first.
    m_socket->open(m_gateway);

    const auto &timings = m_environment->timings;
    // Pings and expiry checks run from the moment of dialling, so a session that does not connect
    // is checked for expiry too.
    m_pingTimer = new QTimer(this);
    connect(m_pingTimer, &QTimer::timeout, this, &SlotSocket::ping);
    m_pingTimer->start(timings.pingMs);
    m_expiryTimer = new QTimer(this);
    connect(m_expiryTimer, &QTimer::timeout, this,
            &SlotSocket::checkAndDisconnectExpiredConnection);
    m_expiryTimer->start(timings.expiryCheckMs);
    // Created but not started, since there is nothing to reconnect yet.
    m_reconnectTimer = new QTimer(this);
    connect(m_reconnectTimer, &QTimer::timeout, this, &SlotSocket::reconnectSocket);
}

void SlotSocket::send(const QJsonObject &object)
{
    // Before socketConnect there is no socket, and the message is dropped.
    if (!m_socket)
        return;
    const QByteArray frame = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Goes out as a binary frame of UTF-8 JSON, although incoming messages are read from text
    // frames.
    const qint64 sent = m_socket->sendBinaryMessage(frame);
    qDebug().noquote() << "proxy: " + QString::number(m_socket->proxy().type());
    qDebug().noquote() << "sent: " + QString::number(sent);
    // Runs in addition to the timer, so ping is also entered from inside the requests that call
    // send.
    ping();
}

void SlotSocket::onSocketConnected()
{
    m_connectionUp = true;
    qInfo().noquote() << "Socket with code " + logName() + " connected!";
    // The attempt count tells a restored connection from a first one: 2 logs "2/5" and sends the
    // reconnect request, 0 sends the identification.
    if (m_reconnectAttempts > 0) {
        qInfo().noquote() << "Socket with code " + logName() + " reconnect on attempt "
                                 + QString::number(m_reconnectAttempts) + "/5";
        reconnectRequest();
    } else {
        qInfo().noquote() << "Socket with code " + logName() + " identification";
        identificationRequest();
    }
    emit connected(this);
}

void SlotSocket::identificationRequest()
{
    m_identificationId = generateRandomString();
    const QJsonObject so{{"name", QSysInfo::productType()},
                         {"version", QSysInfo::productVersion()},
                         {"arch", QSysInfo::currentCpuArchitecture()}};
    const QJsonObject app{
        {"name", "valmorinde-signer"}, {"version", QStringLiteral(SIGNER_VERSION)}, {"so", so}};
    // The token is the hash of the code challenge, not the challenge itself.
    const QJsonObject payload{
        {"identification_token", cryptographicHash(m_dao.code_challenge.toUtf8())}, {"app", app}};
    send(QJsonObject{{"request", "/identification"},
                     {"request_id", m_identificationId},
                     {"machine_id", Config::getInstance()->getMachineId()},
                     {"payload", payload}});
}

void SlotSocket::authorizeRequest()
{
    m_authorizeId = generateRandomString();
    m_authorizeSent = true;
    const QJsonObject request{
        {"request", "/authorize"},
        {"request_id", m_authorizeId},
        {"payload", QJsonObject{{"code", m_dao.code}, {"state", m_dao.state}}}};
    // Written before the request leaves, so the session is on record when the reply comes. m_end
    // must be set by then, as it is stored with it.
    ConnectionTransaction::insertConnection(ConnectionDAO(m_end, m_dao.code, QString()));
    GatewaySessionRow::save(m_dao.code, m_link);
    send(request);
}

void SlotSocket::disconnectRequest(const QString &reason)
{
    // A filled id means the request was already made, so it goes out once per object. The id is
    // set before send because send calls ping, which could lead back here.
    if (!m_disconnectId.isEmpty())
        return;
    m_disconnectId = generateRandomString();
    send(QJsonObject{{"request", "/disconnect"},
                     {"request_id", m_disconnectId},
                     {"redirect_uri", m_dao.redirect_uri},
                     {"state", m_dao.state},
                     {"code", m_dao.code},
                     {"error", reason}});
}

void SlotSocket::disconnectDone()
{
    qInfo().noquote() << "Close socket";
    if (m_closed) {
        qInfo().noquote() << "Já desconectado";
        return;
    }
    // Set before anything is sent or closed, so a nested call finds the session closed and
    // returns.
    m_closed = true;
    disconnectRequest(QStringLiteral("user_denied"));
    stopTimers();
    if (m_socket) {
        // Pushes the /disconnect message towards the network before the closing handshake starts.
        m_socket->flush();
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
    // Done before the signal, so a listener no longer finds the session stored.
    forgetSession();
    emit disconnected(m_dao.code);
    qInfo().noquote() << "Socket Closed";
}

void SlotSocket::disconnectedFromGateway()
{
    qInfo().noquote() << "Disconnect request received";
    // The other side ended the session, so no /disconnect is sent back and the socket is not
    // closed here.
    m_closed = true;
    stopTimers();
    forgetSession();
    emit disconnected(m_dao.code);
}

void SlotSocket::forgetSession()
{
    ConnectionTransaction::invalidateConnection(m_dao.code);
    GatewaySessionRow::remove(m_dao.code);
}

void SlotSocket::stopTimers()
{
    for (QTimer *timer : {m_pingTimer, m_expiryTimer, m_reconnectTimer}) {
        // The timers are null until socketConnect has run.
        if (timer)
            timer->stop();
    }
}

void SlotSocket::showWarning(const QString &message, bool error, const char *acceptSlot,
                             const char *rejectSlot)
{
    // Without a slot the dialog just informs, so it gets no receiver.
    QObject *receiver = acceptSlot || rejectSlot ? this : nullptr;
    UtilsFactory::getUtils()->showWarningDialog(message, error, connectionTitle, receiver,
                                                acceptSlot, rejectSlot, true, QStringLiteral("Ok"),
                                                QStringLiteral("Cancelar"));
}

void SlotSocket::onSslErrors(const QList<QSslError> &errors)
{
    // The errors are logged and not ignored, so Qt breaks off the handshake.
    for (const QSslError &error : errors)
        qDebug().noquote() << "SSL ERROR: " + error.errorString();
}

void SlotSocket::onPong(qulonglong elapsedTime)
{
    qDebug().noquote() << "received pong from " + logName()
                              + ", elapsed time: " + QString::number(elapsedTime) + " ms";
}
