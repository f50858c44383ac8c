#pragma once

#include "HttpFakeReply.h"
#include "HttpFakeRequest.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The cloud-provider side of the fake signature server: the browser's
// authorisation page (answered with the redirect to the client's link), the
// code exchange, which checks the PKCE verifier against the challenge, and
// the discovery of the provider's certificates. The password grants of the
// signer-ozm trade the provider's one-time code for a token in one call.
class FakeCloudProvider
{
public:
    struct PasswordGrant
    {
        bool import = false;
        QString clientId;
        QString clientSecret;
        QString username;
        QString password;
        QString psc;
        QString scope;
        int lifetime = 0;
        QString code;        // the signature request's, signing grants only
        QString accessToken; // empty when refused
    };

    struct Grant
    {
        QString code;
        QString challenge;
        QString state;
        QString psc;
        QString scope;
        QString lifetime;
        QString loginHint;
        QString prepareCode;
        QString redirectUri;
        bool import = false;
        bool used = false;
    };

    // A provider's certificate entry for a fresh certificate with that serial
    // (hex) whose validity ends the given number of days from now.
    static QJsonObject certificateEntry(const QString &serial, int days);

    void setLinkHost(const QString &host) { m_linkHost = host; }
    // The user refuses at the provider: the redirect carries error=user_denied.
    void setDenied(bool denied) { m_denied = denied; }
    void setCertificates(const QJsonArray &certificates) { m_certificates = certificates; }
    void setIdentification(const QString &type, const QString &identification);
    void setExpiresIn(int seconds) { m_expiresIn = seconds; }
    // Cloud signing accepts only tokens issued by the code exchange.
    void setSignTokensChecked(bool checked) { m_signTokensChecked = checked; }

    // The one-time code the password grants accept.
    void setOneTimeCode(const QString &code) { m_oneTimeCode = code; }
    QList<PasswordGrant> passwordGrants() const { return m_passwordGrants; }

    bool handles(const HttpFakeRequest &request) const;
    HttpFakeReply route(const HttpFakeRequest &request);
    bool refusesSignToken(const QString &token) const;

    QList<Grant> grants() const { return m_grants; }
    QStringList accessTokens() const { return m_accessTokens; }
    // Why each refused code exchange was refused, in order.
    QStringList refusals() const { return m_refusals; }

private:
    HttpFakeReply authorize(const HttpFakeRequest &request, bool import);
    HttpFakeReply token(const HttpFakeRequest &request, bool import);
    HttpFakeReply discovery(const HttpFakeRequest &request);
    HttpFakeReply refuse(const QString &error, const QString &description);
    HttpFakeReply passwordGrant(const HttpFakeRequest &request, bool import);

    QString m_linkHost = QStringLiteral("signer.valmorinde.com.br");
    bool m_denied = false;
    bool m_signTokensChecked = false;
    int m_expiresIn = 3600;
    int m_counter = 0;
    QString m_identificationType = QStringLiteral("CPF");
    QString m_identification = QStringLiteral("52998224725");
    QJsonArray m_certificates;
    QList<Grant> m_grants;
    QString m_oneTimeCode = QStringLiteral("246810");
    QList<PasswordGrant> m_passwordGrants;
    QStringList m_accessTokens;
    QStringList m_refusals;
};
