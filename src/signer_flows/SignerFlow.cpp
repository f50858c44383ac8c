/*
 * Holds what the signing flows share: the server client, its ownership and the ways a request
 * ends. A request ends with successfullySigned from signFinished, or with erroSigning from
 * failWith, cancelWait or a subclass. m_ownsClient decides whether the destructor deletes the
 * client and whether a cancel still counts.
 */
#include "signer_flows/SignerFlow.h"

#include "Config.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_flows/ServerErrorText.h"
#include "webclient/OzmClient.h"

#include <QDebug>

namespace {

#if defined(SIGNER_OZM_BUILD)
constexpr auto errorContext = ServerErrorText::Context::SignerOzmDeviceSigning;
#else
constexpr auto errorContext = ServerErrorText::Context::DeviceSigning;
#endif

} // namespace

SignerFlow::SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent)
    : QObject(parent),
      code(std::move(code)),
      company(std::move(company)),
      client(new OzmClient(host)),
      sync(sync)
{
    // error is virtual, so this connection reaches the subclass's version once the object is
    // built.
    connect(client, &OzmClient::error, this, &SignerFlow::error);
    connect(UtilsFactory::getUtils(), &Utils::loadingCancelled, this, &SignerFlow::cancelWait);
}

SignerFlow::~SignerFlow()
{
    if (m_ownsClient)
        delete client;
}

OzmClient *SignerFlow::takeClient()
{
    // Only the connections to this flow are cut; those to other receivers stay with the client.
    client->disconnect(this);
    m_ownsClient = false;
    return client;
}

void SignerFlow::cancelWait()
{
    // After a hand-over the client works for someone else, so a cancelled wait is no longer this
    // flow's concern.
    if (!m_ownsClient)
        return;
    qInfo().noquote() << "Assinatura cancelada pelo usuário";
    client->disconnect(this);
#if !defined(SIGNER_OZM_BUILD)
    // Cleared only if it is this flow's client; one set by another flow stays.
    if (Config::redirectClient == client)
        Config::redirectClient = nullptr;
#endif
    emit erroSigning();
}

void SignerFlow::signFinished(SignatureResponse signatureResponse)
{
    emit successfullySigned(signatureResponse);
}

void SignerFlow::failWith(const Status &status)
{
    Utils *utils = UtilsFactory::getUtils();
    utils->closeLoadingDialog();
    qDebug() << "Status code:" << status.code;
    if (!ServerErrorText::isKnown(errorContext, status.code)) {
        qInfo().noquote() << ServerErrorText::unknownText(status.code);
        qInfo().noquote() << ServerErrorText::unknownErrorLine(code, company, status);
    }
    client->disconnect();
    utils->showWarningDialog(ServerErrorText::message(errorContext, status), true, company);
    emit erroSigning();
}
