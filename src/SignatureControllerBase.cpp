/*
 * Ties a request to the outcome of its save through one flag. awaitSave listens to the shared
 * dialog object and raises the flag; whichever of saveEnded and saveFailed runs first lowers it
 * and calls the subclass's hook, and later save signals are ignored until awaitSave is called
 * again.
 */
#include "SignatureControllerBase.h"

#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/OzmClient.h"

#include <QFileInfo>

SignatureControllerBase::SignatureControllerBase(QObject *parent) : QObject(parent) {}

SignatureControllerBase::~SignatureControllerBase()
{
    // QPointer is null once the flow was deleted elsewhere, and deleting null does nothing.
    delete flow.data();
}

void SignatureControllerBase::error(int, Status status)
{
    Utils *utils = UtilsFactory::getUtils();
    utils->closeLoadingDialog();
    if (status.code == 505)
        status.detail = OzmClient::outdatedVersionText;
    utils->showWarningDialog(QStringLiteral("Erro durante a assinatura: ") + status.detail, true,
                             QStringLiteral("Assinatura"));
}

void SignatureControllerBase::awaitSave()
{
    Utils *utils = UtilsFactory::getUtils();
    // The connections outlive the save, so a second request would otherwise double them and run
    // the slot twice per signal.
    connect(utils, &Utils::signatureFileSaved, this, &SignatureControllerBase::saveEnded,
            Qt::UniqueConnection);
    connect(utils, &Utils::signatureFileNotSaved, this, &SignatureControllerBase::saveFailed,
            Qt::UniqueConnection);
    m_savePending = true;
}

void SignatureControllerBase::saveEnded(QString)
{
    if (!m_savePending)
        return;
    // Lowered before the hook, so a hook that calls awaitSave again keeps its new wait.
    m_savePending = false;
    signatureSaved();
}

void SignatureControllerBase::saveFailed(bool cancelled)
{
    if (!m_savePending)
        return;
    m_savePending = false;
    signatureNotSaved();
    if (cancelled)
        UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("A assinatura não foi salva."),
                                                    true, QStringLiteral("Assinatura Local"));
}

void SignatureControllerBase::releaseFlow()
{
    if (flow)
        flow->deleteLater();
    flow = nullptr;
}

QString SignatureControllerBase::documentBaseName() const
{
    // Only the last suffix goes: contrato.v2.pdf gives contrato.v2.
    return QFileInfo(documentUrl.toLocalFile()).completeBaseName();
}

QString SignatureControllerBase::signedFileName() const
{
    const QString name = documentBaseName();
    return name.isEmpty() ? QStringLiteral("assinatura") : name;
}
