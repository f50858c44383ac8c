/*
 * Takes a certificate import either to a result dialog or to its next asynchronous step. The cloud
 * path has two halves: importHsmCertificate() keeps the request in members and asks for
 * authorisation, then importHsmCertificateStep2() reads those members when the token arrives and
 * starts the certificate discovery. A failure reported by the client goes to error() instead. The
 * file path hands over to startA1Import(), and storeA1InKeychain() relies on m_p12 and m_a1File
 * having been set by then.
 */
#include "ImportFlow.h"

#include "Config.h"
#include "crypto/Certificate.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_flows/ServerErrorText.h"
#include "webclient/OzmClient.h"

#include <QDebug>
#include <QUrl>

// Valmorinde's side of the import: the keychain store, connections, the
// provider authorisation in the browser and the import error dialog.

namespace {

const QString kImportTitle = QStringLiteral("Importação");
const QString kConnectionTitle = QStringLiteral("Conexão");
const QString kNotIcpBrasilText =
    QStringLiteral("Este certificado não é ICP-Brasil e não pode ser usado pelo Valmorinde. "
                   "Nada foi importado.");

Utils *utils()
{
    return UtilsFactory::getUtils();
}

} // namespace

void ImportFlow::importA1Certificate(QUrl file, bool certificateConnection)
{
    importA1Certificate(file.toString(), certificateConnection);
}

void ImportFlow::importA1Certificate(QString file, bool certificateConnection)
{
    qInfo().noquote() << "Importação de certificado A1 iniciada";
    startA1Import(file, certificateConnection);
}

// The parsed m_p12 serves only for the check, and its null test has to come first because the
// second condition dereferences it. The store itself works from the file name in m_a1File and the
// password.
void ImportFlow::storeA1InKeychain(const QString &password)
{
    // Stored, it would show in no list: refused before anything is kept.
    if (!m_p12 || !SOCertificateDao::isListedKind(m_p12->cert.get())) {
        qInfo().noquote() << "Certificado recusado: não é ICP-Brasil";
        utils()->showWarningDialog(kNotIcpBrasilText, true, kImportTitle);
        return;
    }
    qInfo().noquote() << "Iniciando escrita de certificado no SO";
    SOCertificateDao keychain;
    if (keychain.saveCertificateInKeyStore(m_a1File, password)) {
        qInfo().noquote() << "Certificado salvo com sucesso no SO";
        utils()->showWarningDialog(QStringLiteral("Certificado importado com sucesso"), false,
                                   kImportTitle);
    } else {
        qInfo().noquote() << "Erro ao salvar certificado no SO";
        utils()->showWarningDialog(QStringLiteral("Erro ao importar certificado"), true,
                                   kImportTitle);
    }
}

void ImportFlow::wrongMasterKey()
{
    // The leading "1" is what Qt's SLOT() macro puts before a slot signature. Such names are
    // resolved at run time, so renaming one of these slots breaks the dialog without a compile
    // error.
    utils()->showWrongPasswordDialog(QStringLiteral("Senha mestra inválida"), true, kImportTitle,
                                     this, "1resetPasswordDialog()", nullptr,
                                     "1requestMasterKey()");
}

void ImportFlow::resetPasswordDialog()
{
    qInfo().noquote() << "Resetando senha mestra para importação de certificado";
    // Nothing is erased yet: resetPassword() runs only as a slot of this dialog, and the other
    // slot leads back to the master key prompt.
    utils()->showWarningDialog(QStringLiteral("Reiniciar a senha mestra irá APAGAR os certificados "
                                              "salvos e será preciso "
                                              "importá-los novamente. Deseja continuar?"),
                               true, kImportTitle, this, "1resetPassword()", "1requestMasterKey()");
}

void ImportFlow::resetPassword()
{
    utils()->resetMasterPassword();
    utils()->showWarningDialog(QStringLiteral("Realize a importação dos certificados novamente."),
                               false, kImportTitle);
}

void ImportFlow::connectCertificate(CertificateDAO record, const QString &password,
                                    bool keepPassword)
{
    // The record is passed by value, so the flag is set on this copy, which is the one stored
    // below.
    record.connection = true;
    // An empty certificate field in the record found means that the serial is not stored yet. The
    // test precedes both writes, so a duplicate leaves the stored connection, its password and the
    // timer untouched.
    if (!CertificateTransaction::getCertBySerial(record.serial).certificate.isEmpty()) {
        utils()->showWarningDialog(QStringLiteral("Certificado já importado"), true,
                                   kConnectionTitle);
        return;
    }
    CertificateTransaction::setConnectionCertificate(record);
    if (keepPassword)
        CertificateTransaction::setConnectionCertificatePassword(password);
    utils()->showWarningDialog(QStringLiteral("Conexão de certificado feita com sucesso"), false,
                               kConnectionTitle);
    Config::getInstance()->startTimer();
}

void ImportFlow::openChooseCertTypeConnection()
{
    utils()->OpenChooseCertType(this);
}

void ImportFlow::openChooseHSMConnection()
{
    utils()->OpenChooseHSM(this);
}

void ImportFlow::importHsmCertificate(QString psc, bool certificateConnection,
                                      bool saveTokenForSign)
{
    qInfo().noquote() << "Iniciando importação/conexao de certificado HSM "
                             + QString::fromLatin1(certificateConnection ? "true" : "false") + " - "
                             + QString::fromLatin1(saveTokenForSign ? "true" : "false");
    if (certificateConnection)
        utils()->showLoadingDialog(
            kConnectionTitle,
            QStringLiteral("Realizando comunicação com PSC para conexão de certificado..."));
    else
        utils()->showLoadingDialog(kImportTitle,
                                   QStringLiteral("Realizando comunicação com PSC para "
                                                  "importação de certificado..."));
    // The authorisation finishes later through a signal, so the request has to survive in members;
    // the second step reads m_certificateConnection to decide whether the token is stored.
    this->m_psc = psc;
    this->m_certificateConnection = certificateConnection;
    this->m_saveTokenForSign = saveTokenForSign;
    // Without arguments this drops the connections of all the client's signals to all receivers.
    // If they stayed, a second import would run the second step twice for one token.
    m_client->disconnect();
    connect(m_client, qOverload<TokenResponse>(&OzmClient::oauthTokenFinished), this,
            &ImportFlow::importHsmCertificateStep2);
    connect(m_client, &OzmClient::error, this, &ImportFlow::error);
    qInfo().noquote() << "Solicitando autorização OAuth de PSC para importação/conexao de "
                         "certificado HSM";
    // A connection asks for the configured number of seconds under SIGNATURE_SESSION; a plain
    // import asks for 300 under MULTI_SIGNATURE.
    if (certificateConnection)
        m_client->oauthAuthorize(OzmClient::pscEnum(psc), QString(),
                                 Config::getSecondsCertificateConnection(), SIGNATURE_SESSION);
    else
        m_client->oauthAuthorize(OzmClient::pscEnum(psc), QString(), 300, MULTI_SIGNATURE);
}

void ImportFlow::importHsmCertificate(QString psc, bool certificateConnection)
{
    importHsmCertificate(psc, certificateConnection, false);
}

void ImportFlow::importHsmCertificateStep2(TokenResponse token)
{
    qInfo().noquote() << "Autorização OAuth de PSC para certificado HSM realizada com sucesso";
    m_identifier = token.authorized_identification;
    this->m_token = token;
    // Only a connection keeps its token in the store, and it does so before discovery starts. A
    // plain import has it in m_token alone.
    if (m_certificateConnection)
        CertificateTransaction::setConnectionCertificateToken(token);
    discoverCertificates(token.access_token);
}

void ImportFlow::error(int httpCode, Status status)
{
    // The loading dialog opened by importHsmCertificate() is closed before the warning takes its
    // place.
    utils()->closeLoadingDialog();
    qWarning().noquote() << "Erro de importação de certificado. Código: "
                                + QString::number(status.code);
    constexpr auto context = ServerErrorText::Context::Import;
    // An unknown code adds two log lines, the only use of httpCode here; known and unknown codes
    // both reach the dialog below.
    if (!ServerErrorText::isKnown(context, status.code)) {
        qInfo().noquote() << ServerErrorText::unknownText(status.code);
        qInfo().noquote() << ServerErrorText::unknownImportLine(httpCode, kImportTitle, status);
    }
    utils()->showWarningDialog(ServerErrorText::message(context, status), true, kImportTitle);
}
