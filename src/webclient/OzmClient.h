#pragma once

#include "webclient/OzmEnums.h"
#include "webclient/OzmRecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class ConexaoModel;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// REST client of the signature server. One request at a time: every call
// detaches all receivers of the network manager and attaches its own reply
// slot, so callers never overlap calls on one object. Failures go out
// through error(int, Status); nothing is thrown. GUI thread only.
class OzmClient : public QObject
{
    Q_OBJECT

public:
    explicit OzmClient(QString host = QString(), QObject *parent = nullptr);
    ~OzmClient() override;

    static const QString outdatedVersionText;
    // Location of the ICP-Brasil AD-RB v2.2 policy inside a CAdES result.
    static const QByteArray signaturePolicyLocation;

    // Every request gives up after this long without progress and then takes
    // its status-0 path. The default applies to objects made afterwards.
    static void setDefaultTransferTimeout(int milliseconds);
    static int defaultTransferTimeout();
    void setTransferTimeout(int milliseconds);

    QString getHost() const { return m_host; }

    static status parseStatus(const QJsonObject &object);
    static signatureResponse parseSignatureResponse(const QJsonObject &object);
    static QList<Hash> parseHashes(const QJsonObject &object);
    static tokenResponse parseToken(const QJsonObject &json);
    static QList<pscCertificate> parseCertificates(const QJsonObject &object);
    static PscEnum pscEnum(const QString &name);
    static QString pscName(PscEnum psc);
    static QString scopeName(ScopeEnum scope);
    static QString signatureStandardName(SignatureStandard standard);

    // Two-phase signing.
    void phase1(QString code, QString certificatePem);
    void phase2(QString code, QList<signature> signatures);
    void syncPhase2(QString code, QList<signature> signatures);
#if defined(SIGNER_OZM_BUILD)
    void sign(QString code, QString accessToken);
    void syncSign(QString code, QString accessToken);
    void downloadSignature(QString code, int transaction);
#else
    void sign(QString code, QString accessToken, bool driverSign);
    void syncSign(QString code, QString accessToken, bool driverSign);
    void downloadSignature(QString code, QString hash);
    void downloadByTrasaction(QString code, int transaction);
    // Whether a signed-document download was sent and its reply has not come.
    bool downloadUnderWay() const
    {
        return m_downloading;
    }
#endif
    QNetworkRequest buildPhase2Request(QString path, QString code);
    // The phase 2 body as sent (indented JSON), logged as it goes.
    QByteArray buildPhase2Body(const QList<signature> &signatures);
    QNetworkRequest buildSignRequest(QString path, QString code, QString accessToken);

    // Document preparation.
#if defined(SIGNER_OZM_BUILD)
    void getClientToken();
    void uploadDocument(QString token, QUrl file);
    void prepareSigner(QString token, QString signer, QString hash);
#else
    void getClientToken(QString psc);
    void uploadDocument(QString token, QUrl file, QString signer, QString hash,
                        SignatureStandard standard);
    void prepareSigner(QString token, QString signer, QString hash, SignatureStandard standard);
#endif

    // The multipart file name of a local path: its base name, with line
    // breaks removed and backslashes and quotes escaped.
    static QByteArray uploadFileName(const QString &localPath);

#if !defined(SIGNER_OZM_BUILD)
    // Notifications and credits.
    static QString getNamePlatform();
    void getAmountCredits(QString identifier);
    // A client of its own that fetches once and goes away after the user
    // answered the last notification.
    static OzmClient *showNotificationsOnce(QString host);
#endif

    // Cloud-provider authorisation and certificate discovery.
#if !defined(SIGNER_OZM_BUILD)
    struct OauthChallenge
    {
        QString challenge;
        QString verifier;
    };
    static OauthChallenge generateOauthChallenge();
    // Both open the system browser and register this object as the target of
    // the redirect link (Config::redirectClient).
    void oauthAuthorize(PscEnum psc, QString loginHint, int lifetime, ScopeEnum scope);
    void signerAuthorize(QString prepareCode, PscEnum psc, QString loginHint, int lifetime,
                         ScopeEnum scope);
#endif
#if defined(SIGNER_OZM_BUILD)
    // Password grants: the holder's identifier (digits) or the request code,
    // the provider's one-time code, the provider, the lifetime in seconds and
    // the scope. Neither body nor reply is ever logged.
    void pwdAuthorize(QString username, QString password, PscEnum psc, int lifetime,
                      ScopeEnum scope);
    void signerPwdAuthorize(QString code, QString password, PscEnum psc, int lifetime,
                            ScopeEnum scope);
#endif
#if !defined(SIGNER_OZM_BUILD)
    // One-time-password tokenization of a certificate: the server hands out
    // a TOTP seed, at once or after the provider's page in the web view.
    // Every failure ends in error(int, Status) whose detail is the user's
    // text. The seed and the codes never reach the log.
    void oauthAuthorizeOTP(QString psc, QString loginHint, QString certificatePem, int lifetime,
                           ScopeEnum scope);
    void oauthTokenOTP(QString path, QString code, QString verifier, PscEnum psc);
    // Ends the one-time password's gateway session and tells the server.
    void invalidateOTP();
    // The seed of a reply when it is usable and its lifetime in seconds is
    // 1 to 3600; otherwise false and nothing is set.
    static bool readOtpSeed(const QJsonObject &json, QString *seed, int *lifetime);
    static const QString otpTitle;
#endif
    static QString parseCodefromUri(QString uri);
    void oauthToken(QString path, QString code, QString verifier, PscEnum psc);
    void certificateDiscovery(QString accessToken);

public slots:
    void updateHost();
    void phase1Finished(QNetworkReply *reply);
    void signFinished(QNetworkReply *reply);
    void syncSignFinished(QNetworkReply *reply);
    void downloadSignatureFinished(QNetworkReply *reply);
    void getClientTokenFinished(QNetworkReply *reply);
    void uploadDocumentFinished(QNetworkReply *reply);
    void prepareSignerFinished(QNetworkReply *reply);
    void closeDevice(QFile *file);
#if !defined(SIGNER_OZM_BUILD)
    void getNotification();
    void nextNotification();
    void notificationFinished(QNetworkReply *reply);
    void askReleaseCredit(QString identifier, bool driverSign = false);
    void releaseCredit();
    void releaseCreditFinished(QNetworkReply *reply);
    void doRetrySignature(bool removeSerial = false);
    void creditDeclined();
    void getAmountCreditsFinished(QNetworkReply *reply);
#endif
#if !defined(SIGNER_OZM_BUILD)
    void receiveOauthUri(QString uri);
    void receiveSignerOauthUri(QString uri);
#endif
#if defined(SIGNER_OZM_BUILD)
    void pwdAuthorizeFinished(QNetworkReply *reply);
#endif
#if !defined(SIGNER_OZM_BUILD)
    void OTPAuthFinished(QNetworkReply *reply);
    void receiveOauthUriOTP(QString uri);
    void oauthTokenOTPFinished(QNetworkReply *reply);
    void OTPInvalidateFinished(QNetworkReply *reply);
#endif
    void windowClosed();
    void oauthTokenFinished(QNetworkReply *reply);
    void certificateDiscoveryFinished(QNetworkReply *reply);

signals:
    void phase1Finished(QList<Hash> hashes, Status status);
    void signFinished(SignatureResponse signatureResponse);
    void getClientTokenFinished(QString accessToken);
    void uploadDocumentFinished(QString documentHash);
    void prepareSignerFinished(QString registeredLink);
    void downloadSignatureFinished(QByteArray signature);
    void error(int httpCode, Status status);
    void oauthTokenFinished(TokenResponse token);
    void certificateDiscoveryFinished(QList<PSCCertificate> certificates);
#if defined(SIGNER_OZM_BUILD)
    void pwdAuthorizeFinished(PWDResponse pwdResponse);
#endif
#if !defined(SIGNER_OZM_BUILD)
    void getAmountCreditsFinished(bool hasCredit);
    void driverReleaseCredit(bool hasCredit);
    // No notification dialog is open and none is left to show.
    void notificationsDone();
    // The credit dialogs are over: declined, failed or the retry started.
    void creditFinished();
#endif

private:
    struct ServerReply
    {
        int httpStatus = 0;
        QByteArray body;
        QJsonObject json;
        QString errorText;
        // The reason phrase, log-safe (escaped and cut), or the error text when
        // there is none: the server's own words are never logged raw.
        QString reason;
        bool isSuccess() const { return httpStatus >= 200 && httpStatus <= 299; }
        bool isClientError() const { return httpStatus >= 400 && httpStatus <= 499; }
    };

    static ServerReply readReply(QNetworkReply *reply);
    static QByteArray formBody(const QList<QPair<QString, QString>> &items);
    void attach(void (OzmClient::*slot)(QNetworkReply *));
    void detach();
    QUrl endpoint(const QString &root, const QString &path) const;
    void failLater(int httpCode, const status &record);
    bool missingSignature(const ServerReply &reply, const QByteArray &decoded);

    QString m_host;
    bool m_driverSign = true;
    QString m_uploadToken;
    QString m_uploadSigner;
    QString m_uploadHash;
    SignatureStandard m_uploadStandard = RAW;
    QString m_signCode;
    QString m_signerSubject;
    bool m_downloading = false;
    QPointer<QFile> m_uploadFile;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Provider and PKCE verifier of the authorisation in progress.
    PscEnum m_psc = PscEnum(0);
    QString m_codeVerifier;
#if !defined(SIGNER_OZM_BUILD)
    // Anti-forgery value sent with the authorisation; its redirect must carry it.
    QString m_oauthState;
    bool m_redirectGuarded = false;
    // The one-time password under way: kind ("A1" or "HSM"), the PEM in
    // base64url and the code of the last token exchange.
    QString m_otpCode;
    QString m_otpType;
    QString m_otpCertificate;
    // Sessions opened for a one-time password when the program has no list.
    ConexaoModel *m_otpSessions = nullptr;
    // Code of the gateway session opened for the one-time password.
    QString m_otpSessionCode;
    void storeOtp(const QJsonObject &json, const QString &code, bool announce);
    void openOtpSession(const QString &link);
    void openAuthorization(const QUrl &url);
    bool acceptRedirect(const QString &uri);
#endif
#if !defined(SIGNER_OZM_BUILD)
    void showNotification();
    void showCreditFailure(const QString &reason);
    QJsonArray m_notifications;
    qint32 m_notificationIndex = 0;
    bool m_notificationOpen = false;
    bool m_notificationsReplaced = false;
    QString m_creditIdentifier;
    bool m_creditFromDriver = false;
#endif

    static inline int s_defaultTransferTimeout = 60000;
};
