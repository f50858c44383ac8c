/*
 * Runs the OAuth authorization-code flow with PKCE against the signing server, trades the code for
 * an access token and uses such a token to list certificates. An authorise call stores verifier,
 * state and PSC in members and opens the browser; the redirect arrives later through a receive
 * method, which checks the state and spends the verifier. A client therefore holds one pending
 * authorisation, and starting another overwrites the first one's values. Server replies end in a
 * result signal or in error(). With SIGNER_OZM_BUILD defined the browser part is compiled out,
 * while the token exchange and discovery remain.
 */
#include "webclient/OzmClient.h"

#include "webclient/LogRedaction.h"

#if !defined(SIGNER_OZM_BUILD)
#include "Config.h"
#include "gateway/GatewayCrypto.h"
#include "signer_build_settings.h"
#include "webclient/valmorinde/CloudBrowser.h"
#endif

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");
const QString applicationRoot = QStringLiteral("/ozm/restful/application");

QString queryValue(const QString &uri, const QString &name)
{
    // The query is split while still percent-encoded and the value is decoded afterwards, so an
    // escaped separator stays inside its value: state=a%26b&code=1 gives "a&b" for state. Decoding
    // first would cut it to "a". An absent name gives an empty string, the same as a name with no
    // value.
    const QUrl url(uri);
    return QUrlQuery(url.query(QUrl::FullyEncoded)).queryItemValue(name, QUrl::FullyDecoded);
}

#if !defined(SIGNER_OZM_BUILD)
status deniedStatus()
{
    return {1001, QStringLiteral("Erro durante o processo de Autorização"),
            QStringLiteral("Autorização negada pelo PSC")};
}

bool isDenied(const QString &uri)
{
    // The match is exact and case-sensitive. A redirect without an error parameter reads as empty
    // here and so is no denial.
    return queryValue(uri, QStringLiteral("error")) == QLatin1String("user_denied");
}

QString redirectUri(const QString &path)
{
    // The path is joined straight to the host, so it must bring its own leading slash.
    return QStringLiteral("ozm://") + Config::linkHost() + path;
}
#endif

} // namespace

#if !defined(SIGNER_OZM_BUILD)
OzmClient::OauthChallenge OzmClient::generateOauthChallenge()
{
    OauthChallenge pair;
    pair.verifier = GatewayCrypto::randomString();
    // S256 hashes the verifier's ASCII bytes, hence the Latin-1 conversion. The challenge travels
    // in the browser URL and the verifier stays in memory until the token request, which lets the
    // server check that both came from the same client.
    pair.challenge = GatewayCrypto::s256(pair.verifier.toLatin1());
    return pair;
}

void OzmClient::oauthAuthorize(PscEnum psc, QString loginHint, int, ScopeEnum scope)
{
    qDebug() << "Oauth Authorize";
    detach();
    const OauthChallenge pair = generateOauthChallenge();
    this->m_psc = psc;
    m_codeVerifier = pair.verifier;
    m_oauthState = GatewayCrypto::randomString();
    // SYN gets a fixed scope here whatever the caller passed. signerAuthorize has no such case and
    // sends the caller's scope for every PSC.
    const QString scopeText = pscName(psc) == QLatin1String("SYN")
                                  ? QStringLiteral("signature_session")
                                  : scopeName(scope);
    QUrl url = endpoint(signerRoot, QStringLiteral("/authorize_app"));
    // formBody does the escaping for this query as it does for POST bodies elsewhere in the class.
    // The lifetime is fixed at 14400, and the int parameter is left unnamed because it plays no
    // part. The state sent here must be the one stored in m_oauthState, or acceptRedirect will
    // refuse the answer.
    url.setQuery(QString::fromLatin1(formBody({{"response_type", "code"},
                                               {"code_challenge", pair.challenge},
                                               {"code_challenge_method", "S256"},
                                               {"scope", scopeText},
                                               {"lifetime", "14400"},
                                               {"psc", pscName(psc)},
                                               {"login_hint", loginHint},
                                               {"signerVersion", SIGNER_VERSION},
                                               {"client_id", QString()},
                                               {"redirect_uri", redirectUri("/psc_cloud_import")},
                                               {"state", m_oauthState}})));
    openAuthorization(url);
}

void OzmClient::signerAuthorize(QString prepareCode, PscEnum psc, QString loginHint, int lifetime,
                                ScopeEnum scope)
{
    // Same steps as oauthAuthorize, but tied to a prepared signature through prepareCode, with the
    // caller's own lifetime and scope. Its redirect path differs too, and the answer belongs in
    // receiveSignerOauthUri, which exchanges the code at /token and not at /token_app.
    detach();
    const OauthChallenge pair = generateOauthChallenge();
    this->m_psc = psc;
    m_codeVerifier = pair.verifier;
    m_oauthState = GatewayCrypto::randomString();
    QUrl url = endpoint(signerRoot, QStringLiteral("/authorize"));
    url.setQuery(QString::fromLatin1(formBody({{"response_type", "code"},
                                               {"prepare_code", prepareCode},
                                               {"code_challenge", pair.challenge},
                                               {"code_challenge_method", "S256"},
                                               {"scope", scopeName(scope)},
                                               {"lifetime", QString::number(lifetime)},
                                               {"psc", pscName(psc)},
                                               {"login_hint", loginHint},
                                               {"client_id", QString()},
                                               {"redirect_uri", redirectUri("/psc_cloud_signer")},
                                               {"state", m_oauthState}})));
    openAuthorization(url);
}

void OzmClient::openAuthorization(const QUrl &url)
{
    // Set before the browser opens, so that the client is already registered when a redirect
    // arrives. The pointer is global: the client that opened an authorisation last is the one it
    // names.
    Config::redirectClient = this;
    // The flag keeps repeated authorisations from adding one more destroyed handler each time.
    if (!m_redirectGuarded) {
        m_redirectGuarded = true;
        OzmClient *self = this;
        // Clears the global pointer so that it never outlives this client. The comparison matters
        // when a second client has registered since: its registration must survive the end of the
        // first. By the time destroyed is emitted the OzmClient part is already gone, so the
        // lambda uses self as an address and must not reach its members.
        connect(this, &QObject::destroyed, [self] {
            if (Config::redirectClient == self)
                Config::redirectClient = nullptr;
        });
    }
    qInfo().noquote() << "Abrindo autorização do PSC no navegador: " + LogRedaction::url(url);
    CloudBrowser::open(url);
}

bool OzmClient::acceptRedirect(const QString &uri)
{
    // This test has to come before the comparison below. With nothing pending the stored state is
    // empty, and a redirect carrying no state would also read as empty and match.
    if (m_oauthState.isEmpty()) {
        qInfo() << "Redirecionamento de nuvem sem autorização pendente";
        return false;
    }
    // The redirect must carry the state this authorisation sent: without it
    // any page could end the pending authorisation.
    if (queryValue(uri, QStringLiteral("state")) != m_oauthState) {
        qInfo() << "Redirecionamento de nuvem recusado: state não confere";
        return false;
    }
    // A state is good for one redirect. A repeat of the same URI finds it empty and is turned away
    // by the first test.
    m_oauthState.clear();
    return true;
}

void OzmClient::receiveOauthUri(QString uri)
{
    qDebug() << "receiveOauthUri";
    // This value is a plain marker, not a URI, and has no state to check, so it is handled before
    // acceptRedirect. The pending state and verifier stay as they were.
    if (uri == QLatin1String("incompatibleVersion")) {
        qInfo() << "Incompatible version";
        emit error(426, {426, QString(), outdatedVersionText});
        return;
    }
    if (!acceptRedirect(uri))
        return;
    if (isDenied(uri)) {
        // No exchange will follow a denial, so the verifier is dropped here; the state was already
        // cleared by acceptRedirect.
        m_codeVerifier.clear();
        emit error(1001, deniedStatus());
        return;
    }
    qInfo().noquote() << "Receive Oauth uri: " + LogRedaction::url(QUrl(uri));
    // Taking the verifier and emptying the member in one step means each verifier serves a single
    // exchange. m_psc still holds the PSC chosen when the authorisation began.
    const QString verifier = std::exchange(m_codeVerifier, QString());
    oauthToken(signerRoot + QStringLiteral("/token_app"), parseCodefromUri(uri), verifier, m_psc);
}

void OzmClient::receiveSignerOauthUri(QString uri)
{
    qDebug().noquote() << "Receive Signer Oauth uri: " + LogRedaction::url(QUrl(uri));
    if (!acceptRedirect(uri))
        return;
    if (isDenied(uri)) {
        m_codeVerifier.clear();
        // The denial is reported with 0 as its first argument, where receiveOauthUri passes 1001.
        // The status record is the same in both, so listeners that need one test for both paths
        // should look at its code.
        emit error(0, deniedStatus());
        return;
    }
    const QString verifier = std::exchange(m_codeVerifier, QString());
    oauthToken(signerRoot + QStringLiteral("/token"), parseCodefromUri(uri), verifier, m_psc);
}
#endif

QString OzmClient::parseCodefromUri(QString uri)
{
    return queryValue(uri, QStringLiteral("code"));
}

void OzmClient::oauthToken(QString path, QString code, QString verifier, PscEnum psc)
{
    // Stored again because this method can be called with a PSC of its own, and oauthTokenFinished
    // reads the member to name the PSC in its error text.
    this->m_psc = psc;
    // qOverload is needed because oauthTokenFinished is both this reply handler and the signal
    // that carries the parsed token.
    attach(qOverload<QNetworkReply *>(&OzmClient::oauthTokenFinished));
    QNetworkRequest request(QUrl(m_host + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray form = formBody({{"grant_type", "client_credentials"},
                                      {"code", code},
                                      {"code_verifier", verifier},
                                      {"psc", pscName(psc)},
                                      {"client_id", QString()},
                                      {"client_secret", QString()}});
    m_manager->post(request, form);
}

void OzmClient::oauthTokenFinished(QNetworkReply *reply)
{
    qInfo() << "Oauth token Finished";
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    qInfo().noquote() << "Oauth token status: " + QString::number(read.httpStatus);
    const tokenResponse token = parseToken(read.json);
    // The error field is looked at before the HTTP status, so a 200 reply whose body names an
    // error is still reported as a failure, with 200 as its HTTP status.
    if (!token.error.isEmpty()) {
        qInfo().noquote() << "Error: " + LogRedaction::remote(read.errorText);
        qInfo().noquote() << "Error title: " + LogRedaction::remote(token.error);
        qInfo().noquote() << "Error description: " + LogRedaction::remote(token.error_description);
        qInfo().noquote() << "Error uri: " + LogRedaction::remote(token.error_uri);
        emit error(read.httpStatus, {read.httpStatus, token.error,
                                     token.error_description + " - PSC: " + pscName(m_psc)});
        return;
    }
    if (!read.isSuccess() || token.access_token.isEmpty()) {
        // A failed exchange is no token, whatever the body holds.
        qInfo().noquote() << "Oauth token error: " + read.reason;
        // Nothing in the body named an error, so an empty status goes out and the HTTP status is
        // all the listener gets. A 200 reply without access_token ends here as well.
        emit error(read.httpStatus, status());
        return;
    }
    emit oauthTokenFinished(token);
}

void OzmClient::certificateDiscovery(QString accessToken)
{
    qInfo() << "Iniciando descoberta de certificados";
    attach(qOverload<QNetworkReply *>(&OzmClient::certificateDiscoveryFinished));
    QNetworkRequest request(endpoint(applicationRoot, QStringLiteral("/certificate-discovery")));
    request.setRawHeader("authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    m_manager->get(request);
}

void OzmClient::certificateDiscoveryFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    qDebug().noquote() << "response: " + LogRedaction::body(read.body);
    // Exactly 200 is required, not just any success status. The failure record is read from the
    // top level of the body, so an unreadable body gives code 0 and empty texts beside the real
    // HTTP status.
    if (read.httpStatus != 200) {
        qInfo().noquote() << "error: " + read.errorText;
        emit error(read.httpStatus, parseStatus(read.json));
        return;
    }
    const QList<PSCCertificate> certificates = parseCertificates(read.json);
    qInfo() << "Descoberta de certificados finalizada";
    // An empty list is still a success: a reply with no certificates array reaches listeners this
    // way and not through error().
    emit certificateDiscoveryFinished(certificates);
}

void OzmClient::windowClosed()
{
    // No HTTP reply lies behind this error, so the local code 10 fills both the HTTP argument and
    // the status record.
    emit error(10, {10, QString(),
                    QStringLiteral("Janela de comunicação com o PSC fechada pelo usuário")});
}
