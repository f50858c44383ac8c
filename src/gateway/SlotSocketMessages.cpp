/*
 * Takes the gateway's text messages in order, holds them back while a signature is under way, and
 * routes each valid one as a request to answer or as a reply to one of the session's own requests.
 * handleMessage parses the text and checks the session before dispatchRequest or handleReply sees
 * it. A handler passes its reply object along until sendStatus adds the status and sends it. Code
 * that ends a signing has to call processWaitingMessages, or the queue would stay unread until the
 * next signing ends.
 */
#include "gateway/SlotSocket.h"

#include "dialogs/UtilsFactory.h"
#include "gateway/GatewayMessage.h"
#include "webclient/LogRedaction.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString textOf(const QJsonObject &object, const char *key)
{
    // A missing key and a value of another type both come out as an empty string, so callers need
    // only one test for absence.
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

QJsonObject SlotSocket::createStatusPayload(StatusEnum status, const QString &detail)
{
    const QJsonObject payload{
        {"code", int(status)}, {"name", GatewayStatus::statusName(status)}, {"detail", detail}};
    qDebug().noquote() << "Status payload created: "
                              + LogRedaction::remote(QString::fromUtf8(
                                  QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    return payload;
}

void SlotSocket::sendStatus(QJsonObject reply, StatusEnum status, const QString &detail)
{
    // The reply was taken by value, so the status goes into this copy and the caller's object
    // stays unchanged.
    reply.insert("status", createStatusPayload(status, detail));
    send(reply);
}

// A handler runs to its end before the next message is read: while a request
// is being signed, messages wait in order.
void SlotSocket::onTextMessageReceived(const QString &message)
{
    // The queue is tested as well as the running job, so a message that arrives while older ones
    // still wait cannot overtake them.
    if (!m_signing && m_waitingMessages.isEmpty()) {
        handleMessage(message);
        return;
    }
    if (m_waitingMessages.size() >= maximumWaitingMessages) {
        qDebug().noquote() << "Mensagem do gateway descartada: fila de espera cheia";
        return;
    }
    m_waitingMessages.append(message);
}

void SlotSocket::processWaitingMessages()
{
    // The job is tested again before each message, because the one just handled may have started a
    // signature that outlasts the call. The rest then stays queued until finishSigning comes back
    // here.
    while (!m_signing && !m_waitingMessages.isEmpty())
        handleMessage(m_waitingMessages.takeFirst());
}

void SlotSocket::handleMessage(const QString &message)
{
    // The socket refuses larger messages itself; this guards direct callers.
    const GatewayMessage parsed = GatewayMessage::parse(message, maximumMessageBytes);
    if (parsed.tooLarge) {
        qDebug().noquote() << "Mensagem do gateway acima do limite ignorada: "
                                  + QString::number(message.size());
        return;
    }
    const QJsonObject &object = parsed.object;
    const QString &request = parsed.request;
    const QString &requestId = parsed.requestId;
    // The flag is set but not cleared here, so one message asking for it also affects a choice
    // that startChoice begins later.
    if (parsed.a3Only)
        m_a3Only = true;
    if (!parsed.hasRequestId) {
        qDebug().noquote() << "Invalid json format";
        sendStatus(QJsonObject(), GatewayStatus::GATEWAY_MESSAGE_INVALID_JSON,
                   QStringLiteral("Invalid json format"));
        return;
    }
    const bool isRequest = parsed.isRequest;
    if (checkSessionValidity()) {
        if (isRequest)
            dispatchRequest(object, request, requestId);
        else
            handleReply(object, requestId);
        return;
    }
    // Past the end of the session, a reply from the gateway disconnects at once, while a request
    // is answered with the time the session ended.
    if (!isRequest) {
        disconnectDone();
        return;
    }
    const QString end = m_end.toString(Qt::TextDate);
    qInfo().noquote() << "Websoket will be closed. Session expired at: " + end;
    sendStatus(QJsonObject(), GatewayStatus::SIGNER_MESSAGE_EXPIRED,
               QStringLiteral("Session expired at: ") + end);
}

void SlotSocket::handleReply(const QJsonObject &message, const QString &requestId)
{
    // A status that is missing or not an object becomes an empty object, and a code that is not a
    // number becomes 0, so malformed replies still reach the switch.
    const QJsonObject status = message.value(QLatin1String("status")).toObject();
    const int code = status.value(QLatin1String("code")).toInt(0);
    const QString statusText = LogRedaction::remote(
        QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact)));
    qDebug().noquote() << "Connection status "
                              + LogRedaction::remote(
                                  status.value(QLatin1String("name")).toString());
    switch (code) {
    case GatewayStatus::UPGRADE_REQUIRED:
        showWarning(
            QStringLiteral("Não é possível executar a ação porque a versão deste aplicativo "
                           "está muito antiga. Por favor, atualize para a mais atual e "
                           "repita o procedimento."),
            true);
        disconnectDone();
        break;
    case GatewayStatus::GATEWAY_MESSAGE_CODE_CHALLENGE_ALREADY_USED:
        showWarning(QStringLiteral("Campo code_challenge do request de authorize deve ser único"),
                    true);
        qDebug().noquote() << "message not accepted: " + statusText;
        disconnectRequest(QStringLiteral("user_denied"));
        break;
    case GatewayStatus::GATEWAY_MESSAGE_ACCEPTED:
        handleAccepted(requestId);
        break;
    default:
        qDebug().noquote() << "message not accepted: " + statusText;
        disconnectRequest(QStringLiteral("user_denied"));
        break;
    }
}

// Each id of the client's own requests is accepted once.
void SlotSocket::handleAccepted(const QString &requestId)
{
    // The test for an empty id matters in each branch: an id that was cleared or not yet set is
    // empty too, and a reply without an id would otherwise match it.
    if (!requestId.isEmpty() && requestId == m_identificationId) {
        qDebug().noquote() << "IDENTIFICATION";
        // The id is spent before the next step starts, so a repeat of the same reply ends in the
        // not found branch and cannot start a second choice.
        m_identificationId.clear();
        authorizeDone();
    } else if (!requestId.isEmpty() && requestId == m_authorizeId) {
        qDebug().noquote() << "AUTHORIZE";
        m_authorizeId.clear();
    } else if (!requestId.isEmpty() && requestId == m_reconnectId) {
        qDebug().noquote() << "RECONNECT";
        m_reconnectId.clear();
        reconnectDone();
    } else if (!requestId.isEmpty() && requestId == m_disconnectId) {
        qDebug().noquote() << "DISCONNECT";
        disconnectDone();
    } else {
        const QString detail = QStringLiteral("RequestId ") + LogRedaction::remote(requestId)
                               + QStringLiteral(" not found");
        qDebug().noquote() << detail;
        sendStatus(QJsonObject(), GatewayStatus::GATEWAY_MESSAGE_INVALID_JSON, detail);
    }
}

void SlotSocket::dispatchRequest(const QJsonObject &message, const QString &name,
                                 const QString &requestId)
{
    QJsonObject reply;
    if (!requestId.isEmpty())
        reply.insert("request_id", requestId);
    // Once the grant is spent, a disconnect is the one request still served.
    if (grantSpent() && name != QLatin1String("/disconnect")) {
        sendStatus(reply, GatewayStatus::GATEWAY_MESSAGE_REJECTED,
                   QStringLiteral("The authorization already served its request"));
        return;
    }
    const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
    const bool needsToken =
        name == QLatin1String("/signature") || name == QLatin1String("/certificate-discovery");
    // The stored token is tested for being empty first. Before oauthToken has issued one, a
    // request without access_token would compare equal to it and get through.
    if (needsToken
        && (m_accessToken.isEmpty() || textOf(message, "access_token") != m_accessToken)) {
        sendStatus(reply, GatewayStatus::GATEWAY_MESSAGE_REJECTED);
        return;
    }
    if (name == QLatin1String("/token"))
        oauthToken(payload, reply);
    else if (name == QLatin1String("/signature"))
        signature(payload, reply);
    else if (name == QLatin1String("/certificate-discovery"))
        certificateDiscovery(payload, reply);
    else if (name == QLatin1String("/disconnect"))
        incomingDisconnect(reply);
    else {
        qDebug().noquote() << "Request doesnt exists";
        sendStatus(QJsonObject(), GatewayStatus::GATEWAY_MESSAGE_INVALID_JSON,
                   QStringLiteral("Request doesnt exists"));
    }
}

void SlotSocket::incomingDisconnect(QJsonObject reply)
{
    // The acceptance is sent before the session is taken down, while the connection can still
    // carry it; the user is told last.
    sendStatus(reply, GatewayStatus::GATEWAY_MESSAGE_ACCEPTED);
    disconnectedFromGateway();
    showWarning(m_cancelText, true);
}
