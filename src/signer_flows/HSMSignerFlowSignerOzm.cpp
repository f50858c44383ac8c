/*
 * Control runs from startFlow to sign, either at once with a stored token or by way of the
 * password dialog, getAccessToken and pwdAuthorizeFinished. The steps share the certificate, kept
 * by startFlow before anything else, and the one client. Each request first clears the client's
 * connections and makes its own, so an answer reaches only the step that waits for it.
 */
#include "signer_flows/HSMSignerFlow.h"

#include "Config.h"
#include "base/Clock.h"
#include "crypto/SecretWipe.h"
#include "dao/TokenTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/OzmClient.h"

#include <QDateTime>

// signer-ozm's cloud signing: a stored token, else the provider's one-time
// code traded for a token by the server (password grant). The code is wiped
// once sent and never logged.

namespace {

const QString signingText = QStringLiteral("Assinando...");

int passwordMinutes()
{
    return Config::getConfigValue(ConfigKeys::SAVE_PASSWORD).toInt();
}

} // namespace

HSMSignerFlow::HSMSignerFlow(QString code, QString host, QString company, bool sync,
                             QObject *parent)
    : SignerFlow(std::move(code), std::move(host), std::move(company), sync, parent)
{
}

void HSMSignerFlow::startFlow(CertificateDAO chosen, bool flag)
{
    startFlag = flag;
    startFlow(std::move(chosen));
}

void HSMSignerFlow::startFlow(CertificateDAO chosen)
{
    certificate = chosen;
    const QString stored = TokenTransaction::getValidToken(certificate.serial);
    if (!stored.isEmpty()) {
        sign(stored);
        return;
    }
    // The leading 1 is what Qt's SLOT() macro puts before a slot's signature. The text is not
    // checked by the compiler: renaming getAccessToken or changing its parameter needs the same
    // change here.
    UtilsFactory::getUtils()->askPasswordDialog(this, "1getAccessToken(QString)",
                                                QStringLiteral("Digite o OTP"), company);
}

void HSMSignerFlow::getAccessToken(QString pass)
{
    UtilsFactory::getUtils()->showLoadingDialog(company, signingText);
    // This also drops the error connection made in the SignerFlow constructor. Without it a
    // failure would run error() twice, once for each connection.
    client->disconnect();
    connect(client, qOverload<PWDResponse>(&OzmClient::pwdAuthorizeFinished), this,
            &HSMSignerFlow::pwdAuthorizeFinished);
    connect(client, &OzmClient::error, this, &HSMSignerFlow::error);
    client->signerPwdAuthorize(code, pass, OzmClient::pscEnum(certificate.psc),
                               passwordMinutes() * 60, SIGNATURE_SESSION);
    SecretWipe::wipe(pass);
}

void HSMSignerFlow::pwdAuthorizeFinished(PWDResponse pwdResponse)
{
    // The grant's wait ends here; signing shows its own.
    UtilsFactory::getUtils()->closeLoadingDialog();
    // With 0 minutes, also the result of toInt() on text that is no number, the token serves this
    // signing only. Otherwise its validity comes from the server's expires_in, not from the
    // configured minutes.
    if (passwordMinutes() > 0) {
        const QDateTime validity = Clock::currentDateTimeUtc().addSecs(pwdResponse.expires_in);
        TokenTransaction::insertToken(
            TokenDAO(certificate.serial, pwdResponse.access_token, validity));
    }
    sign(pwdResponse.access_token);
}

void HSMSignerFlow::sign(QString accessToken)
{
    UtilsFactory::getUtils()->showLoadingDialog(company, signingText);
    client->disconnect();
    connect(client, &OzmClient::error, this, &HSMSignerFlow::error);
    connect(client, qOverload<SignatureResponse>(&OzmClient::signFinished), this,
            &SignerFlow::signFinished);
    if (sync)
        client->syncSign(code, accessToken);
    else
        client->sign(code, accessToken);
}

void HSMSignerFlow::error(int, Status status)
{
    failWith(status);
}
