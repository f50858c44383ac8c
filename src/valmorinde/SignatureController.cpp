/*
 * Drives one signature from the choice of certificate to its result. A local document passes
 * through signLocalDoc(), startLocalSignatureFlow(), receiveClientToken() and
 * receiveRegisteredLink() before startSignerFlow(); a link enters at urlSelected() and goes there
 * straight after the choice. Each server step connects its own success signal and the common
 * error() before sending. m_signer holds the code, host and title and must exist before a flow
 * starts, while m_certificate and m_signatureStandard carry earlier decisions to the later steps.
 * Both endings release the flow and reset m_signer.
 */
#include "valmorinde/SignatureController.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "crypto/SignedContent.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_flows/A1SignerFlow.h"
#include "signer_flows/A3SignerFlow.h"
#include "signer_flows/DocumentDigest.h"
#include "signer_flows/HSMSignerFlow.h"
#include "webclient/LogRedaction.h"
#include "webclient/OzmClient.h"
#include "webclient/SignedReplyTexts.h"
#include "webclient/valmorinde/RetrySingleton.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace {

const QString localTitle = QStringLiteral("Assinatura Local");
const QString noCertificateText = QStringLiteral(
    "Não há certificado para esse CPF/CNPJ. \n\n Antes de assinar importe o certificado.");
const QString noFlowText =
    QStringLiteral("Não é possível assinar com este certificado. Escolha outro certificado.");

Utils *utils()
{
    return UtilsFactory::getUtils();
}

} // namespace

SignatureController::SignatureController(CertificadoModel *model, QObject *parent)
    : SignatureControllerBase(parent), m_client(new OzmClient(QString(), this)), m_model(model)
{
    connect(UtilsFactory::getUtils(), &Utils::loadingCancelled, this,
            &SignatureController::cancelWait);
}

void SignatureController::cancelWait()
{
    // The flow, when there is one, ends itself; the server's answers to the
    // preparation are no longer heard.
    m_client->disconnect(this);
    // With a flow running, m_signer stays, because the slots that close the flow still read its
    // title and then reset it themselves.
    if (!flow)
        m_signer.reset();
}

SignatureController::~SignatureController() = default;

SignerFlow *SignatureController::currentFlow() const
{
    // Null when no flow exists or when the object held is not a SignerFlow, so callers have to
    // test the result.
    return qobject_cast<SignerFlow *>(flow.data());
}

void SignatureController::signLocalDoc(QUrl fileUrl)
{
    signLocalDoc(fileUrl, false);
}

void SignatureController::signLocalDoc(QUrl fileUrl, bool removeSerial)
{
    Config::getInstance()->setSignatureFolder(QFileInfo(fileUrl.toLocalFile()).path());
    // The retry state is filled in two places: the URL here and the serial in
    // startLocalSignatureFlow(). A later call with removeSerial set reads that serial back.
    RetrySingleton::getInstance()->setUrl(fileUrl);
    documentUrl = fileUrl;
    stopAwaitingSave();
    qInfo() << "Iniciando assinatura de documento local";
    qDebug().noquote() << "Assinar arquivo: " + fileUrl.toString();
    m_soCertificate = false;
    m_model->loadAllValid();
    // The failed serial is taken out after the list is loaded, since loading afterwards could
    // bring it back. If two certificates were valid, one remains and chooseCertificate() signs
    // with it without asking.
    const QString failed = RetrySingleton::getInstance()->serial();
    if (removeSerial && !failed.isEmpty())
        m_model->removeFromListBySerial(failed);
    chooseLocalCertificate();
}

void SignatureController::chooseLocalCertificate()
{
    chooseCertificate(localTitle, "1startLocalSignatureFlow(QString)",
                      [this](const QString &serial) { startLocalSignatureFlow(serial); });
}

// The dialog can report its choice only through the slot name, while a single certificate is
// passed to the function directly. Both arguments must therefore lead to the same method. The list
// decides: 0 entries warn, 1 goes ahead at once, 2 or more open the dialog.
void SignatureController::chooseCertificate(const QString &title, const char *slot,
                                            const std::function<void(QString)> &single)
{
    const int count = m_model->getLength();
    if (count == 0) {
        qInfo() << "Nenhum certificado válido encontrado";
        utils()->showWarningDialog(noCertificateText, true, title);
    } else if (count == 1) {
        single(m_model->getFirstSerial());
    } else {
        qInfo() << "Solicitando seleção de certificado para assinatura local";
        utils()->showCertificadosDialog(this, slot, title, m_model);
    }
}

void SignatureController::startLocalSignatureFlow(QString serial)
{
    qInfo() << "Iniciando requisição de assinatura local";
    RetrySingleton::getInstance()->setSerial(serial);
    utils()->showLoadingDialog(localTitle, QStringLiteral("Iniciando requisição de assinatura..."));
    // useSOCertificate() calls this method again with an empty serial, which does not match here,
    // so the detour happens once.
    if (serial == QLatin1String("android")) {
        useSOCertificate();
        return;
    }
    // A non-empty configuration value stored under the serial marks a system certificate. The flag
    // set here makes startSignerFlow() keep this record instead of reading it again.
    if (!Config::getConfigValue(serial).toString().isEmpty()) {
        m_soCertificate = true;
        m_certificate = CertificateTransaction::getCertBySerial(serial);
    } else {
        m_certificate =
            m_soCertificate ? CertificateDAO() : CertificateTransaction::getCertBySerial(serial);
    }
    // An empty serial is the sign that no record was found. It is reported through the same
    // error() that receives the client's failures.
    if (m_certificate.serial.isEmpty()) {
        error(999,
              {999, QStringLiteral("Assinatura"), QStringLiteral("Erro ao recuperar certificado")});
        return;
    }
    const QString psc = m_certificate.psc.isEmpty() ? QStringLiteral("VALMORINDE_SIGNER")
                                                    : m_certificate.psc.toUpper();
    // Each step starts by dropping the connections of the one before. Otherwise error() would be
    // connected once more per step and one failure would be reported several times.
    m_client->disconnect();
    connect(m_client, qOverload<QString>(&OzmClient::getClientTokenFinished), this,
            &SignatureController::receiveClientToken);
    connect(m_client, &OzmClient::error, this, &SignatureController::error);
    m_client->getClientToken(psc);
}

void SignatureController::receiveClientToken(QString accessToken)
{
    qDebug() << "Receive client token";
    qInfo().noquote() << "CPF do certificado que vai assinar: " + m_certificate.identifier;
    QFile document(documentUrl.toLocalFile());
    if (!document.open(QIODevice::ReadOnly)) {
        utils()->closeLoadingDialog();
        utils()->showWarningDialog(QStringLiteral("Não foi possível abrir o documento"), true,
                                   QStringLiteral("Assinatura local"));
        qCritical().noquote() << "Erro: couldn`t open the document " + documentUrl.toString();
        return;
    }
    const QString hash = DocumentDigest::sha256Base64(document);
    document.close();
    // Even an empty file has a SHA-256 digest, so an empty result means that reading failed.
    if (hash.isEmpty()) {
        utils()->closeLoadingDialog();
        utils()->showWarningDialog(QStringLiteral("Não foi possível ler o documento"), true,
                                   QStringLiteral("Assinatura local"));
        return;
    }
    qInfo().noquote() << "Hash a ser assinado: " + hash;
    m_client->disconnect();
    connect(m_client, qOverload<QString>(&OzmClient::prepareSignerFinished), this,
            &SignatureController::receiveRegisteredLink);
    connect(m_client, &OzmClient::error, this, &SignatureController::error);
    qInfo() << "Solicitando link registrado para assinatura local";
    const QString text = documentUrl.toString();
    const QString extension = text.mid(text.lastIndexOf(QLatin1Char('.')) + 1);
    if (extension == QLatin1String("pdf")) {
        // A PDF is uploaded whole; for other files only the hash is sent. The standard noted here
        // later tells syncSignFinished() and the save slots whether the result comes as a download
        // or inside the answer.
        m_signatureStandard = QStringLiteral("pades");
        Config::setFileName(documentBaseName());
        m_client->uploadDocument(accessToken, documentUrl, m_certificate.identifier, hash, PADES);
    } else {
        m_signatureStandard = QStringLiteral("cades");
        m_client->prepareSigner(accessToken, m_certificate.identifier, hash, CADES);
    }
}

void SignatureController::receiveRegisteredLink(QString link)
{
    qInfo() << "Link registrado recebido";
    qDebug().noquote() << "registered link: " + LogRedaction::url(QUrl(link));
    const QString code =
        QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // The code comes from the registered link, while the host is that of the client which obtained
    // it. The local title stands in the place where a link's company would be.
    m_signer = std::make_unique<Signer>(Signer{code, m_client->getHost(), localTitle});
    utils()->closeLoadingDialog();
    // The true argument leads the flow's success to syncSignFinished(), which sees to saving the
    // result. Signatures started from a link pass false and end in signFinished(), which only
    // reports.
    startSignerFlow(m_certificate.serial, true);
}

void SignatureController::startSignerFlow(QString serial)
{
    startSignerFlow(serial, false);
}

void SignatureController::startSignerFlow(QString serial, bool sync)
{
    qInfo() << "Iniciando assinatura";
    // A system certificate was already settled in startLocalSignatureFlow() and is kept. Otherwise
    // the record is read here, which the link path needs because it has only a serial so far.
    if (!m_soCertificate)
        m_certificate = CertificateTransaction::getCertBySerial(serial);
    releaseFlow();
    // m_signer is empty when the signature was cancelled or ended before the choice arrived; there
    // is then nothing left to sign.
    if (!m_signer)
        return;
    SignerFlow *created = createFlow(sync);
    if (!created) {
        utils()->closeLoadingDialog();
        // The title is read from m_signer, so the reset has to follow the dialog.
        utils()->showWarningDialog(noFlowText, true, m_signer->company);
        m_signer.reset();
        return;
    }
    // Both the assignment and the connections precede startFlow(), so an outcome signalled during
    // that call is heard and currentFlow() already finds the flow.
    flow = created;
    connect(created, &SignerFlow::erroSigning, this, &SignatureController::signerFailed);
    if (sync)
        connect(created, &SignerFlow::successfullySigned, this,
                &SignatureController::syncSignFinished);
    else
        connect(created, &SignerFlow::successfullySigned, this, &SignatureController::signFinished);
    created->startFlow(m_certificate, false);
}

// Reads m_signer without testing it, which startSignerFlow() has done before. Null means a type
// without a flow, and the caller turns it into a warning.
SignerFlow *SignatureController::createFlow(bool sync)
{
    if (m_certificate.type == QLatin1String("A1"))
        return new A1SignerFlow(m_signer->code, m_signer->host, m_signer->company, sync);
    if (m_certificate.type == QLatin1String("A3"))
        return new A3SignerFlow(m_signer->code, m_signer->host, m_signer->company, sync);
    if (m_certificate.type == QLatin1String("HSM")) {
        qInfo().noquote() << "Assinando com certificado " + m_certificate.type;
        return new HSMSignerFlow(m_signer->code, m_signer->host, m_signer->company, sync);
    }
    qInfo().noquote() << "Tipo de certificado sem fluxo de assinatura: " + m_certificate.type;
    return nullptr;
}

void SignatureController::urlSelected(QString url)
{
    if (!url.contains(QLatin1String("ozm://")))
        return;
    utils()->stackViewPush(QStringLiteral("Historico.qml"));
    // Emptied before the link is checked, so a corrupt link leaves no certificates of an earlier
    // signature on the list.
    m_model->removeAll();
    // The braces are needed: with parentheses the line would declare a function named query that
    // takes a QUrl.
    const QUrlQuery query{QUrl(url)};
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString identifier =
        query.queryItemValue(QStringLiteral("identifier"), QUrl::FullyDecoded);
    const QString host = query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    const QString company = query.queryItemValue(QStringLiteral("company"), QUrl::FullyDecoded);
    // Code, host and company are required. The identifier is optional: when it is empty all valid
    // certificates are offered, otherwise only those loaded for it.
    if (code.isEmpty() || host.isEmpty() || company.isEmpty()) {
        utils()->showWarningDialog(QStringLiteral("Link de acesso corrompido"), true,
                                   QStringLiteral("Aviso"));
        return;
    }
    m_signer = std::make_unique<Signer>(Signer{code, host, company});
    if (identifier.isEmpty())
        m_model->loadAllValid();
    else
        m_model->loadAllByLegalIdentifier(identifier);
    chooseCertificate(company, "1startSignerFlow(QString)",
                      [this](const QString &serial) { startSignerFlow(serial, false); });
}

void SignatureController::syncSignFinished(SignatureResponse signatureResponse)
{
    utils()->loadingDialogUpdateText(QStringLiteral("Salvando a assinatura..."));
    // For a PDF the signature in the answer is not used; the signed document arrives by a separate
    // download.
    if (m_signatureStandard == QLatin1String("pades")) {
        awaitSignedPdf();
        return;
    }
    // fromBase64() skips invalid characters by default, so a wrong answer can still decode to some
    // bytes. The CMS check below is what decides whether they are saved.
    const QByteArray decoded = QByteArray::fromBase64(signatureResponse.raw_signature.toLatin1());
    if (!SignedContent::isCmsSignedData(decoded)) {
        qWarning().noquote() << "Assinatura recusada: a resposta não é uma assinatura CMS ("
                                    + QString::number(decoded.size()) + " bytes)";
        signerFailed();
        error(0, {999, QStringLiteral("Assinatura"), SignedReplyTexts::notASignature()});
        return;
    }
    qDebug().noquote() << "Salvando assinatura detached: " + signatureResponse.raw_signature;
    saveSignatureLocally(decoded);
}

void SignatureController::awaitSignedPdf()
{
    // The signed PDF comes by the download the flow's client started with
    // the answer; success waits for it to be saved. Without a download
    // there is no PDF to save.
    SignerFlow *signerFlow = currentFlow();
    if (!signerFlow || !signerFlow->serverClient()->downloadUnderWay()) {
        qWarning() << "Assinatura recusada: o servidor não enviou o documento PDF assinado";
        endWithoutPdf(SignedReplyTexts::notAPdf());
        return;
    }
    // The client is taken out of the flow before the flow is released, so that the running
    // download survives it.
    watchDownload(signerFlow->takeClient());
    releaseFlow();
    awaitSave();
}

void SignatureController::watchDownload(OzmClient *downloadClient)
{
    // The controller becomes the parent, as the client no longer belongs to the flow. It is
    // deleted after success here or after failure in downloadFailed(), with deleteLater() because
    // it is still emitting its signal at that moment.
    downloadClient->setParent(this);
    connect(downloadClient, qOverload<QByteArray>(&OzmClient::downloadSignatureFinished),
            downloadClient, &QObject::deleteLater);
    connect(downloadClient, &OzmClient::error, this, &SignatureController::downloadFailed);
}

void SignatureController::downloadFailed(int, Status status)
{
    // sender() is null when the method is called directly rather than by a signal, hence the test.
    if (QObject *downloadClient = sender())
        downloadClient->deleteLater();
    stopAwaitingSave();
    endWithoutPdf(QStringLiteral("Não foi possível baixar o documento assinado: ") + status.detail);
}

void SignatureController::endWithoutPdf(const QString &message)
{
    signerFailed();
    utils()->closeLoadingDialog();
    utils()->showWarningDialog(message, true, localTitle);
}

void SignatureController::signatureSaved()
{
    // The signed PDF's save ran under the wait of its download.
    if (m_signatureStandard == QLatin1String("pades"))
        utils()->closeLoadingDialog();
    signerSuccessfullyFinished();
}

// A detached signature had its loading dialog closed in saveSignatureLocally(), so only the PDF
// case still has one to close, as in signatureSaved().
void SignatureController::signatureNotSaved()
{
    if (m_signatureStandard == QLatin1String("pades"))
        utils()->closeLoadingDialog();
    signerFailed();
}

void SignatureController::signFinished(SignatureResponse)
{
    utils()->closeLoadingDialog();
    signerSuccessfullyFinished();
}

void SignatureController::saveSignatureLocally(QByteArray signatureFile)
{
    utils()->closeLoadingDialog();
    // Set up before saveFile(), so an outcome reported during that call is not missed.
    awaitSave();
    utils()->saveFile(signatureFile, signedFileName(), m_certificate.common_name);
}

void SignatureController::signerSuccessfullyFinished()
{
    // The title and the certificate name are still needed for the dialog and the signal, so the
    // flow and m_signer are released last. Without m_signer the local title is used.
    utils()->showWarningDialog(QStringLiteral("Assinaturas realizadas com sucesso"), false,
                               m_signer ? m_signer->company : localTitle);
    emit signatureToSave(QFileInfo(documentUrl.toLocalFile()).fileName(),
                         m_certificate.common_name);
    releaseFlow();
    m_signer.reset();
}

void SignatureController::signerFailed()
{
    releaseFlow();
    m_signer.reset();
}

void SignatureController::useSignerCertificate()
{
    qInfo() << "Choose use Valmorinde certificate to sign";
    m_model->loadAllValid();
    // Clearing the flag before the choice makes startSignerFlow() read the chosen record from the
    // store again.
    m_soCertificate = false;
    chooseLocalCertificate();
}

void SignatureController::useSOCertificate()
{
    qInfo() << "Choose use SO certificate to sign";
    // Has to be set before the call, which reads the flag to decide where the record comes from.
    m_soCertificate = true;
    startLocalSignatureFlow(QString());
}

CertificateDAO SignatureController::getAndroidCertificate()
{
    return CertificateDAO();
}
