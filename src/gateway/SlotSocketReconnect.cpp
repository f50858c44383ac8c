/*
 * Keeps the gateway connection alive with pings and, when an established connection drops, retries
 * it with growing delays. The error and disconnect handlers both end in connectionLost, where
 * m_connectionUp makes one loss count once even if both report it. tryReconnect then starts the
 * timer, reconnectRequest presents the token or code on the new connection, and reconnectDone
 * resets the count and resumes the step that was interrupted.
 */
#include "gateway/SlotSocket.h"

#include "dialogs/UtilsFactory.h"
#include "gateway/GatewayEnvironment.h"

#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

void SlotSocket::ping()
{
    if (m_closed || !m_socket)
        return;
    // With the grant spent, this tick ends the session in place of a ping.
    if (!grantSpent()) {
        qDebug().noquote() << "sent ping on " + logName();
        m_socket->ping(QByteArray());
        return;
    }
    qDebug().noquote() << "closing connection because of scope";
    disconnectDone();
}

void SlotSocket::checkAndDisconnectExpiredConnection()
{
    if (checkSessionValidity())
        return;
    disconnectRequest(QStringLiteral("expired_connection"));
    m_expiryTimer->stop();
    m_pingTimer->stop();
}

void SlotSocket::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    QString state;
    QDebug(&state).noquote() << socketState;
    qDebug().noquote() << "Socket with code " + logName() + " " + state;
    if (socketState == QAbstractSocket::ConnectedState) {
        m_pingTimer->start(m_environment->timings.pingMs);
    } else if (socketState == QAbstractSocket::UnconnectedState) {
        qInfo().noquote() << "Socket with code " + logName() + " disconnected!";
        m_pingTimer->stop();
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}

void SlotSocket::onSocketError(QAbstractSocket::SocketError error)
{
    QString text;
    QDebug(&text).noquote() << error;
    qInfo().noquote() << "Socket with code " + logName() + " - Error: " + text;
    // Other errors are only logged here; if the socket also disconnects, onDisconnected picks up
    // the loss.
    if (error == QAbstractSocket::RemoteHostClosedError && !m_closed) {
        qDebug().noquote() << "Connection with socket with code " + logName() + " lost!";
        connectionLost();
    }
}

void SlotSocket::onDisconnected()
{
    qInfo().noquote() << "Socket with code " + logName() + " disconnected!";
    if (!m_closed) {
        qInfo().noquote() << "Connection with socket with code " + logName() + " lost!";
        connectionLost();
    }
}

// Only the loss of an established connection takes a step, once per loss.
void SlotSocket::connectionLost()
{
    if (!m_connectionUp)
        return;
    m_connectionUp = false;
    tryReconnect();
}

bool SlotSocket::isReconnecting() const
{
    return m_reconnectTimer && m_reconnectTimer->isActive();
}

void SlotSocket::tryReconnect()
{
    const int attempt = ++m_reconnectAttempts;
    // The delay doubles with each attempt: with a base of 1000 ms, attempt 1 waits 2000 ms and
    // attempt 5 waits 32000 ms. The cap of 20 keeps the shift within an int however high the count
    // goes.
    const int interval = (1 << qMin(attempt, 20)) * m_environment->timings.reconnectBaseMs;
    m_reconnectTimer->start(interval);
    emit reconnectScheduled(attempt, interval);
    Utils *utils = UtilsFactory::getUtils();
    // After five attempts the timer started above is stopped again, so it brings no further try.
    if (attempt > 5) {
        m_reconnectTimer->stop();
        qInfo().noquote() << "Socket with code " + logName() + " canceled";
        utils->closeLoadingDialog();
        if (m_environment->applicationActive())
            showWarning(
                QStringLiteral("Comunicação com o servidor interrompida, conexão cancelada"), true);
        return;
    }
    qInfo().noquote() << "Socket with code " + logName() + " trying to reconnect "
                             + QString::number(attempt) + "/5";
    if (attempt == 1 && m_environment->applicationActive()) {
        utils->showLoadingDialog(
            QStringLiteral("Conexão"),
            QStringLiteral("Problemas na comunicação com o servidor, tentando reconectar ao "
                           "servidor: ")
                + m_address.server.toString());
    }
}

void SlotSocket::reconnectSocket()
{
    qInfo().noquote() << "Socket with code " + logName() + " trying to reconnect...";
    // A socket that is still connecting or closing is left alone; open is meant for an unconnected
    // one.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_socket->open(m_gateway);
}

void SlotSocket::reconnectRequest()
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    if (m_environment->applicationActive())
        showWarning(QStringLiteral("Comunicação com o servidor restabelecida"), false);
    // Until oauthToken has issued an access token, the authorization code stands in for it.
    const QString token = m_accessToken.isEmpty() ? m_dao.code : m_accessToken;
    m_reconnectId = generateRandomString();
    send(QJsonObject{{"request", "/reconnect"},
                     {"request_id", m_reconnectId},
                     {"payload", QJsonObject{{"reconnect_token", token}}}});
}

void SlotSocket::reconnectDone()
{
    // The count is reset when the gateway accepts the reconnect, not when the socket opens, so a
    // connection that drops in between uses up another attempt.
    m_reconnectAttempts = 0;
    // Without a choice object the session starts again at identification. With one but no token,
    // the authorization is repeated if it had been sent; with a token there is nothing to repeat.
    if (!m_choice) {
        qDebug().noquote() << "reconnect before authorize";
        identificationRequest();
    } else if (m_accessToken.isEmpty() && m_authorizeSent) {
        qDebug().noquote() << "reconnect before token";
        authorizeRequest();
    }
    m_reconnectTimer->stop();
}
