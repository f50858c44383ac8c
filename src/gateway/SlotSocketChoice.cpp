/*
 * Runs the certificate choice of a gateway session and turns its outcome into the next protocol
 * step. Both authorizeDone slots enter startChoice, and the choice object reports back through
 * signals: a loaded certificate leads to authorizeRequest and the authorized signal, a missing
 * device to a warning, and a cancel to disconnectDone. The flag given to startChoice only selects
 * the handler for a missing device: the first round offers a retry, the second ends the session.
 */
#include "gateway/SlotSocket.h"

#include "dialogs/UtilsFactory.h"
#include "gateway/GatewayCertificateChoice.h"
#include "gateway/GatewayEnvironment.h"

#include <QTimer>

void SlotSocket::authorizeDone()
{
    startChoice(true);
}

void SlotSocket::authorizeDonePluginToken()
{
    startChoice(false);
}

void SlotSocket::startChoice(bool first)
{
    // A new round replaces the earlier choice. Its signals are cut first, because deleteLater
    // leaves the object alive until the event loop runs and a late signal would act on the new
    // round.
    if (m_choice) {
        m_choice->disconnect(this);
        m_choice->deleteLater();
    }
    m_choice = m_environment->createChoice(this);
    if (!m_choice) {
        qInfo().noquote() << "Nenhuma escolha de certificado disponível";
        first ? onNoA1A3() : onNoA1A3PluginToken();
        return;
    }
    connect(m_choice, &GatewayCertificateChoice::loaded, this, &SlotSocket::onSlotLoaded);
    connect(m_choice, &GatewayCertificateChoice::noA1A3, this,
            first ? &SlotSocket::onNoA1A3 : &SlotSocket::onNoA1A3PluginToken);
    connect(m_choice, &GatewayCertificateChoice::onlyA1, this, &SlotSocket::onOnlyA1);
    connect(m_choice, &GatewayCertificateChoice::cancel, this, &SlotSocket::onCancel);
    GatewayChoiceRequest request;
    request.a3Only = m_a3Only;
    request.confirmWithUser = m_userConfirmation;
    request.company = m_dao.company;
    request.host = m_address.host;
    m_choice->start(request);
}

void SlotSocket::onSlotLoaded()
{
    if (!m_choice || !m_choice->hasCertificate()) {
        onNoA1A3PluginToken();
        return;
    }
    UtilsFactory::getUtils()->showLoadingDialog(QStringLiteral("Conexão realizada com sucesso"),
                                                QStringLiteral("Retornando ao navegador..."));
    // The authorization goes out at once below; the timer only takes the notice down later and
    // fetches the notifications.
    QTimer::singleShot(m_environment->timings.authorizedNoticeMs, this,
                       &SlotSocket::warningTimeout);
    authorizeRequest();
    emit authorized(this);
}

void SlotSocket::warningTimeout()
{
    callNotifications();
    UtilsFactory::getUtils()->closeLoadingDialog();
}

void SlotSocket::callNotifications()
{
    m_environment->fetchNotifications(this);
}

void SlotSocket::onNoA1A3()
{
    // The strings have the form of Qt's SLOT macro, a 1 before the signature, so renaming either
    // slot means changing them here too.
    showWarning(QStringLiteral("Não há token ou cartão conectado à sua máquina. Conecte um e "
                               "clique em OK para continuar"),
                false, "1insertedToken()", "1onCancel()");
}

void SlotSocket::insertedToken()
{
    authorizeDonePluginToken();
}

void SlotSocket::onNoA1A3PluginToken()
{
    showWarning(QStringLiteral("Não é possível continuar com a autorização, não há certificados "
                               "importados!"),
                true);
    onCancel();
}

void SlotSocket::onOnlyA1()
{
    showWarning(QStringLiteral("Não foram encontrados certificados aceitos pelo requisitante: "
                               "token, cartão ou nuvem."),
                true);
}

void SlotSocket::onCancel()
{
    qInfo().noquote() << "Entrou no onCancel()";
    disconnectDone();
}
