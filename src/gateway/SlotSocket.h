#pragma once

#include "gateway/AuthorizeDao.h"
#include "gateway/GatewayHost.h"
#include "gateway/GatewayStatus.h"
#include "webclient/OzmEnums.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <memory>

#include <openssl/types.h>

class CertificateDAO;
class GatewayCertificateChoice;
class GatewayEnvironment;
struct GatewaySigningJob;
class QTimer;
class QWebSocket;

// The client's end of one authorisation link: a WebSocket session with the
// server's gateway that identifies the link, has a certificate chosen,
// authorises the link and answers the requester's token, certificate and
// signature requests until the session ends.
class SlotSocket : public QObject
{
    Q_OBJECT

public:
    // What the gateway may send. The largest legitimate message, a /signature
    // request at the hash limit, stays far below the message bound; the bound
    // keeps a hostile message (and its parsed form, several times larger) from
    // exhausting memory. The hash limit bounds the work of one request.
    static constexpr qint64 maximumMessageBytes = qint64{4} * 1024 * 1024;
    static constexpr int maximumHashesPerRequest = 500;
    // A request is signed a few hashes per turn of the event loop, and a slow
    // token yields after a short time, so the window stays responsive. What
    // arrives meanwhile waits its turn, up to a bound.
    static constexpr int hashesPerTurn = 16;
    static constexpr int millisecondsPerTurn = 20;
    static constexpr int maximumWaitingMessages = 16;

    explicit SlotSocket(QObject *parent = nullptr);
    ~SlotSocket() override;

    // Not owned; the standard environment when never set.
    void setEnvironment(GatewayEnvironment *environment);
    GatewayEnvironment *environment() const { return m_environment; }
    // Sessions a link started make the user confirm who asks; the
    // one-time-password page's sessions keep the automatic choice.
    void setUserConfirmation(bool confirm) { m_userConfirmation = confirm; }

    // Starts the session for a link; false when the link is refused.
    bool requestUrl(const QString &link, const QString &code);
    void socketConnect();
    // The gateway URL the session dials: the trusted address of the link's
    // server, through the environment's resolver.
    QString getWsHost() const;
    void send(const QJsonObject &object);

    void identificationRequest();
    void authorizeRequest();
    void reconnectRequest();
    void disconnectRequest(const QString &reason = QStringLiteral("user_denied"));
    void disconnectDone();
    void disconnectedFromGateway();
    void tryReconnect();
    void reconnectDone();
    void authorizeDone();
    void authorizeDonePluginToken();
    void identificationDone() { authorizeDone(); }
    void identificationDonePluginToken() { authorizeDonePluginToken(); }

    const AuthorizeDao &getAuthorizeDao() const { return m_dao; }
    QDateTime getLifetime() const { return m_end; }
    void setLifetime(const QDateTime &end) { m_end = end; }
    QString getAccessToken() const { return m_accessToken; }
    bool hasAccessToken() const { return !m_accessToken.isEmpty(); }
    bool checkSessionValidity() const;
    QDateTime now() const;

    bool isClosed() const { return m_closed; }
    bool hasSigned() const { return m_signed; }
    // A single or multi signature grant serves one request: once it signed,
    // the session answers nothing but /disconnect and ends at the next ping.
    bool grantSpent() const { return m_signed && m_dao.scope != SIGNATURE_SESSION; }
    bool isSigning() const { return m_signing != nullptr; }
    bool isA3Only() const { return m_a3Only; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool isReconnecting() const;
    GatewayCertificateChoice *certificateChoice() const { return m_choice; }
    // A name for log lines that does not reveal the session code.
    QString logName() const;

    static QString generateRandomString();
    static QString cryptographicHash(const QByteArray &text);
    static QString codeGenerate();
    static QJsonObject createStatusPayload(StatusEnum status, const QString &detail = QString());
    static QJsonObject formatCertificate(const QString &certificate, const QString &alias);
    void insertAuthorizedId(QJsonObject *payload) const;

    void oauthToken(const QJsonObject &payload, QJsonObject reply);
    void signature(const QJsonObject &payload, QJsonObject reply);
    void certificateDiscovery(const QJsonObject &payload, QJsonObject reply);

signals:
    void connected(SlotSocket *slotSocket);
    void authorized(SlotSocket *slotSocket);
    void disconnected(QString code);
    void tokenized(QString code, QString accessToken);
    // A reconnect step was taken: its number and the timer's interval.
    void reconnectScheduled(int attempt, int intervalMs);

public slots:
    void onTextMessageReceived(const QString &message);
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onSslErrors(const QList<QSslError> &errors);
    void onSocketConnected();
    void onSlotLoaded();
    void callNotifications();
    void onCancel();
    void insertedToken();
    void onNoA1A3();
    void onOnlyA1();
    void onNoA1A3PluginToken();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void ping();
    void onPong(qulonglong elapsedTime);
    void reconnectSocket();
    void checkAndDisconnectExpiredConnection();
    void warningTimeout();

private:
    void handleMessage(const QString &message);
    void processWaitingMessages();
    void handleReply(const QJsonObject &message, const QString &requestId);
    void handleAccepted(const QString &requestId);
    void dispatchRequest(const QJsonObject &message, const QString &name, const QString &requestId);
    void incomingDisconnect(QJsonObject reply);
    void sendStatus(QJsonObject reply, StatusEnum status, const QString &detail = QString());
    bool sessionCertificate(const QString &alias, CertificateDAO &certificate,
                            QString &error) const;
    std::unique_ptr<GatewaySigningJob>
    prepareSigning(const QJsonArray &hashes, const QString &alias, const QJsonObject &reply);
    void continueSigning();
    void finishSigning(bool signedAll);
    bool loadKey(CertificateDAO &certificate, EVP_PKEY *&key, QJsonObject &reply);
    bool signEntry(const QJsonObject &entry, GatewaySigningJob &job);
    void emptySignatureFailure(QJsonObject &reply);
    void startChoice(bool first);
    void connectionLost();
    void stopTimers();
    void forgetSession();
    void showWarning(const QString &message, bool error, const char *acceptSlot = nullptr,
                     const char *rejectSlot = nullptr);

    GatewayEnvironment *m_environment = nullptr;
    QWebSocket *m_socket = nullptr;
    AuthorizeDao m_dao;
    GatewayAddress m_address;
    QUrl m_gateway;
    QString m_link;
    QDateTime m_end;
    QString m_accessToken;
    GatewayCertificateChoice *m_choice = nullptr;
    std::unique_ptr<GatewaySigningJob> m_signing;
    QStringList m_waitingMessages;
    QString m_identificationId;
    QString m_authorizeId;
    QString m_reconnectId;
    QString m_disconnectId;
    bool m_authorizeSent = false;
    int m_reconnectAttempts = 0;
    bool m_connectionUp = false;
    bool m_closed = false;
    bool m_a3Only = false;
    bool m_signed = false;
    bool m_userConfirmation = true;
    QString m_cancelText = QStringLiteral("Conexão cancelada.");
    QTimer *m_pingTimer = nullptr;
    QTimer *m_expiryTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
};
