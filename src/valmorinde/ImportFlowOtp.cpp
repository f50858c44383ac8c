/*
 * Requests and withdraws the OTP tokenization of a stored certificate. createOTP() looks the
 * record up, notes its serial in Config::pendingOtpSerial and sends the authorisation, with
 * otpFailed() listening for errors. That serial marks the request under way: failure and
 * invalidation both clear it and stop listening to the client.
 */
#include "ImportFlow.h"

#include "Config.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/LogRedaction.h"
#include "webclient/OzmClient.h"

#include <QDebug>

namespace {

// The tokenization lifetime ImportFlow passes; the server call sends the
// configured one instead.
constexpr int kOtpLifetime = 300;

// No receiver and no slots are passed, so neither button calls back into the flow.
void showOtpMessage(const QString &message)
{
    UtilsFactory::getUtils()->showWarningDialog(message, true, OzmClient::otpTitle, nullptr,
                                                nullptr, nullptr, true, QStringLiteral("Ok"),
                                                QStringLiteral("Cancelar"));
}

} // namespace

int ImportFlow::createOTP(QString serial)
{
    qInfo().noquote() << "CreateOTP com certificado de serial: " + LogRedaction::remote(serial);
    const CertificateDAO cert = CertificateTransaction::getCertBySerial(serial);
    if (cert.serial.isEmpty() || cert.certificate.isEmpty()) {
        qInfo() << "Certificado não encontrado para o OTP";
        // A missing record takes the same road as a server failure, so the pending serial, the
        // page's loading state and the dialog are handled in one place. The code is 0 because no
        // HTTP exchange took place.
        otpFailed(0,
                  {0, QStringLiteral("NOT_FOUND"), QStringLiteral("Certificado não encontrado")});
        return 100;
    }
    qInfo().noquote() << "Certificado recuperado: " + cert.common_name + " - " + cert.type;
    Config::pendingOtpSerial = cert.serial;
    // A1 certificates go to the fixed signer provider; others use their own psc in upper case, so
    // "abc" is sent as "ABC".
    const QString psc =
        cert.type == QLatin1String("A1") ? QStringLiteral("VALMORINDE_SIGNER") : cert.psc.toUpper();
    // Drops only the connections to this object. Otherwise a second request would connect error()
    // twice and show two dialogs for one failure. Import connections made on the same client go as
    // well.
    m_client->disconnect(this);
    connect(m_client, &OzmClient::error, this, &ImportFlow::otpFailed);
    m_client->oauthAuthorizeOTP(psc, cert.identifier, cert.certificate, kOtpLifetime,
                                SIGNATURE_SESSION);
    return 100;
}

void ImportFlow::otpFailed(int httpCode, Status status)
{
    qInfo().noquote() << QStringLiteral("Tokenização falhou: %1 %2")
                             .arg(httpCode)
                             .arg(LogRedaction::remote(status.name));
    m_client->disconnect(this);
    Config::pendingOtpSerial.clear();
    Config::getInstance()->otpPageDoneLoading();
    // The detail text of the status wins; the general sentence appears only when it is empty.
    showOtpMessage(status.detail.isEmpty() ? QStringLiteral("Não foi possível fazer a tokenização.")
                                           : status.detail);
}

void ImportFlow::invalidateOTP()
{
    qInfo() << "Invalidando o OTP";
    // Disconnected before the server call, so an error of the invalidation itself does not open
    // the tokenization failure dialog.
    m_client->disconnect(this);
    Config::pendingOtpSerial.clear();
    m_client->invalidateOTP();
    Config::getInstance()->setTOTPInfos(QString(), QString(), QString(), QString(), QString());
}

int ImportFlow::createOTPAndroidSO()
{
    qInfo() << "CreateOTP com certificado SO android";
    return 100;
}

void ImportFlow::createOTPAndroidSOThread()
{
    qInfo() << "CreateOTP com certificado SO android";
}

void ImportFlow::quit()
{
    qInfo() << "Quit";
}
