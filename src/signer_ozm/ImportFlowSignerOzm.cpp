/*
 * Imports certificates by two routes. The cloud route checks the identifier, asks for an access
 * token and, once that arrives by signal, goes on to discoverCertificates(). The card route finds
 * the one connected card, loads a PKCS#11 module for it, asks for the PIN, reads the certificates
 * and stores the chosen one. Card steps leave their state in members (m_p11Core, m_reader,
 * m_moduleName, m_certificates) for the next, since dialogs answer through slots.
 */
#include "ImportFlow.h"

#include "CertificadoModel.h"
#include "crypto/P11Certificate.h"
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/PCSCScan.h"
#include "crypto/SCBinder.h"
#include "crypto/SecretWipe.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/OzmClient.h"

#include <QDebug>
#include <QRegularExpression>

// signer-ozm's side of the import: cloud certificates through the password
// grant and smart-card certificates into the table.

namespace {

const QString importTitle = QStringLiteral("Importação");
const QString noCardText =
    QStringLiteral("Não há SmartCard conectado, por favor insira um SmartCard no computador.");

void warn(const QString &message)
{
    UtilsFactory::getUtils()->showWarningDialog(message, true, importTitle);
}

CertificateDAO cardRecord(p11certificate *cert, const QString &cardSerial, const QString &module)
{
    CertificateDAO record;
    // Card fields follow readX509(), so nothing it fills in can replace them; serial and module
    // name are what A3Manager later uses to find the token.
    record.readX509(cert->x509.get());
    record.type = QStringLiteral("A3");
    record.token_serial = cardSerial;
    record.token_driver = module;
    return record;
}

} // namespace

// Strips punctuation and judges by length alone: "000.000.000-00" gives 11 digits and passes,
// while 12 digits give an empty string, which importHsmCertificate() takes as invalid.
QString ImportFlow::identifierDigits(const QString &typed)
{
    static const QRegularExpression nonDigits(QStringLiteral("\\D+"));
    QString digits = typed;
    digits.remove(nonDigits);
    return digits.size() == 11 || digits.size() == 14 ? digits : QString();
}

void ImportFlow::importHsmCertificate(QString psc, QString identifier, QString otp)
{
    const QString digits = identifierDigits(identifier);
    if (digits.isEmpty()) {
        // The one-time password is wiped on this early exit too.
        SecretWipe::wipe(otp);
        warn(QStringLiteral("CPF ou CNPJ inválido. Informe os 11 dígitos do CPF ou os 14 dígitos "
                            "do CNPJ."));
        return;
    }
    UtilsFactory::getUtils()->showLoadingDialog(
        importTitle,
        QStringLiteral("Realizando comunicação com PSC para importação de certificado..."));
    qInfo().noquote() << "Importação de certificado HSM iniciada. PSC: "
                             + OzmClient::pscName(OzmClient::pscEnum(psc))
                             + " - servidor: " + m_client->getHost();
    this->m_identifier = digits;
    this->m_psc = psc;
    // Drops the client's earlier connections, whoever made them; otherwise a second import would
    // run importHsmCertificateStep2() twice for one answer.
    m_client->disconnect();
    connect(m_client, qOverload<PWDResponse>(&OzmClient::pwdAuthorizeFinished), this,
            &ImportFlow::importHsmCertificateStep2);
    connect(m_client, &OzmClient::error, this, &ImportFlow::error);
    // Sent after both signals are connected, so no answer can be missed.
    m_client->pwdAuthorize(digits, otp, OzmClient::pscEnum(psc), 300, SIGNATURE_SESSION);
    SecretWipe::wipe(otp);
}

void ImportFlow::importHsmCertificateStep2(PWDResponse pwdResponse)
{
    qInfo().noquote() << "Autorização de PSC para certificado HSM realizada com sucesso";
    discoverCertificates(pwdResponse.access_token);
    // The token is wiped once discoverCertificates() returns, so that call must take what it needs
    // before then.
    SecretWipe::wipe(pwdResponse.access_token);
}

void ImportFlow::wrongMasterKey()
{
    UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("Chave mestra inválida"), true,
                                                QStringLiteral("Aviso"));
}

// The log gets the code alone; the detail text is shown to the user.
void ImportFlow::error(int, Status status)
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    qWarning().noquote() << "Erro de importação de certificado. Código: "
                                + QString::number(status.code);
    warn(QStringLiteral("Erro durante a importação: ") + status.detail);
}

void ImportFlow::importA3Certificate()
{
    // A P11SilentError ends the import without a dialog; a P11Error shows its text.
    try {
        startA3Import();
    } catch (const P11SilentError &) {
    } catch (const P11Error &error) {
        warn(error.getErrorMessage());
    }
}

void ImportFlow::startA3Import()
{
    PCSCScan scan;
    scan.init();
    const QStringList atrs = scan.getATRs();
    // Exactly one card may be present, because later steps use the first ATR and the first usable
    // reader without asking which.
    if (atrs.size() > 1) {
        warn(QStringLiteral(
            "Durante a importação manter apenas 1 SmartCard conectado ao computador."));
        return;
    }
    if (atrs.isEmpty()) {
        warn(noCardText);
        return;
    }
    SCBinder binder;
    binder.loadDefaults(Utils::getSignerHome() + QStringLiteral("/knowns_atr"));
    QStringList modules = binder.findLibs(atrs.first(), LINUX_OS);
    if (modules.isEmpty()) {
        warn(
            QStringLiteral("Não foi encontrado uma biblioteca para seu smart card, por favor entre "
                           "em contato com o suporte informando: \nATR = ")
            + scan.getATRs().value(0));
        return;
    }
    qInfo().noquote() << "P11 lib finded:" << modules.first();
    // The vendor module goes last: for found modules a and b, init() gets a, b, vendorModule.
    modules.append(vendorModule);
    newP11Core();
    // When no candidate loads, listing the readers throws the PKCS#11 layer's
    // own error, and that ends this step.
    m_moduleName = m_p11Core->init(modules);
    QList<SmartCardReader *> withCard;
    for (SmartCardReader *candidate : m_p11Core->loadSmartCardReaders()) {
        if (candidate->hasSmartCard() && candidate->getSmartCard()->isInitialized())
            withCard.append(candidate);
    }
    qInfo().noquote() << "Qlist SmartCards size: " + QString::number(withCard.size());
    if (withCard.isEmpty()) {
        warn(noCardText);
        return;
    }
    m_reader = withCard.first();
    UtilsFactory::getUtils()->askPasswordDialog(
        this, "1importA3CertificateStep2(QString)",
        QStringLiteral("Informe a senha do seu smart card."), importTitle);
}

void ImportFlow::newP11Core()
{
    // m_reader points into the old core, so it is cleared together with it.
    delete m_p11Core;
    m_reader = nullptr;
    m_p11Core = new P11Core(this);
}

void ImportFlow::importA3CertificateStep2(QString password)
{
    try {
        readCard(password);
    } catch (const P11SilentError &) {
    } catch (const P11Error &error) {
        warn(error.getErrorMessage());
    }
    // Reached after success, a refusal or a caught P11 error alike.
    SecretWipe::wipe(password);
}

void ImportFlow::readCard(const QString &password)
{
    if (!m_reader || !m_reader->userLogin(password)) {
        warn(QStringLiteral("Senha inválida."));
        return;
    }
    SmartCard *card = m_reader->getSmartCard();
    const QString cardSerial = card->getSerial();
    qInfo().noquote() << "SmartCard serial" << cardSerial;
    const QList<p11certificate *> cardCertificates = card->getCertificates();
    qInfo().noquote() << "smart cards size: " + QString::number(cardCertificates.size());
    m_certificates.clear();
    if (m_chooseModel)
        m_chooseModel->removeAll();
    for (p11certificate *cert : cardCertificates) {
        // Certificates without a legal identifier are left out; x509 is tested first because
        // legalIdentifier() is given its pointer.
        if (cert->x509 && !X509Manager::getInstace()->legalIdentifier(cert->x509.get()).isEmpty())
            m_certificates.append(cardRecord(cert, cardSerial, m_moduleName));
    }
    // Freed after the loop, since cardRecord() reads from these objects.
    qDeleteAll(cardCertificates);
    removeInvalidCerts();
    if (m_certificates.isEmpty()) {
        warn(QStringLiteral("Não há certificados válidos no seu smart card"));
        return;
    }
    // Three certificates, one without identifier and one dropped as invalid, leave one, which is
    // imported without a chooser.
    if (m_certificates.size() == 1) {
        importA3CertificateStep3(0, m_certificates.first().serial);
        return;
    }
    chooseAmong("1importA3CertificateStep3(int,QString)");
}

void ImportFlow::importA3CertificateStep3(int index, QString)
{
    // The index refers to m_certificates as readCard() left it; one outside it, such as -1,
    // imports nothing.
    if (index < 0 || index >= m_certificates.size())
        return;
    const CertificateDAO chosen = m_certificates.at(index);
    if (!CertificateTransaction::insertCertificate(chosen))
        return;
    // The model gets the row after the table accepted it, so this step adds nothing unsaved.
    if (m_certificateModel)
        m_certificateModel->append(chosen);
    UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("Certificado importado com sucesso"),
                                                false, importTitle);
}
