/*
 * Runs certificate imports as chains of short steps, where a dialog or server answer calls the
 * next slot. An A1 file goes from startA1Import through the password dialog to
 * importA1CertificateStep2, which fills m_p12, and from there to the keychain or, by way of the
 * master password, to importA1CertificateStep3. Cloud certificates go from discoverCertificates
 * through m_certificates to importHsmCertificateStep4. Those last two steps end in finishImport,
 * which saves the record or connects it. Between steps the state lives in members, so a new import
 * overwrites that of an earlier one.
 */
#include "ImportFlow.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "base/Clock.h"
#include "crypto/Certificate.h"
#include "crypto/CryptoErrors.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/OzmClient.h"

#if defined(SIGNER_OZM_BUILD)
#include "crypto/P11Core.h"
#include "crypto/SmartCardReader.h"
#endif

#include <QDateTime>
#include <QDebug>
#include <QUrl>

namespace {

const QString kImportTitle = QStringLiteral("Importação");
const QString kConnectionTitle = QStringLiteral("Conexão");
const QString kImportedText = QStringLiteral("Certificado importado com sucesso");

// What the master password is called in the program's texts.
#if defined(SIGNER_OZM_BUILD)
const QString kMasterWord = QStringLiteral("chave mestra");
#else
const QString kMasterWord = QStringLiteral("senha mestra");
#endif

Utils *utils()
{
    return UtilsFactory::getUtils();
}

QString fileUrlText(const QString &file)
{
    const QUrl url(file);
    if (url.isLocalFile())
        return url.toString();
    return QUrl::fromLocalFile(file).toString();
}

} // namespace

ImportFlow::ImportFlow(CertificadoModel *chooseModel, CertificadoModel *certificateModel,
                       QObject *parent)
    : QObject(parent),
      m_chooseModel(chooseModel),
      m_certificateModel(certificateModel),
      m_client(new OzmClient(QString(), this))
{
    instance = this;
    connect(UtilsFactory::getUtils(), &Utils::loadingCancelled, this, &ImportFlow::cancelWait);
}

void ImportFlow::cancelWait()
{
    // The provider's redirect and the server's answers no longer reach the import.
    m_client->disconnect(this);
#if !defined(SIGNER_OZM_BUILD)
    // Another client may have been registered since; only this one is withdrawn.
    if (Config::redirectClient == m_client)
        Config::redirectClient = nullptr;
#endif
}

ImportFlow::~ImportFlow()
{
    // A newer object may have taken over instance, and then it must stay.
    if (instance == this)
        instance = nullptr;
}

ImportFlow *ImportFlow::getInstance()
{
    // The constructor stores itself in instance, and Config becomes its parent. Both models are
    // null in this case, so later steps test them before use.
    if (!instance)
        new ImportFlow(nullptr, nullptr, Config::getInstance());
    return instance;
}

QString ImportFlow::title() const
{
    return m_certificateConnection ? kConnectionTitle : kImportTitle;
}

void ImportFlow::importA1Certificate(QUrl file)
{
    importA1Certificate(file.toString());
}

void ImportFlow::importA1Certificate(QString file)
{
    qInfo().noquote() << "Importação de certificado A1 iniciada: " + file;
    startA1Import(file, false);
}

void ImportFlow::importA1Certificate(QString file, QString)
{
    importA1Certificate(file);
}

void ImportFlow::startA1Import(const QString &file, bool connection)
{
    m_certificateConnection = connection;
    // Kept as a URL text: QML hands over URLs, other callers plain paths.
    m_a1File = fileUrlText(file);
    // Without this, a failed or abandoned password step would leave the previous certificate for
    // importA1CertificateStep3 to save.
    m_p12.reset();
    openA1PasswordDialog();
}

void ImportFlow::openA1PasswordDialog()
{
    qInfo().noquote() << "Solicitando senha do certificado A1";
    // The leading 1 is what Qt's SLOT() macro puts before a signature. The slot is named as text,
    // so the compiler does not notice when it is renamed.
    utils()->askPasswordDialog(this, "1importA1CertificateStep2(QString)",
                               QStringLiteral("Informe a senha do certificado"), title());
}

void ImportFlow::importA1CertificateStep2(QString password)
{
    qInfo().noquote() << "Iniciando validação de senha do certificado A1";
    try {
        // m_p12 takes ownership. A wrong password arrives as an exception, before reset runs, and
        // the warning is given openA1PasswordDialog as its slot, which asks again for the same
        // m_a1File.
        m_p12.reset(X509Manager::getInstace()->openP12(QUrl(m_a1File).toLocalFile(), password));
    } catch (const PasswordError &passwordError) {
        qInfo().noquote() << "Senha do certificado inválida";
        utils()->showWarningDialog(passwordError.getErrorMessage(), true, title(), this,
                                   "1openA1PasswordDialog()");
        return;
    }
    if (!m_p12)
        return;
    qInfo().noquote() << (m_certificateConnection
                              ? "Senha do certificado conectado validada com sucesso"
                              : "Senha do certificado importado validada com sucesso");
#if defined(SIGNER_OZM_BUILD)
    // No keychain store here: the key goes to the table under the master password.
    masterKeyDecider();
#else
    storeA1InKeychain(password);
#endif
}

void ImportFlow::masterKeyDecider()
{
    qInfo().noquote() << "Verificando senha mestra";
    // A stored checker means a master password exists, and the one typed goes to checkKey; without
    // a checker the user makes a new one, which masterKeyCallback registers.
    if (!Config::getConfigValue(Config::PASSWORD_CHECKER).toString().isEmpty()) {
        qInfo().noquote() << "Solicitando Senha Mestra";
        openMKPasswordDialog();
        return;
    }
    qInfo().noquote() << "Primeira importação: cadastre a Senha Mestra";
    utils()->createPasswordDialog(
        this, "1masterKeyCallback(QString, bool)",
        QStringLiteral("Como esta é sua primeira importação, será necessário cadastrar uma nova ")
            + kMasterWord,
        false, kImportTitle);
}

void ImportFlow::requestMasterKey()
{
    openMKPasswordDialog();
}

void ImportFlow::openMKPasswordDialog()
{
    utils()->askPasswordDialog(this, "1checkKey(QString)",
                               QStringLiteral("Informe a %1 do Valmorinde.").arg(kMasterWord),
                               title());
}

void ImportFlow::masterKeyCallback(QString password, bool)
{
    Config::setConfigValue(Config::USED_BIOMETRY, QStringLiteral("false"));
    registerMasterKey(password);
}

void ImportFlow::masterKeyCallback(QString password)
{
    masterKeyCallback(password, false);
}

void ImportFlow::registerMasterKey(QString password)
{
    Utils::writeMasterKeyChecker(password);
    importA1CertificateStep3(password);
}

void ImportFlow::checkKey(QString password)
{
    if (utils()->validMasterKey(password)) {
        importA1CertificateStep3(password);
        return;
    }
    qInfo().noquote() << "Senha mestra inválida";
    wrongMasterKey();
}

void ImportFlow::importA1CertificateStep3(QString password)
{
    qInfo().noquote() << "Finalizando importação de certificado A1";
    // requestMasterKey can lead here with no file opened, in which case there is nothing to save.
    if (!m_p12)
        return;
    finishImport(CertificateDAO(m_p12.get(), password), true, password);
}

void ImportFlow::finishImport(CertificateDAO record, bool a1, const QString &password)
{
    // The key belongs to p12, which the next import releases.
    record.privateKey = nullptr;
#if !defined(SIGNER_OZM_BUILD)
    // A connected certificate goes no further here: no table row, no model entry and no
    // importFinished from this method.
    if (m_certificateConnection) {
        connectCertificate(record, password, a1);
        return;
    }
#else
    Q_UNUSED(password)
#endif
    if (!CertificateTransaction::insertCertificate(record))
        return;
    // Appended only once the table has taken the record, so a failed insert leaves the list as it
    // was.
    if (m_certificateModel)
        m_certificateModel->append(record);
    // Cloud certificates get the success dialog but not the signal.
    if (a1) {
        qInfo().noquote() << "Importação de certificado A1 finalizada";
        emit importFinished();
    }
    utils()->showWarningDialog(kImportedText, false, kImportTitle);
}

void ImportFlow::discoverCertificates(const QString &accessToken)
{
    // Drops every earlier connection of the client first; otherwise a second discovery would call
    // importHsmCertificateStep3 twice for one answer.
    m_client->disconnect();
    connect(m_client, qOverload<QList<PSCCertificate>>(&OzmClient::certificateDiscoveryFinished),
            this, &ImportFlow::importHsmCertificateStep3);
    connect(m_client, &OzmClient::error, this, &ImportFlow::error);
    qInfo().noquote() << "Buscando certificados HSM no PSC";
    m_client->certificateDiscovery(accessToken);
}

void ImportFlow::importHsmCertificateStep3(QList<PSCCertificate> certList)
{
    m_certificates.clear();
    if (m_chooseModel)
        m_chooseModel->removeAll();
    // m_identifier and m_psc must already belong to this import, as they go into each record.
    for (const PSCCertificate &entry : std::as_const(certList))
        m_certificates.append(CertificateDAO(entry, m_identifier, m_psc));
    // Expired entries go before counting: of two certificates with one expired, the other is
    // imported without asking.
    removeInvalidCerts();
    utils()->closeLoadingDialog();
    if (m_certificates.isEmpty()) {
        qInfo().noquote() << "Nenhum certificado HSM válido encontrado no PSC";
        utils()->showWarningDialog(QStringLiteral("Não há certificados válidos no PSC"), true,
                                   kImportTitle);
        return;
    }
    if (m_certificates.size() == 1) {
        importHsmCertificateStep4(0, m_certificates.first().serial);
        return;
    }
    qInfo().noquote() << "Solicitando seleção de certificado HSM";
    chooseAmong("1importHsmCertificateStep4(int, QString)");
}

void ImportFlow::chooseAmong(const char *slot)
{
    if (m_chooseModel)
        m_chooseModel->appendList(m_certificates);
    // The index that comes back counts into m_certificates, so the list must keep its order while
    // the dialog is open.
    utils()->chooseCertToImport(this, slot);
}

void ImportFlow::removeInvalidCerts()
{
    qInfo().noquote() << "Removendo certificados HSM inválidos";
    const QDateTime now = Clock::currentDateTimeUtc();
    // One reading of the clock serves the whole list. A certificate whose validity equals now is
    // kept, and only that end date is looked at.
    m_certificates.removeIf([&now](const CertificateDAO &cert) { return cert.validity < now; });
}

void ImportFlow::importHsmCertificateStep4(int index, QString)
{
    qInfo().noquote() << "Finalizando importação de certificado HSM";
    // The index alone picks the certificate; one outside the list ends the import without a
    // message.
    if (index < 0 || index >= m_certificates.size())
        return;
    finishImport(m_certificates.at(index), false, QString());
}
