/*
 * Imitates an authorisation-code flow with PKCE in memory. An accepted authorisation appends a
 * grant with a fresh code and the client's challenge; the token exchange finds the grant by its
 * code, hashes the verifier it is given and hands out the seed reply once per grant. Callers must
 * ask handles() first, because route() looks at the end of the path alone and answers 200 to
 * whatever it does not recognise.
 */
#include "FakeOtpService.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");

QString s256(const QString &verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomBase32(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]);
    return text;
}

QString randomCode()
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString text;
    for (int i = 0; i < 43; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(64)]);
    return text;
}

} // namespace

FakeOtpService::FakeOtpService() : m_seed(randomBase32(32))
{
    // setSeedReply() replaces this reply as a whole, while seed() and lifetime() keep returning
    // the values used here.
    m_seedReply = QJsonObject{{"otp_seed", m_seed}, {"expires_in", m_lifetime}};
}

QString FakeOtpService::finalUrl() const
{
    return QStringLiteral("https://%1/otp_callback?code=%2").arg(m_linkHost, lastCode());
}

QString FakeOtpService::deniedUrl() const
{
    return QStringLiteral("https://%1/otp_callback?error=user_denied").arg(m_linkHost);
}

bool FakeOtpService::handles(const HttpFakeRequest &request) const
{
    if (request.method == "GET")
        return request.path == signerRoot + "/authorize_otp_app";
    return request.method == "POST"
           && (request.path == signerRoot + "/token_otp_app"
               || request.path == signerRoot + "/invalidate_otp_app");
}

HttpFakeReply FakeOtpService::route(const HttpFakeRequest &request)
{
    if (request.path.endsWith("/authorize_otp_app"))
        return authorize(request);
    if (request.path.endsWith("/token_otp_app"))
        return token(request);
    return HttpFakeReply::json(200, QJsonObject{{"status", QJsonObject{{"code", 200}}}});
}

HttpFakeReply FakeOtpService::authorize(const HttpFakeRequest &request)
{
    if (request.query("code_challenge_method") != "S256"
        || request.query("code_challenge").isEmpty())
        return HttpFakeReply::json(400, QJsonObject{{"error", "invalid_request"}});
    // Stored in both modes, so lastCode() also has a value when the seed is sent at once.
    m_grants.append({randomCode(), request.query("code_challenge"), false});
    if (m_mode == Authorization::Seed)
        return HttpFakeReply::json(200, m_seedReply);
    return HttpFakeReply::json(
        200, QJsonObject{{"oauth_url", QStringLiteral("https://psc.example/authorize?request=%1")
                                           .arg(m_grants.size())}});
}

HttpFakeReply FakeOtpService::token(const HttpFakeRequest &request)
{
    const QString code = request.form("code");
    for (Grant &grant : m_grants) {
        if (grant.code != code)
            continue;
        // A used grant stays in the list so that a second exchange can be told from an unknown
        // code. A wrong verifier does not use the grant up: the right one still succeeds
        // afterwards.
        if (grant.used) {
            m_refusals.append("code used twice");
        } else if (s256(request.form("code_verifier")) != grant.challenge) {
            m_refusals.append("verifier does not match the challenge");
        } else {
            grant.used = true;
            return HttpFakeReply::json(200, m_seedReply);
        }
        return HttpFakeReply::json(400, QJsonObject{{"error", "invalid_grant"}});
    }
    m_refusals.append("unknown code");
    return HttpFakeReply::json(400, QJsonObject{{"error", "invalid_grant"}});
}
