#include "ImportFlow.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "crypto/Certificate.h"
#include "crypto/CryptoErrors.h"
#include "crypto/RSAEncryption.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dao/SOCertificateDao.h"
#include "utils/Utils.h"
#include "utils/UtilsFactory.h"
#include "webclient/OzmClient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QUrl>

namespace {

const QString kImportTitle = QStringLiteral("Importação");
const QString kConnectionTitle = QStringLiteral("Conexão");
const QString kImportedText = QStringLiteral("Certificado importado com sucesso");

// The file as a URL text: QML hands over URLs, other callers plain paths.
QString fileUrlText(const QString &file)
{
    const QUrl url(file);
    if (url.isLocalFile())
        return url.toString();
    return QUrl::fromLocalFile(file).toString();
}

QString localPath(const QString &file)
{
    return QUrl(fileUrlText(file)).toLocalFile();
}

} // namespace

ImportFlow::ImportFlow(CertificadoModel *chooseModel, CertificadoModel *certificateModel,
                       QObject *parent)
    : QObject(parent), chooseModel(chooseModel), certificateModel(certificateModel),
      client(new OzmClient(QString(), this))
{
    instance = this;
}

ImportFlow::~ImportFlow()
{
    if (instance == this)
        instance = nullptr;
}

ImportFlow *ImportFlow::getInstance()
{
    if (!instance)
        new ImportFlow(nullptr, nullptr, Config::getInstance());
    return instance;
}

void ImportFlow::writeMasterKeyChecker(const QString &password)
{
    RSAEncryption rsa;
    const QString random = rsa.getRandomString(100, 150);
    const QString salt = rsa.getRandomString(20, 40);
    const QByteArray digest =
        QCryptographicHash::hash(random.toUtf8(), QCryptographicHash::Sha256).toBase64();
    const QByteArray checker =
        rsa.encrypt_with_password(random + QLatin1Char(':') + QString::fromLatin1(digest), password,
                                  salt)
            .toBase64();
    Config::setConfigValue(Config::PASSWORD_CHECKER, QString::fromLatin1(checker));
    Config::setConfigValue(Config::SALT, salt);
}

QString ImportFlow::title() const
{
    return certificateConnection ? kConnectionTitle : kImportTitle;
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

void ImportFlow::importA1Certificate(QUrl file, bool certificateConnection)
{
    importA1Certificate(file.toString(), certificateConnection);
}

void ImportFlow::importA1Certificate(QString file, bool certificateConnection)
{
    qInfo().noquote() << "Importação de certificado A1 iniciada";
    startA1Import(file, certificateConnection);
}

void ImportFlow::startA1Import(const QString &file, bool connection)
{
    certificateConnection = connection;
    a1File = file;
    p12.reset();
    openA1PasswordDialog();
}

void ImportFlow::openA1PasswordDialog()
{
    qInfo().noquote() << "Solicitando senha do certificado A1";
    UtilsFactory::getUtils()->askPasswordDialog(this, "1importA1CertificateStep2(QString)",
                                                QStringLiteral("Informe a senha do certificado"),
                                                title());
}

void ImportFlow::importA1CertificateStep2(QString password)
{
    qInfo().noquote() << "Iniciando validação de senha do certificado A1";
    try {
        p12.reset(X509Manager::getInstace()->openP12(localPath(a1File), password));
    } catch (const PasswordError &passwordError) {
        qInfo().noquote() << "Senha do certificado inválida";
        UtilsFactory::getUtils()->showWarningDialog(passwordError.getErrorMessage(), true, title(),
                                                    this, "1openA1PasswordDialog()");
        return;
    }
    if (!p12)
        return;
    qInfo().noquote() << (certificateConnection
                              ? "Senha do certificado conectado validada com sucesso"
                              : "Senha do certificado importado validada com sucesso");
    qInfo().noquote() << "Iniciando escrita de certificado no SO";
    SOCertificateDao keychain;
    if (keychain.saveCertificateInKeyStore(fileUrlText(a1File), password)) {
        qInfo().noquote() << "Certificado salvo com sucesso no SO";
        UtilsFactory::getUtils()->showWarningDialog(kImportedText, false, kImportTitle);
    } else {
        qInfo().noquote() << "Erro ao salvar certificado no SO";
        UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("Erro ao importar certificado"),
                                                    true, kImportTitle);
    }
}

void ImportFlow::masterKeyDecider()
{
    qInfo().noquote() << "Verificando senha mestra";
    if (!Config::getConfigValue(Config::PASSWORD_CHECKER).toString().isEmpty()) {
        qInfo().noquote() << "Solicitando Senha Mestra";
        openMKPasswordDialog();
        return;
    }
    qInfo().noquote() << "Primeira importação: cadastre a Senha Mestra";
    UtilsFactory::getUtils()->createPasswordDialog(
        this, "1masterKeyCallback(QString, bool)",
        QStringLiteral("Como esta é sua primeira importação, será necessário "
                       "cadastrar uma nova "
                       "senha mestra"),
        false, kImportTitle);
}

void ImportFlow::requestMasterKey()
{
    openMKPasswordDialog();
}

void ImportFlow::openMKPasswordDialog()
{
    UtilsFactory::getUtils()->askPasswordDialog(
        this, "1checkKey(QString)", QStringLiteral("Informe a senha mestra do Valmorinde."),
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
    writeMasterKeyChecker(password);
    importA1CertificateStep3(password);
}

void ImportFlow::checkKey(QString password)
{
    if (UtilsFactory::getUtils()->validMasterKey(password)) {
        importA1CertificateStep3(password);
        return;
    }
    qInfo().noquote() << "Senha mestra inválida";
    UtilsFactory::getUtils()->showWrongPasswordDialog(QStringLiteral("Senha mestra inválida"), true,
                                                      kImportTitle, this, "1resetPasswordDialog()",
                                                      nullptr, "1requestMasterKey()");
}

void ImportFlow::resetPasswordDialog()
{
    qInfo().noquote() << "Resetando senha mestra para importação de certificado";
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Reiniciar a senha mestra irá APAGAR os certificados "
                       "salvos e será preciso "
                       "importá-los novamente. Deseja continuar?"),
        true, kImportTitle, this, "1resetPassword()", "1requestMasterKey()");
}

void ImportFlow::resetPassword()
{
    UtilsFactory::getUtils()->resetMasterPassword();
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Realize a importação dos certificados novamente."), false, kImportTitle);
}

void ImportFlow::importA1CertificateStep3(QString password)
{
    qInfo().noquote() << "Finalizando importação de certificado A1";
    if (!p12)
        return;
    finishImport(CertificateDAO(p12.get(), password), true, password);
}

void ImportFlow::finishImport(CertificateDAO record, bool a1, const QString &password)
{
    // The key belongs to p12, which the next import releases.
    record.privateKey = nullptr;
    if (certificateConnection) {
        connectCertificate(record, password, a1);
        return;
    }
    if (!CertificateTransaction::insertCertificate(record))
        return;
    if (certificateModel)
        certificateModel->append(record);
    if (a1) {
        qInfo().noquote() << "Importação de certificado A1 finalizada";
        emit importFinished();
    }
    UtilsFactory::getUtils()->showWarningDialog(kImportedText, false, kImportTitle);
}

void ImportFlow::connectCertificate(CertificateDAO record, const QString &password,
                                    bool keepPassword)
{
    record.connection = true;
    if (!CertificateTransaction::getCertBySerial(record.serial).certificate.isEmpty()) {
        UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("Certificado já importado"),
                                                    true, kConnectionTitle);
        return;
    }
    CertificateTransaction::setConnectionCertificate(record);
    if (keepPassword)
        CertificateTransaction::setConnectionCertificatePassword(password);
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Conexão de certificado feita com sucesso"), false, kConnectionTitle);
    Config::getInstance()->startTimer();
}

void ImportFlow::openChooseCertTypeConnection()
{
    UtilsFactory::getUtils()->OpenChooseCertType(this);
}

void ImportFlow::openChooseHSMConnection()
{
    UtilsFactory::getUtils()->OpenChooseHSM(this);
}

void ImportFlow::importHsmCertificate(QString psc, bool certificateConnection,
                                      bool saveTokenForSign)
{
    qInfo().noquote() << "Iniciando importação/conexao de certificado HSM " +
                             QString::fromLatin1(certificateConnection ? "true" : "false") + " - " +
                             QString::fromLatin1(saveTokenForSign ? "true" : "false");
    if (certificateConnection)
        UtilsFactory::getUtils()->showLoadingDialog(
            kConnectionTitle,
            QStringLiteral("Realizando comunicação com PSC para conexão de certificado..."));
    else
        UtilsFactory::getUtils()->showLoadingDialog(
            kImportTitle, QStringLiteral("Realizando comunicação com PSC para "
                                         "importação de certificado..."));
    this->psc = psc;
    this->certificateConnection = certificateConnection;
    this->saveTokenForSign = saveTokenForSign;
    client->disconnect();
    connect(client, qOverload<TokenResponse>(&OzmClient::oauthTokenFinished), this,
            &ImportFlow::importHsmCertificateStep2);
    connect(client, &OzmClient::error, this, &ImportFlow::error);
    qInfo().noquote() << "Solicitando autorização OAuth de PSC para importação/conexao de "
                         "certificado HSM";
    if (certificateConnection)
        client->oauthAuthorize(OzmClient::pscEnum(psc), QString(),
                               Config::getSecondsCertificateConnection(), SIGNATURE_SESSION);
    else
        client->oauthAuthorize(OzmClient::pscEnum(psc), QString(), 300, MULTI_SIGNATURE);
}

void ImportFlow::importHsmCertificate(QString psc, bool certificateConnection)
{
    importHsmCertificate(psc, certificateConnection, false);
}

void ImportFlow::importHsmCertificateStep2(TokenResponse token)
{
    qInfo().noquote() << "Autorização OAuth de PSC para certificado HSM realizada com sucesso";
    identifier = token.authorized_identification;
    this->token = token;
    if (certificateConnection)
        CertificateTransaction::setConnectionCertificateToken(token);
    client->disconnect();
    connect(client, qOverload<QList<PSCCertificate>>(&OzmClient::certificateDiscoveryFinished),
            this, &ImportFlow::importHsmCertificateStep3);
    connect(client, &OzmClient::error, this, &ImportFlow::error);
    qInfo().noquote() << "Buscando certificados HSM no PSC";
    client->certificateDiscovery(token.access_token);
}

void ImportFlow::importHsmCertificateStep3(QList<PSCCertificate> certList)
{
    certificates.clear();
    if (chooseModel)
        chooseModel->removeAll();
    for (const PSCCertificate &entry : std::as_const(certList))
        certificates.append(CertificateDAO(entry, identifier, psc));
    removeInvalidCerts();
    UtilsFactory::getUtils()->closeLoadingDialog();
    if (certificates.isEmpty()) {
        qInfo().noquote() << "Nenhum certificado HSM válido encontrado no PSC";
        UtilsFactory::getUtils()->showWarningDialog(
            QStringLiteral("Não há certificados válidos no PSC"), true, kImportTitle);
        return;
    }
    if (certificates.size() == 1) {
        importHsmCertificateStep4(0, certificates.first().serial);
        return;
    }
    if (chooseModel)
        chooseModel->appendList(certificates);
    qInfo().noquote() << "Solicitando seleção de certificado HSM";
    UtilsFactory::getUtils()->chooseCertToImport(this, "1importHsmCertificateStep4(int, QString)");
}

void ImportFlow::removeInvalidCerts()
{
    qInfo().noquote() << "Removendo certificados HSM inválidos";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    certificates.removeIf([&now](const CertificateDAO &cert) { return cert.validity < now; });
}

void ImportFlow::importHsmCertificateStep4(int index, QString)
{
    qInfo().noquote() << "Finalizando importação de certificado HSM";
    if (index < 0 || index >= certificates.size())
        return;
    finishImport(certificates.at(index), false, QString());
}

void ImportFlow::error(int httpCode, Status status)
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    qWarning().noquote() << "Erro de importação de certificado. Código: " +
                                QString::number(status.code);
    QString prefix = QStringLiteral("Erro durante a importação:\n\n");
    QString text;
    switch (status.code) {
    case 10:
        text = QStringLiteral("Janela de comunicação com o PSC fechada pelo usuário\n");
        break;
    case 401: {
        const QString marker = QStringLiteral(" - PSC: ");
        const int at = status.detail.lastIndexOf(marker);
        const QString provider = at < 0 ? status.detail : status.detail.mid(at + marker.size());
        text = QStringLiteral("A autenticação no serviço ") + provider +
               QStringLiteral(" está fora do ar. Entre em contato com o fornecedor.\n");
        break;
    }
    case 426:
        text = QStringLiteral("Não é possível executar a ação porque a versão deste aplicativo "
                              "está muito antiga. Por favor, atualize para a mais atual e repita "
                              "o procedimento.\n");
        break;
    case 1001:
        prefix = QStringLiteral("Erro durante o processo de Autorização: \n\n");
        text = QStringLiteral("Autorização negada pelo PSC");
        break;
    default:
        text = QStringLiteral("Erro desconhecido, entre em contato com suporte informando: \n "
                              "{code: ") +
               QString::number(status.code) + QLatin1Char('}');
        qInfo().noquote() << text;
        qInfo().noquote() << "[SIGNER ERROR] " + QString::number(httpCode) + " - " + kImportTitle +
                                 QString::number(status.code) + " - " + status.name + " - " +
                                 status.detail;
        break;
    }
    UtilsFactory::getUtils()->showWarningDialog(prefix + text, true, kImportTitle);
}
