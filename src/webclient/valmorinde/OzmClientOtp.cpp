/*
 * Obtains, stores and invalidates the seed of a one-time password. oauthAuthorizeOTP sends a
 * challenge, and the answer either names a page for the web view or goes straight to storeOtp. The
 * web view's result comes back through receiveOauthUriOTP, which opens a gateway session for an
 * ozm link or trades the code for a seed in oauthTokenOTP. The verifier, certificate, type,
 * provider and code wait in members between these steps, so a second tokenization started on the
 * same client overwrites the first one's values.
 */
#include "webclient/OzmClient.h"

#include "Config.h"
#include "crypto/valmorinde/Totp.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "gateway/ConexaoModel.h"
#include "gateway/SlotSocket.h"
#include "signer_build_settings.h"
#include "webclient/LogRedaction.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <cmath>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");
const QString a1Provider = QStringLiteral("VALMORINDE_SIGNER");
constexpr int kMaxOtpLifetime = 3600;

QString urlOf(const QString &uri)
{
    return LogRedaction::url(QUrl(uri));
}

status otpFailure(int code, const QString &name, const QString &text)
{
    return {code, name, text};
}

} // namespace

const QString OzmClient::otpTitle = QStringLiteral("Tokenização");

// Writes to seed and lifetime only after both have passed; on false the caller's values are
// untouched.
bool OzmClient::readOtpSeed(const QJsonObject &json, QString *seed, int *lifetime)
{
    const QString text = json.value(QStringLiteral("otp_seed")).toString();
    const QJsonValue expires = json.value(QStringLiteral("expires_in"));
    const double seconds = expires.toDouble(-1);
    // The default of -1 and isDouble refuse an expires_in that is missing or sent as text. 30.5
    // fails the whole-number test, 0 and 3601 fail the range, and 1 and 3600 pass, so the cast to
    // int below loses nothing.
    if (text.size() < Totp::kMinSeedLength || text.size() > Totp::kMaxSeedLength
        || !expires.isDouble() || seconds != std::floor(seconds) || seconds < 1
        || seconds > kMaxOtpLifetime)
        return false;
    *seed = text;
    *lifetime = int(seconds);
    return true;
}

// The unnamed int is ignored: the lifetime sent to the server comes from Config::getSecondsOTP().
void OzmClient::oauthAuthorizeOTP(QString psc, QString loginHint, QString certificatePem, int,
                                  ScopeEnum scope)
{
    qDebug() << "Oauth Authorize OTP";
    detach();
    const OauthChallenge pair = generateOauthChallenge();
    this->m_psc = pscEnum(psc);
    // Settled now from the provider asked for and stored with the seed later: VALMORINDE_SIGNER
    // gives A1, every other name gives HSM.
    m_otpType = psc == a1Provider ? QStringLiteral("A1") : QStringLiteral("HSM");
    // Only the challenge goes out with this request. The verifier stays here until oauthTokenOTP
    // sends it, which lets the server check that both requests come from the same client, as PKCE
    // works.
    m_codeVerifier = pair.verifier;
    // Base64url of the whole PEM text. The same encoded value goes into this request, the token
    // request and the stored details.
    m_otpCertificate =
        QString::fromLatin1(certificatePem.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    QUrl url = endpoint(signerRoot, QStringLiteral("/authorize_otp_app"));
    url.setQuery(
        QString::fromLatin1(formBody({{"response_type", "code"},
                                      {"code_challenge", pair.challenge},
                                      {"code_challenge_method", "S256"},
                                      {"scope", scopeName(scope)},
                                      {"lifetime", QString::number(Config::getSecondsOTP())},
                                      {"psc", psc},
                                      {"login_hint", loginHint},
                                      {"certificate", m_otpCertificate},
                                      {"signerVersion", SIGNER_VERSION},
                                      {"client_id", QString()}})));
    attach(&OzmClient::OTPAuthFinished);
    m_manager->get(QNetworkRequest(url));
}

void OzmClient::OTPAuthFinished(QNetworkReply *reply)
{
    detach();
    qInfo() << "OTPAuthFinished";
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    if (read.httpStatus != 200) {
        qInfo().noquote() << "error: " + LogRedaction::remote(read.errorText);
        emit error(read.httpStatus,
                   otpFailure(read.httpStatus, QString(),
                              QStringLiteral("Não foi possível fazer a tokenização: o servidor "
                                             "respondeu com o código %1.")
                                  .arg(read.httpStatus)));
        return;
    }
    const QString page = read.json.value(QStringLiteral("oauth_url")).toString();
    // A page means that the user must still authorise, and the flow goes on in receiveOauthUriOTP.
    // Without one, the reply itself has to hold the seed, and it is stored with no success dialog.
    if (!page.isEmpty()) {
        UtilsFactory::getUtils()->webViewAuthorize(page, this, "1receiveOauthUriOTP(QString)",
                                                   "1windowClosed()", false);
        return;
    }
    storeOtp(read.json, m_otpCode, false);
}

// Stores a usable seed with the tokenization's details; a reply without
// one stores nothing and is an error.
void OzmClient::storeOtp(const QJsonObject &json, const QString &code, bool announce)
{
    QString seed;
    int lifetime = 0;
    if (!readOtpSeed(json, &seed, &lifetime)) {
        qInfo() << "Resposta de tokenização sem OTP válido";
        // The HTTP status is not known here, so the code is 200 even for a refused seed; receivers
        // tell this case by the name INVALID_OTP.
        emit error(200, otpFailure(200, QStringLiteral("INVALID_OTP"),
                                   QStringLiteral("O servidor não entregou um OTP válido. "
                                                  "Nada foi guardado.")));
        return;
    }
    // The verifier belongs to one exchange, so it is dropped once a valid seed has arrived.
    m_codeVerifier.clear();
    Config::getInstance()->setTOTPInfos(seed, QString::number(lifetime), m_otpCertificate,
                                        m_otpType, code);
    if (announce)
        UtilsFactory::getUtils()->showWarningDialog(
            QStringLiteral("Tokenização realizada com sucesso!"), false, otpTitle, nullptr, nullptr,
            nullptr, true, QStringLiteral("Ok"), QStringLiteral("Cancelar"));
}

void OzmClient::receiveOauthUriOTP(QString uri)
{
    qDebug() << "receiveOauthUriOTP";
    // The web view's result can be this fixed word instead of an address, so it is compared before
    // the text is treated as one.
    if (uri == QLatin1String("incompatibleVersion")) {
        qInfo() << "Incompatible version";
        emit error(426, {426, QString(), outdatedVersionText});
        return;
    }
    // Must come before the test for an ozm link: a link that ends in
    // /oauth/authorize?error=user_denied matches both, and would otherwise be opened as a session.
    if (uri.contains(QLatin1String("?error=user_denied"))) {
        qInfo() << "Autorização negada";
        m_codeVerifier.clear();
        emit error(1001, otpFailure(1001, QStringLiteral("user_denied"),
                                    QStringLiteral("Erro durante o processo de Autorização: \n\n"
                                                   "Autorização negada pelo PSC")));
        return;
    }
    qInfo().noquote() << "Receive Oauth uri: " + urlOf(uri);
    // A link to the configured host opens a gateway session and requests no token. Other addresses
    // go on to the token request with the code parsed from them.
    if (uri.startsWith(QStringLiteral("ozm://") + Config::linkHost()
                       + QStringLiteral("/oauth/authorize"))) {
        openOtpSession(uri);
        return;
    }
    oauthTokenOTP(signerRoot + QStringLiteral("/token_otp_app"), parseCodefromUri(uri),
                  m_codeVerifier, m_psc);
}

// The gateway session of the one-time password. It goes to the program's
// session list, so the user sees it and invalidation ends it; its code
// becomes the one-time password's code.
void OzmClient::openOtpSession(const QString &link)
{
    ConexaoModel *list = Config::conexaoModel;
    // The client's own list is made only when the program has none, and is reused by later
    // sessions.
    if (!list) {
        if (!m_otpSessions)
            m_otpSessions = new ConexaoModel(this);
        list = m_otpSessions;
    }
    SlotSocket *session = list->createSocketInternal(link);
    // On failure neither the kept session code nor the configured one has changed.
    if (!session) {
        emit error(0, otpFailure(0, QStringLiteral("INVALID_LINK"),
                                 QStringLiteral("Não foi possível abrir a conexão do OTP.")));
        return;
    }
    // Kept here as well as in Config, so that invalidateOTP can still find this session if the
    // configured code has changed since.
    m_otpSessionCode = session->getAuthorizeDao().code;
    Config::getInstance()->setTOTPCode(m_otpSessionCode);
}

void OzmClient::oauthTokenOTP(QString path, QString code, QString verifier, PscEnum psc)
{
    detach();
    const QUrl url(m_host + path);
    qDebug().noquote() << "url: " + LogRedaction::url(url);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray form = formBody({{"grant_type", "client_credentials"},
                                      {"code", code},
                                      {"code_verifier", verifier},
                                      {"client_id", QString()},
                                      {"psc", pscName(psc)},
                                      {"lifetime", "30"},
                                      {"certificate", m_otpCertificate}});
    // The handler receives only the reply, so the code waits here to be stored with the seed.
    m_otpCode = code;
    attach(&OzmClient::oauthTokenOTPFinished);
    m_manager->post(request, form);
}

void OzmClient::oauthTokenOTPFinished(QNetworkReply *reply)
{
    qInfo() << "Oauth token OTP Finished";
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    // The seed in the body decides, not the HTTP status; storeOtp still checks its length and
    // lifetime before it keeps anything.
    if (!read.json.value(QStringLiteral("otp_seed")).toString().isEmpty()) {
        storeOtp(read.json, m_otpCode, true);
        return;
    }
    qInfo().noquote() << "Error: " + LogRedaction::remote(read.errorText);
    qInfo().noquote() << "json: " + LogRedaction::body(read.body);
    const QString name = read.json.value(QStringLiteral("status"))
                             .toObject()
                             .value(QStringLiteral("name"))
                             .toString();
    // Only this name gets its own text, which tells the user which provider did not answer.
    if (name == QLatin1String("TIMEOUT")) {
        emit error(read.httpStatus,
                   otpFailure(read.httpStatus, name,
                              QStringLiteral("Erro ao fazer a tokenização:\n A autenticação no "
                                             "serviço %1 está fora do ar. Entre em contato com o "
                                             "fornecedor.\n")
                                  .arg(pscName(m_psc))));
        return;
    }
    // With no seed and no TIMEOUT, storeOtp is left to judge the reply, so INVALID_OTP is reported
    // from one place.
    storeOtp(read.json, m_otpCode, true);
}

void OzmClient::invalidateOTP()
{
    qInfo() << "Invalidate OTP";
    detach();
    Config *config = Config::getInstance();
    // Both lists are searched because openOtpSession uses the client's own one when the program
    // had none at that moment. The sessions are removed before the request is posted, so this does
    // not depend on the server's answer.
    for (ConexaoModel *list : {Config::conexaoModel, m_otpSessions}) {
        if (!list)
            continue;
        list->removeSocket(config->getTOTPCode());
        // The session's code may differ from the configured one, so it is removed separately; it
        // is empty when no session was opened or it was already invalidated.
        if (!m_otpSessionCode.isEmpty())
            list->removeSocket(m_otpSessionCode);
    }
    m_otpSessionCode.clear();
    QNetworkRequest request(endpoint(signerRoot, QStringLiteral("/invalidate_otp_app")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    attach(&OzmClient::OTPInvalidateFinished);
    m_manager->post(request, formBody({{"certificate", config->totpCertificate()},
                                       {"seed", config->totpSeed()}}));
}

// The answer is only logged: no signal tells the caller whether the server accepted the request.
void OzmClient::OTPInvalidateFinished(QNetworkReply *reply)
{
    detach();
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    qInfo() << "OTP Invalidate Finished";
    qInfo().noquote() << "json: " + LogRedaction::body(read.body);
}
