/*
 * Finds an access token for the chosen certificate and has the server sign with it. startFlow
 * tries the cheapest source first: the token table, then the connected certificate's token, then
 * an authorisation that comes back through authorizeFinished. Each path ends in the two-argument
 * sign, with driverSign as the opposite of startFlag. Failures meet in error(), which either shows
 * a message or gives the client away for a credit request.
 */
#include "signer_flows/HSMSignerFlow.h"
#include "signer_flows/ServerErrorText.h"

#include "Config.h"
#include "base/Clock.h"
#include "dao/CertificateTransaction.h"
#include "dao/TokenTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/OzmClient.h"

#include <QDateTime>
#include <QDebug>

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

bool HSMSignerFlow::isPscSuported(CertificateDAO chosen)
{
    return OzmClient::pscEnum(chosen.psc) != NOT_SUPPORTED;
}

void HSMSignerFlow::startFlow(CertificateDAO chosen, bool flag)
{
    // Checked before the certificate is kept or a request is made. Status -2 has its own row in
    // the error table, and the provider's name travels as the detail that fills the row's
    // placeholder.
    if (!isPscSuported(chosen)) {
        error(0, {-2, QStringLiteral("PSC_NOT_SUPPORTED"), chosen.psc});
        return;
    }
    certificate = chosen;
    startFlag = flag;
    const QString stored = TokenTransaction::getValidToken(certificate.serial);
    if (!stored.isEmpty()) {
        sign(stored, !startFlag);
        return;
    }
    // A connected certificate may still have an empty token; the flow then falls through to the
    // authorisation.
    if (certificate.connection) {
        const QString connected =
            CertificateTransaction::getConnectionCertificateToken().access_token;
        if (!connected.isEmpty()) {
            sign(connected, !startFlag);
            return;
        }
    }
    getAccessToken();
}

void HSMSignerFlow::getAccessToken()
{
    UtilsFactory::getUtils()->showLoadingDialog(company, signingText);
    client->disconnect();
    connect(client, qOverload<TokenResponse>(&OzmClient::oauthTokenFinished), this,
            &HSMSignerFlow::authorizeFinished);
    connect(client, &OzmClient::error, this, &HSMSignerFlow::error);
    const int minutes = passwordMinutes();
    // A setting of 30 minutes asks for a signature session of 1800 seconds; 0 asks for
    // MULTI_SIGNATURE with a lifetime of 0, and authorizeFinished then stores no token.
    const ScopeEnum scope = minutes != 0 ? SIGNATURE_SESSION : MULTI_SIGNATURE;
    client->signerAuthorize(code, OzmClient::pscEnum(certificate.psc), certificate.identifier,
                            minutes * 60, scope);
}

void HSMSignerFlow::authorizeFinished(TokenResponse token)
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    if (passwordMinutes() > 0) {
        // The expiry counts from now in UTC by the server's own figure: expires_in of 600 gives
        // ten minutes, whatever lifetime was asked for.
        const QDateTime validity = Clock::currentDateTimeUtc().addSecs(token.expires_in);
        TokenTransaction::insertToken(TokenDAO(certificate.serial, token.access_token, validity));
    }
    sign(token.access_token, !startFlag);
}

void HSMSignerFlow::sign(QString accessToken)
{
    sign(std::move(accessToken), false);
}

void HSMSignerFlow::sign(QString accessToken, bool driverSign)
{
    const bool plain = company == QLatin1String("Assinando documento");
    UtilsFactory::getUtils()->showLoadingDialog(company, plain ? QString() : signingText);
    // Clears the authorisation step's connections and the constructor's error connection, so one
    // answer runs one slot once. The new connections stand before the request, so an answer given
    // during syncSign is heard too.
    client->disconnect();
    connect(client, &OzmClient::error, this, &HSMSignerFlow::error);
    connect(client, qOverload<SignatureResponse>(&OzmClient::signFinished), this,
            &SignerFlow::signFinished);
    qDebug().noquote() << "driverSign: " + QString(driverSign ? "true" : "false");
    if (sync)
        client->syncSign(code, accessToken, driverSign);
    else
        client->sign(code, accessToken, driverSign);
}

void HSMSignerFlow::error(int, Status status)
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    qDebug().noquote() << "Status code: " + QString::number(status.code);
    constexpr auto context = ServerErrorText::Context::CloudSigning;
    if (!ServerErrorText::isKnown(context, status.code)) {
        qInfo().noquote() << ServerErrorText::unknownText(status.code);
        qInfo().noquote() << ServerErrorText::unknownErrorLine(code, company, status);
    }
    // 217 has no row in the table, so it is logged above as unknown, but it leads to the credit
    // request instead of a warning.
    if (status.code == 217)
        handOverForCredit();
    else
        UtilsFactory::getUtils()->showWarningDialog(ServerErrorText::message(context, status), true,
                                                    company);
    // Emitted on both branches and last: after a hand-over the flow no longer owns the client, so
    // a receiver may delete the flow without ending the credit request.
    emit erroSigning();
}

void HSMSignerFlow::handOverForCredit()
{
    // The credit dialog calls the client back after this flow is gone.
    OzmClient *creditClient = takeClient();
    // The flow's destructor now leaves the client alone, so the client deletes itself once the
    // credit request has finished.
    connect(creditClient, &OzmClient::creditFinished, creditClient, &QObject::deleteLater);
    creditClient->askReleaseCredit(certificate.identifier, startFlag);
}
