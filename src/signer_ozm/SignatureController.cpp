/*
 * Takes a document through signing as a chain of asynchronous steps, in which each answer of
 * m_client starts the next slot. A local document goes from token to upload, certificate choice
 * and registration, and the registered link then enters urlSelected, where links from outside also
 * arrive. Both routes meet in startFlow, which looks up the certificate, makes the matching flow
 * and connects its end. The sync route then downloads and saves the signature, while the link
 * route only reports success. The steps share the member values, so they have to run in order.
 */
#include "signer_ozm/SignatureController.h"

#include "CertificadoModel.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "gateway/GatewayHost.h"
#include "signer_flows/A1SignerFlow.h"
#include "signer_flows/A3SignerFlow.h"
#include "signer_flows/HSMSignerFlow.h"
#include "signer_ozm/MessageReceiver.h"
#include "webclient/LogRedaction.h"
#include "webclient/OzmClient.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrlQuery>

namespace {

const QString localTitle = QStringLiteral("Assinatura Local");
const QString noCertificateText = QStringLiteral(
    "Não há certificado para esse CPF/CNPJ. \n\n Antes de assinar importe o certificado.");
const QString noFlowText =
    QStringLiteral("Não é possível assinar com este certificado. Escolha outro certificado.");
const QString untrustedServerText =
    QStringLiteral("Link de acesso recusado: o servidor indicado não é o servidor configurado nem "
                   "um servidor confiável.");

// Picks the flow by exact, case-sensitive type: "A1" matches, "a1" gives null, which startFlow
// answers with noFlowText. No parent is passed to the new flow.
QObject *builtInFlow(const CertificateDAO &cert, const SignatureController::Signer &signer,
                     bool sync)
{
    if (cert.type == QLatin1String("A1"))
        return new A1SignerFlow(signer.code, signer.host, signer.company, sync);
    if (cert.type == QLatin1String("A3"))
        return new A3SignerFlow(signer.code, signer.host, signer.company, sync);
    if (cert.type == QLatin1String("HSM"))
        return new HSMSignerFlow(signer.code, signer.host, signer.company, sync);
    return nullptr;
}

SignatureController::FlowFactory &flowFactory()
{
    // A local static is built on first use, so the factory exists even when another static object
    // asks for it early. The reference lets setFlowFactory replace it in place.
    static SignatureController::FlowFactory factory = builtInFlow;
    return factory;
}

Utils *utils()
{
    return UtilsFactory::getUtils();
}

// A link may move signing only to the configured server (as the setting
// names it) or to a trusted host, under the gateway sessions' rule: the
// flow's cached keys are never used toward any other server.
QString trustedServer(const QString &url, QString &refusal)
{
    // The trust settings are read anew for each link, so a changed server setting counts from the
    // next link on.
    const GatewayTrust trust = GatewayTrust::fromSettings(false);
    // The configured server is compared as plain text and returned unchanged; a different spelling
    // of it has to pass gatewayAddress like other hosts. On this path refusal stays untouched.
    if (!url.isEmpty() && url == trust.configuredServer)
        return url;
    const GatewayAddress address = gatewayAddress(url, trust);
    refusal = address.refusal;
    return address.accepted() ? address.server.toString() : QString();
}

} // namespace

void SignatureController::setFlowFactory(FlowFactory factory)
{
    // An empty std::function tests false, and that is what brings builtInFlow back.
    flowFactory() = factory ? std::move(factory) : FlowFactory(builtInFlow);
}

// The client is a child of the controller and is deleted with it. The model is only borrowed: it
// is used without a null check and has to outlive the controller.
SignatureController::SignatureController(CertificadoModel *model, QObject *parent)
    : SignatureControllerBase(parent), m_client(new OzmClient(QString(), this)), m_model(model)
{
}

SignatureController::~SignatureController() = default;

void SignatureController::signLocalDoc(QUrl fileUrl)
{
    qDebug().noquote() << "Assinar arquivo: " + fileUrl.toString();
    utils()->showLoadingDialog(QStringLiteral("Upload"),
                               QStringLiteral("Fazendo upload do arquivo..."));
    // Values of an earlier chain are dropped before the first request, so an old token, hash or
    // code can't be combined with the new document. m_signer and m_certificate stay until
    // urlSelected and startFlow overwrite them.
    documentUrl = fileUrl;
    stopAwaitingSave();
    m_accessToken.clear();
    m_documentHash.clear();
    m_serial.clear();
    m_code.clear();
    // Removes all connections to the client's signals, so a late answer belonging to another step
    // can't move the chain. The error connection goes too, which is why each step makes it again.
    // Connections made elsewhere through serverClient() are lost as well.
    m_client->disconnect();
    connect(m_client, qOverload<QString>(&OzmClient::getClientTokenFinished), this,
            &SignatureController::signLocalDocStep2);
    connect(m_client, &OzmClient::error, this, &SignatureController::error);
    m_client->getClientToken();
}

void SignatureController::signLocalDocStep2(QString token)
{
    // Kept because signLocalDocStep4 needs the same token again, after the user has chosen a
    // certificate.
    m_accessToken = token;
    m_client->disconnect();
    connect(m_client, qOverload<QString>(&OzmClient::uploadDocumentFinished), this,
            &SignatureController::signLocalDocStep3);
    connect(m_client, &OzmClient::error, this, &SignatureController::error);
    m_client->uploadDocument(m_accessToken, documentUrl);
}

// The hash stands for the uploaded document when the request is registered. After chooseCert the
// chain rests until signLocalDocStep4 is called with a serial.
void SignatureController::signLocalDocStep3(QString hash)
{
    qDebug().noquote() << "documentHash: " + hash;
    m_documentHash = hash;
    utils()->closeLoadingDialog();
    m_model->chooseCert(this);
}

// Joins the three results so far: the token of step 2, the hash of step 3 and the identifier that
// the model finds for the chosen serial.
void SignatureController::signLocalDocStep4(QString chosenSerial)
{
    utils()->showLoadingDialog(QStringLiteral("Assinatura"),
                               QStringLiteral("Iniciando requisição de assinatura..."));
    m_serial = chosenSerial;
    const QString identifier = m_model->getIdentifierFromSerial(m_serial);
    qInfo().noquote() << "CPF do certificado que vai assinar: " + identifier;
    m_client->disconnect();
    connect(m_client, qOverload<QString>(&OzmClient::prepareSignerFinished), this,
            &SignatureController::signLocalDocStep5);
    connect(m_client, &OzmClient::error, this, &SignatureController::error);
    m_client->prepareSigner(m_accessToken, identifier, m_documentHash);
}

// The registered link gets the same checks as one from outside. It is logged through LogRedaction
// because its query carries the request code.
void SignatureController::signLocalDocStep5(QString registeredLink)
{
    utils()->closeLoadingDialog();
    qDebug().noquote() << "link registrado: " + LogRedaction::url(QUrl(registeredLink));
    urlSelected(registeredLink, true, m_serial);
}

// With sync true the certificate is already chosen and chosenSerial is used; with sync false
// chosenSerial is ignored and the certificate is found from the link's identifier.
void SignatureController::urlSelected(QString url, bool sync, QString chosenSerial)
{
    if (!MessageReceiver::acceptsLink(url)) {
        qInfo().noquote() << "Link recusado";
        return;
    }
    if (!sync)
        qInfo().noquote() << "Pedido de assinatura recebido por link";
    const QUrlQuery query{QUrl(url)};
    const auto item = [&query](const char *name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    const QString linkCode = item("code");
    const QString identifier = item("identifier");
    const QString host = item("url");
    const QString company = sync ? localTitle : item("company");
    // The sync route needs an identifier but takes its title from localTitle; the link route needs
    // a company but may leave the identifier out. A link with only code and url therefore fails on
    // both routes.
    if (linkCode.isEmpty() || host.isEmpty() || company.isEmpty()
        || (sync && identifier.isEmpty())) {
        utils()->showWarningDialog(QStringLiteral("Link de acesso corrompido"), true,
                                   QStringLiteral("Aviso"));
        return;
    }
    QString refusal;
    const QString server = trustedServer(host, refusal);
    if (server.isEmpty()) {
        qInfo().noquote() << "Link recusado: " + refusal;
        utils()->showWarningDialog(untrustedServerText, true, QStringLiteral("Aviso"));
        return;
    }
    // Stored only after all checks have passed, so a refused link leaves the values of the earlier
    // request as they were.
    m_code = linkCode;
    m_signer = Signer{linkCode, server, company};
    if (sync) {
        startFlow(chosenSerial, true);
        return;
    }
    utils()->stackViewPush(QStringLiteral("Historico.qml"));
    m_model->removeAll();
    if (identifier.isEmpty())
        m_model->loadAllValid();
    else
        m_model->loadAllByLegalIdentifier(identifier);
    // The number of certificates decides: 0 warns, 1 starts signing without asking, 2 or more
    // opens the choice dialog. The "1" in front of the slot name is what the SLOT macro would add,
    // and the rest has to match the slot's signature.
    const int count = m_model->getLength();
    if (count == 0)
        utils()->showWarningDialog(noCertificateText, true, company);
    else if (count == 1)
        startSignerFlow(m_model->getFirstSerial());
    else
        utils()->showCertificadosDialog(this, "1startSignerFlow(QString)", company, m_model);
}

// Has a single argument so that the choice dialog can reach it by its string signature; it stands
// for the link route, hence sync false.
void SignatureController::startSignerFlow(QString chosenSerial)
{
    startFlow(chosenSerial, false);
}

void SignatureController::startFlow(const QString &chosenSerial, bool sync)
{
    qInfo() << "Iniciando assinatura";
    // Kept as a member because its common_name is needed for the history row after the flow has
    // ended.
    m_certificate = CertificateTransaction::getCertBySerial(chosenSerial);
    releaseFlow();
    // An empty serial is how a failed lookup shows. The earlier flow has been released by then, so
    // none is left running after this error.
    if (m_certificate.serial.isEmpty()) {
        error(999,
              {999, QStringLiteral("Assinatura"), QStringLiteral("Erro ao recuperar certificado")});
        return;
    }
    qInfo().noquote() << "Assinando com certificado " + m_certificate.type;
    QObject *created = flowFactory() ? flowFactory()(m_certificate, m_signer, sync) : nullptr;
    if (!created) {
        qInfo().noquote() << "Tipo de certificado sem fluxo de assinatura: " + m_certificate.type;
        utils()->closeLoadingDialog();
        utils()->showWarningDialog(noFlowText, true,
                                   m_signer.company.isEmpty() ? localTitle : m_signer.company);
        return;
    }
    flow = created;
    // The flow is known only as a QObject, so signals are connected by name, and their text has to
    // match the flow's declarations exactly. Sync decides which slot hears the success.
    connect(flow, SIGNAL(erroSigning()), this, SLOT(signerFailed()));
    if (sync)
        connect(flow, SIGNAL(successfullySigned(SignatureResponse)), this,
                SLOT(syncSignFinished(SignatureResponse)));
    else
        connect(flow, SIGNAL(successfullySigned(SignatureResponse)), this,
                SLOT(signFinished(SignatureResponse)));
    // Called last, because a flow in this thread runs inside this call and may report its end
    // before it returns.
    QMetaObject::invokeMethod(flow, "startFlow", Q_ARG(CertificateDAO, m_certificate),
                              Q_ARG(bool, false));
}

void SignatureController::syncSignFinished(SignatureResponse signatureResponse)
{
    utils()->loadingDialogUpdateText(QStringLiteral("Fazendo download da assinatura..."));
    qInfo().noquote() << "para fazer download do documento, transaction id: "
                             + QString::number(signatureResponse.transaction)
                             + " e code: " + LogRedaction::codeDigest(m_code);
    // The response was passed by value and the code is a member, so both can still be used once
    // the flow is released.
    releaseFlow();
    m_client->disconnect();
    connect(m_client, qOverload<QByteArray>(&OzmClient::downloadSignatureFinished), this,
            &SignatureController::saveSignatureLocally);
    connect(m_client, &OzmClient::error, this, &SignatureController::error);
    m_client->downloadSignature(m_code, signatureResponse.transaction);
}

// Nothing is downloaded on the link route, so the response goes unused.
void SignatureController::signFinished(SignatureResponse)
{
    utils()->closeLoadingDialog();
    signerSuccessfullyFinished();
}

// Ends the sync route by handing the bytes to the dialog layer. The history signal comes from
// signatureSaved, not from here.
void SignatureController::saveSignatureLocally(QByteArray signatureFile)
{
    utils()->closeLoadingDialog();
    // The history row waits until the file is really on disk.
    awaitSave();
    utils()->saveFile(signatureFile, signedFileName());
}

void SignatureController::signatureSaved()
{
    emit signatureToSave(QFileInfo(documentUrl.toLocalFile()).fileName(),
                         m_certificate.common_name);
}

// Emits nothing, so a signature that was not saved adds no history row.
void SignatureController::signatureNotSaved() {}

void SignatureController::signerSuccessfullyFinished()
{
    utils()->showWarningDialog(QStringLiteral("Assinaturas realizadas com sucesso"), false,
                               m_signer.company.isEmpty() ? localTitle : m_signer.company);
    emit signatureToSave(QFileInfo(documentUrl.toLocalFile()).fileName(),
                         m_certificate.common_name);
    releaseFlow();
}

// Only releases the flow and shows no message; the certificate and signer stay until the next
// start replaces them.
void SignatureController::signerFailed()
{
    releaseFlow();
}
