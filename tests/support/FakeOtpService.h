#pragma once

#include "HttpFakeReply.h"
#include "HttpFakeRequest.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The one-time-password side of the fake signature server. The
// authorisation answers with the provider's page (whose end the test plays
// through finalUrl()) or with the seed at once; the token exchange checks
// the PKCE verifier against the challenge and hands out the seed; the
// invalidation is recorded.
class FakeOtpService
{
public:
    enum class Authorization { Page, Seed };

    struct Grant
    {
        QString code;
        QString challenge;
        bool used = false;
    };

    FakeOtpService();

    void setLinkHost(const QString &host) { m_linkHost = host; }
    void setAuthorization(Authorization mode) { m_mode = mode; }
    // The seed's reply, as both the authorisation and the token exchange send it.
    void setSeedReply(const QJsonObject &reply) { m_seedReply = reply; }
    QString seed() const { return m_seed; }
    int lifetime() const { return m_lifetime; }

    // Where the provider's page of the last authorisation ends.
    QString finalUrl() const;
    QString deniedUrl() const;
    QString lastCode() const { return m_grants.isEmpty() ? QString() : m_grants.last().code; }
    QList<Grant> grants() const { return m_grants; }
    // Why each refused token exchange was refused, in order.
    QStringList refusals() const { return m_refusals; }

    bool handles(const HttpFakeRequest &request) const;
    HttpFakeReply route(const HttpFakeRequest &request);

private:
    HttpFakeReply authorize(const HttpFakeRequest &request);
    HttpFakeReply token(const HttpFakeRequest &request);

    QString m_linkHost = QStringLiteral("signer.valmorinde.com.br");
    Authorization m_mode = Authorization::Page;
    QString m_seed;
    int m_lifetime = 300;
    QJsonObject m_seedReply;
    QList<Grant> m_grants;
    QStringList m_refusals;
};
