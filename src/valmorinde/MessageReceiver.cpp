/*
 * Splits a message into words and acts on those recognised as links. route() asks routeOf() for
 * the kind of link, calls the handler and reports whether the remaining words are to be dropped. A
 * log request takes two turns: requestLogs() stores the token and days and opens a question, then
 * the answer arrives in confirmLogUpload() or rejectLogUpload(). A non-empty m_pendingToken is the
 * sign that a question is open, so both answers clear it.
 */
#include "valmorinde/MessageReceiver.h"

#include "Config.h"
#include "ImportFlow.h"
#include "dialogs/UtilsFactory.h"
#include "gateway/ConexaoModel.h"
#include "webclient/OzmClient.h"

#include "signer_build_settings.h"

#include <QList>

namespace {

// The server client that opened the browser resumes with the redirect link.
void cloudRedirect(MessageReceiver::Route route, const QString &link)
{
    // With no client registered nobody is waiting for the redirect, so it is dropped. The log line
    // says so without showing the link.
    OzmClient *client = Config::redirectClient;
    if (!client) {
        qInfo().noquote() << "Redirecionamento de nuvem sem cliente registrado";
        return;
    }
    if (route == MessageReceiver::Route::CloudImportRedirect) {
        qDebug() << "psc_cloud_import recebido - retomando importação de certificado em nuvem";
        client->receiveOauthUri(link);
    } else {
        qDebug() << "psc_cloud_signer recebido - retomando assinatura com certificado em nuvem";
        client->receiveSignerOauthUri(link);
    }
}

} // namespace

// The model may be null: openGatewaySession() tests it before use.
MessageReceiver::MessageReceiver(ConexaoModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_linkHost(QStringLiteral(SIGNER_LINK_HOST))
{
}

void MessageReceiver::receivedMessage(quint32 instanceId, QByteArray message)
{
    qDebug().noquote() << "Received message from instance: " + QString::number(instanceId);
    // Two spaces in a row yield an empty word, as in "a  b", which splits into three; an empty
    // word has no route and is passed over.
    const QList<QByteArray> words = message.split(' ');
    qDebug().noquote() << "Message Text: " + QString::number(words.size());
    for (const QByteArray &word : words) {
        // The first word whose route returns true ends the message. Import links and cloud
        // redirects return false, so words after them are still handled; log requests and gateway
        // links return true.
        if (route(word))
            return;
    }
}

bool MessageReceiver::route(const QByteArray &word)
{
    // Latin-1 maps each byte to one character, so the conversion cannot fail. The URL may be
    // invalid here, but it is used only in branches that routeOf() has already accepted.
    const QUrl url(QString::fromLatin1(word), QUrl::StrictMode);
    switch (routeOf(word)) {
    case Route::LogRequest:
        requestLogs(url);
        return true;
    case Route::Import:
        importLink(url);
        return false;
    case Route::CloudImportRedirect:
    case Route::CloudSignerRedirect:
        cloudRedirect(routeOf(word), QString::fromLatin1(word));
        return false;
    case Route::Gateway:
        openGatewaySession(QString::fromLatin1(word));
        return true;
    case Route::None:
        // Only words containing the scheme are worth a line. Other words of a command line, such
        // as a program path, pass silently.
        if (word.contains("ozm://"))
            qInfo().noquote() << "Link recusado";
        return false;
    }
    return false;
}

void MessageReceiver::requestLogs(const QUrl &url)
{
    const LogRequest request = logRequestOf(url);
    qDebug().noquote() << "lastDays:" << request.days;
    if (!request.valid) {
        qInfo().noquote() << "Pedido de logs recusado: número de dias inválido";
        return;
    }
    // One question at a time: a later request never replaces the open one.
    if (!m_pendingToken.isEmpty()) {
        qInfo().noquote() << "Pedido de logs recusado: outro pedido aguarda resposta";
        return;
    }
    // Stored before the dialog opens, so that whichever slot answers finds the values of this
    // request.
    m_pendingToken = request.token;
    m_pendingDays = request.days;
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Enviar os logs dos últimos %1 dias para o suporte?").arg(request.days),
        false, QStringLiteral("Envio de log"), this, "1confirmLogUpload()", "1rejectLogUpload()",
        true, QStringLiteral("Ok"), QStringLiteral("Cancelar"));
}

void MessageReceiver::confirmLogUpload()
{
    // An answer without an open question, such as a second confirmation, does nothing.
    if (m_pendingToken.isEmpty())
        return;
    // The values are copied and the token cleared before the upload, so a repeated confirmation
    // cannot send the logs twice and a new request can be accepted.
    const QString token = m_pendingToken;
    const int days = m_pendingDays;
    m_pendingToken.clear();
    Utils *utils = UtilsFactory::getUtils();
    utils->showLoadingDialog(QStringLiteral("Processando"),
                             QStringLiteral("Enviando arquivos de log para o servidor..."));
    Config::getInstance()->sendLogs(Utils::getSignerHome() + QStringLiteral("/logs"), days, token);
    utils->closeLoadingDialog();
}

void MessageReceiver::rejectLogUpload()
{
    // m_pendingDays may keep its old number: it counts only while a token is set, and the next
    // request overwrites it.
    m_pendingToken.clear();
    qInfo().noquote() << "Envio de logs recusado pelo usuário";
}

void MessageReceiver::importLink(const QUrl &url)
{
    // The comparison is exact, and a missing or different type does nothing. A1 and A3 links only
    // bring an explanation; HSM alone starts an import.
    const QString type = queryItem(url, QStringLiteral("type"));
    Utils *utils = UtilsFactory::getUtils();
    if (type == QLatin1String("A1")) {
        utils->showWarningDialog(
            QStringLiteral("Certificados em arquivo não precisam ser importados ou excluídos pelo "
                           "Valmorinde,  basta cadastrá-los ou removê-los em seu sistema "
                           "operacional para que sejam reconhecidos."),
            false, QStringLiteral("Importação Certificado em Arquivo"));
    } else if (type == QLatin1String("A3")) {
        utils->showWarningDialog(
            QStringLiteral("Certificados em Token ou SmartCard não precisam ser importados, basta "
                           "inseri-los para que sejam reconhecidos."),
            false, QStringLiteral("Importação Token ou SmartCard"));
    } else if (type == QLatin1String("HSM")) {
        importCloudCertificate(queryItem(url, QStringLiteral("psc")));
    }
}

// The provider comes from a link: only a known one starts the browser.
void MessageReceiver::importCloudCertificate(const QString &psc)
{
    ImportFlow *flow = ImportFlow::getInstance();
    if (!flow || OzmClient::pscEnum(psc) == NOT_SUPPORTED) {
        qInfo().noquote() << "Importação de certificado em nuvem recusada: provedor desconhecido";
        return;
    }
    // The two false arguments ask for a plain import: no connection certificate, and no token kept
    // for signing.
    flow->importHsmCertificate(psc, false, false);
}

void MessageReceiver::openGatewaySession(const QString &link)
{
    Utils *utils = UtilsFactory::getUtils();
    // The dialog stays up for the length of the createSocket() call and is closed when that
    // returns.
    utils->showLoadingDialog(QStringLiteral("Criando Conexão"), QStringLiteral("Conectando..."));
    if (m_model)
        m_model->createSocket(link);
    qInfo().noquote() << "Conexão finalizada";
    utils->closeLoadingDialog();
}
