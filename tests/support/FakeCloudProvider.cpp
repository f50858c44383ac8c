/*
 * Plays a cloud certificate provider for tests, answering requests from memory. The browser step
 * checks the PKCE challenge and redirects with a one-time code, the token step trades that code
 * and its verifier for an access token, and discovery returns the configured certificates to a
 * known token. Password grants skip the browser and issue tokens into the same list. Grants,
 * tokens and refusals pile up in members so that a test can inspect them afterwards. Call route()
 * only for requests that handles() accepts.
 */
#include "FakeCloudProvider.h"

#include "CertFactory.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");
const QString discoveryPath = QStringLiteral("/ozm/restful/application/certificate-discovery");
const QString importGrantPath = QStringLiteral("/ozm/restful/application/oauth/pwd_authorize");
const QString signerGrantPath = QStringLiteral("/ozm/signer/pwd_authorize");

// The PKCE S256 transform: SHA-256 of the verifier, in URL-safe base64 without padding. The 32
// digest bytes always become 43 characters, the length isBase64UrlText asks for.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isBase64UrlText(const QString &text)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    for (const QChar c : text) {
        if (!alphabet.contains(c))
            return false;
    }
    return text.size() == 43;
}

QString randomText()
{
    // Pads to 16 hexadecimal digits, so the number 255 becomes "00000000000000ff" and the text
    // always has the same length.
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                    QLatin1Char('0'));
}

HttpFakeReply redirect(const QString &location)
{
    HttpFakeReply reply = HttpFakeReply::raw(302, QByteArray(), "text/plain");
    reply.headers.append({"Location", location.toUtf8()});
    return reply;
}

// Error body of the authorisation, discovery and password-grant answers. The code exchange uses
// the OAuth form built by refuse() instead.
HttpFakeReply statusFailure(int httpStatus, const QString &name, const QString &detail)
{
    return HttpFakeReply::json(httpStatus,
                               {{"code", httpStatus}, {"name", name}, {"detail", detail}});
}

} // namespace

QJsonObject FakeCloudProvider::certificateEntry(const QString &serial, int days)
{
    CertSpec spec;
    spec.serial = QByteArray::fromHex(serial.toLatin1());
    const TestIdentity identity(spec);
    // Only the JSON dates follow the days argument; the PEM certificate keeps the CertSpec default
    // dates. With 30 days, not_after is 30 days ahead and not_before a year earlier than that; a
    // negative number gives an entry that has already expired.
    const QDateTime end = QDateTime::currentDateTimeUtc().addDays(days);
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");
    return QJsonObject{{"alias", serial},
                       {"serial_number", serial},
                       {"subject_dn", "CN=FULANO DE TAL:52998224725"},
                       {"issuer_dn", "CN=AC NUVEM"},
                       {"not_before", end.addYears(-1).toString(format)},
                       {"not_after", end.toString(format)},
                       {"status", "ACTIVE"},
                       {"certificate", QString::fromLatin1(identity.certPem())}};
}

void FakeCloudProvider::setIdentification(const QString &type, const QString &identification)
{
    m_identificationType = type;
    m_identification = identification;
}

// This list has to match route(), which does not reject unknown paths: a POST it does not
// recognise would be treated as a code exchange.
bool FakeCloudProvider::handles(const HttpFakeRequest &request) const
{
    const QString &path = request.path;
    if (request.method == "GET")
        return path == signerRoot + "/authorize" || path == signerRoot + "/authorize_app"
               || path == discoveryPath;
    return request.method == "POST"
           && (path == signerRoot + "/token" || path == signerRoot + "/token_app"
               || path == importGrantPath || path == signerGrantPath);
}

HttpFakeReply FakeCloudProvider::route(const HttpFakeRequest &request)
{
    const QString &path = request.path;
    if (path == discoveryPath)
        return discovery(request);
    if (path == importGrantPath || path == signerGrantPath)
        return passwordGrant(request, path == importGrantPath);
    // The exact paths are dealt with first, so what remains is authorize or token, and the "_app"
    // ending alone tells the import flow from signing.
    const bool import = path.endsWith("_app");
    if (request.method == "GET")
        return authorize(request, import);
    return token(request, import);
}

// A malformed request or wrong redirect gets a 400 and leaves no grant behind. A user's denial is
// recorded, but with an empty code. The redirect must match the link host and the flow: with
// import set it has to end in "/psc_cloud_import".
HttpFakeReply FakeCloudProvider::authorize(const HttpFakeRequest &request, bool import)
{
    const QString expectedRedirect =
        "ozm://" + m_linkHost + (import ? "/psc_cloud_import" : "/psc_cloud_signer");
    Grant grant;
    grant.challenge = request.query("code_challenge");
    grant.state = request.query("state");
    grant.psc = request.query("psc");
    grant.scope = request.query("scope");
    grant.lifetime = request.query("lifetime");
    grant.loginHint = request.query("login_hint");
    grant.prepareCode = request.query("prepare_code");
    grant.redirectUri = request.query("redirect_uri");
    grant.import = import;
    if (request.query("response_type") != "code" || request.query("code_challenge_method") != "S256"
        || !isBase64UrlText(grant.challenge))
        return statusFailure(400, "INVALID_REQUEST", "Pedido de autorização inválido");
    if (grant.redirectUri != expectedRedirect)
        return statusFailure(400, "INVALID_REDIRECT", "redirect_uri inválido");
    QUrlQuery query;
    if (m_denied) {
        query.addQueryItem("error", "user_denied");
    } else {
        // The counter is shared with the access tokens, so every code and token is unique even if
        // the random parts were equal: a first code "authcode-1-..." may be followed by
        // "psc-access-2-...".
        grant.code = "authcode-" + QString::number(++m_counter) + "-" + randomText();
        query.addQueryItem("code", grant.code);
    }
    // The state goes back unchanged, also on denial, so that the client can match the redirect to
    // its own request.
    if (!grant.state.isEmpty())
        query.addQueryItem("state", grant.state);
    m_grants.append(grant);
    return redirect(grant.redirectUri + "?" + query.toString(QUrl::FullyEncoded));
}

HttpFakeReply FakeCloudProvider::refuse(const QString &error, const QString &description)
{
    // Logged before the answer is built, so a test can see which check failed even where several
    // share the same error name.
    m_refusals.append(description);
    return HttpFakeReply::json(
        400, {{"error", error}, {"error_description", description}, {"error_uri", ""}});
}

// Finds the grant by its code and checks it step by step; the first mismatch decides the answer.
// The code is marked as used only after all the checks pass, so an exchange with a wrong verifier
// can be repeated with the right one, while a second successful exchange is refused.
HttpFakeReply FakeCloudProvider::token(const HttpFakeRequest &request, bool import)
{
    if (request.form("grant_type") != "client_credentials")
        return refuse("unsupported_grant_type", "grant_type inválido");
    const QString code = request.form("code");
    for (Grant &grant : m_grants) {
        // Denied grants have an empty code, so without the first test a request lacking a code
        // would match one of them.
        if (code.isEmpty() || grant.code != code)
            continue;
        if (grant.used)
            return refuse("invalid_grant", "código já usado");
        if (grant.import != import)
            return refuse("invalid_grant", "código de outro tipo de autorização");
        if (s256(request.form("code_verifier")) != grant.challenge)
            return refuse("invalid_grant", "code_verifier não confere");
        if (request.form("psc") != grant.psc)
            return refuse("invalid_grant", "psc não confere");
        grant.used = true;
        const QString accessToken =
            "psc-access-" + QString::number(++m_counter) + "-" + randomText();
        m_accessTokens.append(accessToken);
        return HttpFakeReply::json(200, {{"access_token", accessToken},
                                         {"expires_in", m_expiresIn},
                                         {"token_type", "Bearer"},
                                         {"scope", grant.scope},
                                         {"authorized_identification_type", m_identificationType},
                                         {"authorized_identification", m_identification}});
    }
    return refuse("invalid_grant", "código desconhecido");
}

HttpFakeReply FakeCloudProvider::discovery(const HttpFakeRequest &request)
{
    const QByteArray header = request.header("authorization");
    // "Bearer " is seven characters long, and the rest is the token. A missing or different header
    // gives an empty text, which is never in the list of issued tokens.
    const QString bearer =
        header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
    if (!m_accessTokens.contains(bearer))
        return statusFailure(401, "UNAUTHORIZED", "Token do PSC inválido");
    return HttpFakeReply::json(200, {{"certificates", m_certificates}});
}

// With checking switched off, every token passes. With it on, tokens from password grants pass
// too, since both ways of issuing add to the same list.
bool FakeCloudProvider::refusesSignToken(const QString &token) const
{
    return m_signTokensChecked && !m_accessTokens.contains(token);
}

// Records each attempt, refused ones included, before answering. The form of the request is
// checked before the one-time code, so a bad request gives 400 even when the code is wrong as
// well. An accepted one-time code is not used up and works again.
HttpFakeReply FakeCloudProvider::passwordGrant(const HttpFakeRequest &request, bool import)
{
    const QJsonObject body = request.json();
    PasswordGrant grant;
    grant.import = import;
    grant.clientId = body.value("client_id").toString();
    grant.clientSecret = body.value("client_secret").toString();
    grant.username = body.value("username").toString();
    grant.password = body.value("password").toString();
    grant.psc = body.value("psc").toString();
    grant.scope = body.value("scope").toString();
    // A missing or non-numeric lifetime becomes -1 and is then refused together with zero and
    // negative values.
    grant.lifetime = body.value("lifetime").toInt(-1);
    grant.code = QString::fromUtf8(request.header("code"));
    // An import names its user by a text of 11 or 14 characters, of which only the length is
    // checked. Signing needs a non-empty "code" header instead.
    const bool identified = import ? (grant.username.size() == 11 || grant.username.size() == 14)
                                   : !grant.code.isEmpty();
    if (!identified || grant.lifetime <= 0) {
        m_passwordGrants.append(grant);
        return statusFailure(400, "INVALID_REQUEST", "Pedido de autorização inválido");
    }
    if (grant.password != m_oneTimeCode) {
        m_passwordGrants.append(grant);
        return statusFailure(401, "INVALID_CREDENTIALS", "Código OTP inválido");
    }
    // Set only on this path, so an empty accessToken in a recorded grant marks a refusal.
    grant.accessToken = "psc-pwd-" + QString::number(++m_counter) + "-" + randomText();
    m_accessTokens.append(grant.accessToken);
    m_passwordGrants.append(grant);
    return HttpFakeReply::json(200, {{"access_token", grant.accessToken},
                                     {"expires_in", m_expiresIn},
                                     {"token_type", "Bearer"},
                                     {"scope", grant.scope},
                                     {"slot_alias", "slot-1"}});
}
