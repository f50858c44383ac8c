/*
 * Sends two kinds of password grant and handles both answers in one place. pwdAuthorize puts the
 * client credentials and the user name in its JSON body, while signerPwdAuthorize sends neither
 * and carries a code in a request header instead. Both name the same handler through attach before
 * they post. That handler ends in either the error signal or the signal that carries the filled
 * response.
 */
#include "webclient/OzmClient.h"

#include "crypto/SecretWipe.h"
#include "webclient/signer_ozm/ClientCredentials.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// The password grants of signer-ozm: the server trades the provider's
// one-time code for an access token. Codes, tokens and the client secret
// stay out of the log.

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");
const QString applicationRoot = QStringLiteral("/ozm/restful/application");

} // namespace

void OzmClient::pwdAuthorize(QString username, QString password, PscEnum psc, int lifetime,
                             ScopeEnum scope)
{
    qInfo() << "Solicitando autorização por senha ao PSC";
    // pwdAuthorizeFinished is overloaded: one form takes the reply and handles it, the other is
    // the signal with the parsed response. qOverload picks the first.
    attach(qOverload<QNetworkReply *>(&OzmClient::pwdAuthorizeFinished));
    QNetworkRequest request(endpoint(applicationRoot, QStringLiteral("/oauth/pwd_authorize")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const ClientCredentials &credentials = ClientCredentials::inUse();
    const QJsonObject body{{QStringLiteral("client_id"), credentials.id},
                           {QStringLiteral("client_secret"), credentials.secret},
                           {QStringLiteral("username"), username},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("scope"), scopeName(scope)},
                           {QStringLiteral("lifetime"), lifetime},
                           {QStringLiteral("psc"), pscName(psc)}};
    // Must stay after the body is built, which reads the password.
    SecretWipe::wipe(password);
    m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void OzmClient::signerPwdAuthorize(QString code, QString password, PscEnum psc, int lifetime,
                                   ScopeEnum scope)
{
    qInfo() << "Solicitando autorização por senha ao PSC para assinatura";
    // A lifetime of 0 replaces the scope as well: 0 with SIGNATURE_SESSION goes out as 300 with
    // SINGLE_SIGNATURE. Other values are sent as given.
    if (lifetime == 0) {
        lifetime = 300;
        scope = ScopeEnum(0);
    }
    attach(qOverload<QNetworkReply *>(&OzmClient::pwdAuthorizeFinished));
    QNetworkRequest request(endpoint(signerRoot, QStringLiteral("/pwd_authorize")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("code", code.toUtf8());
    const QJsonObject body{{QStringLiteral("password"), password},
                           {QStringLiteral("scope"), scopeName(scope)},
                           {QStringLiteral("lifetime"), lifetime},
                           {QStringLiteral("psc"), pscName(psc)}};
    SecretWipe::wipe(password);
    m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void OzmClient::pwdAuthorizeFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    qInfo().noquote() << "Autorização por senha, status: " + QString::number(read.httpStatus);
    // Only 200 counts as a grant; another success code such as 201 also ends in the error signal.
    if (read.httpStatus != 200) {
        emit error(read.httpStatus, {read.httpStatus, QString(), read.errorText});
        return;
    }
    pwdResponse response;
    // A missing field reads as an empty string, or as 0 for expires_in. Only the access token is
    // required, so receivers must expect the others to be empty.
    response.access_token = read.json.value(QStringLiteral("access_token")).toString();
    response.expires_in = read.json.value(QStringLiteral("expires_in")).toInt(0);
    response.token_type = read.json.value(QStringLiteral("token_type")).toString();
    response.scope = read.json.value(QStringLiteral("scope")).toString();
    response.slot_alias = read.json.value(QStringLiteral("slot_alias")).toString();
    // The error below carries code 200, because the HTTP exchange itself succeeded; receivers must
    // not read that code as a success.
    if (response.access_token.isEmpty()) {
        // A grant without a token is a failed grant, whatever else it holds.
        emit error(read.httpStatus,
                   {read.httpStatus, QString(), QStringLiteral("Resposta sem token de acesso")});
        return;
    }
    emit pwdAuthorizeFinished(response);
}
