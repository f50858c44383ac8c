/*
 * Shows the server's notifications one at a time and deals with a user who has no signing credits.
 * getNotification fetches a list, showNotification opens a dialog for the current entry, and the
 * dialog's answer calls nextNotification until the list ends. On the credit side, askReleaseCredit
 * keeps the identifier and the origin in members, which the request, its handler and the retry
 * read later; each way out of that exchange emits creditFinished. Dialogs reach these methods by
 * name, so a renamed slot fails at run time, not when compiling.
 */
#include "webclient/OzmClient.h"

#include "webclient/LogRedaction.h"
#include "webclient/valmorinde/RetrySingleton.h"

#include "Config.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_build_settings.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");
const QByteArray formType = QByteArrayLiteral("application/x-www-form-urlencoded");

} // namespace

QString OzmClient::getNamePlatform()
{
    return QStringLiteral("MAC");
}

// The returned client frees itself once notificationsDone is emitted, after the last dialog or a
// failed fetch, so the caller must not delete it or use it past that signal. The connection is
// made before the request starts so that the signal cannot be missed.
OzmClient *OzmClient::showNotificationsOnce(QString host)
{
    auto *client = new OzmClient(host);
    connect(client, &OzmClient::notificationsDone, client, &QObject::deleteLater);
    client->getNotification();
    return client;
}

void OzmClient::getNotification()
{
    qDebug() << "Doing getNotification";
    attach(qOverload<QNetworkReply *>(&OzmClient::notificationFinished));
    QUrl url = endpoint(signerRoot, QStringLiteral("/notification"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("machineId"), Config::getInstance()->getMachineId());
    query.addQueryItem(QStringLiteral("version"), QStringLiteral(SIGNER_VERSION));
    query.addQueryItem(QStringLiteral("platform"), getNamePlatform());
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, formType);
    m_manager->get(request);
}

void OzmClient::notificationFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    // The deletion waits for the event loop, so reply->error() below still reads a live object.
    reply->deleteLater();
    qDebug().noquote() << "response: " + LogRedaction::body(read.body);
    // A failed fetch ends the run only when no dialog is open. With one open, notificationsDone
    // would free a client made by showNotificationsOnce while its dialog still waits for an
    // answer.
    if (read.body.isEmpty() || reply->error() != QNetworkReply::NoError || !read.isSuccess()) {
        if (!m_notificationOpen)
            emit notificationsDone();
        return;
    }
    m_notifications = read.json.value(QStringLiteral("notifications")).toArray();
    m_notificationIndex = 0;
    // A list that arrives while a dialog is open waits for its answer.
    if (m_notificationOpen) {
        m_notificationsReplaced = true;
        return;
    }
    showNotification();
}

void OzmClient::nextNotification()
{
    m_notificationOpen = false;
    // After a replacement the index is already 0, and adding one would skip the first entry of the
    // new list. Without one, a list of two goes from 0 to 1 to 2, where showNotification finds the
    // end.
    if (m_notificationsReplaced)
        m_notificationsReplaced = false;
    else
        ++m_notificationIndex;
    showNotification();
}

void OzmClient::showNotification()
{
    // This also covers an empty or missing list: index 0 is not below size 0, so the run ends
    // without a dialog.
    if (m_notificationIndex >= m_notifications.size()) {
        emit notificationsDone();
        return;
    }
    const QJsonObject shown = m_notifications.at(m_notificationIndex).toObject();
    m_notificationOpen = true;
    // Both callbacks are the same slot, so either answer moves on to the next entry. The leading 1
    // is the mark that Qt's SLOT macro puts before a slot's name.
    UtilsFactory::getUtils()->showWarningDialog(
        shown.value(QStringLiteral("message")).toString(), false,
        shown.value(QStringLiteral("title")).toString(), this, "1nextNotification()",
        "1nextNotification()", false, QStringLiteral("Ok"), QStringLiteral("Cancelar"));
}

void OzmClient::askReleaseCredit(QString identifier, bool driverSign)
{
    qInfo().noquote() << "Entering em askReleaseCredit for identifier :" + identifier;
    // Kept in members because the dialog's slots take no arguments. A second call before the user
    // answers would overwrite both.
    m_creditIdentifier = identifier;
    m_creditFromDriver = driverSign;
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("O usuário ") + identifier
            + QStringLiteral(" não possui créditos para realizar a assinatura."),
        true, QStringLiteral("Créditos insuficientes"), this, "1releaseCredit()",
        "1creditDeclined()", true, QStringLiteral("Solicitar Créditos"), QStringLiteral("Ok"));
}

void OzmClient::creditDeclined()
{
    emit creditFinished();
}

void OzmClient::releaseCredit()
{
    // This dialog stays up until the reply arrives: releaseCreditFinished closes it on success and
    // showCreditFailure closes it otherwise. A new way out must close it too.
    UtilsFactory::getUtils()->showLoadingDialog(QStringLiteral("Aguarde"),
                                                QStringLiteral("Liberando créditos"));
    qDebug() << "Entering releaseCredit";
    attach(qOverload<QNetworkReply *>(&OzmClient::releaseCreditFinished));
    QNetworkRequest request(endpoint(signerRoot, QStringLiteral("/request_credit")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, formType);
    m_manager->post(request, formBody({{QStringLiteral("identifier"), m_creditIdentifier}}));
}

void OzmClient::releaseCreditFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    if (read.isSuccess()) {
        qInfo() << "credits added";
        UtilsFactory::getUtils()->closeLoadingDialog();
        // creditFinished is not emitted yet here: the dialog's answer does that, through
        // doRetrySignature or creditDeclined.
        UtilsFactory::getUtils()->showWarningDialog(
            QStringLiteral("Créditos foram adicionados com sucesso para o usuário ")
                + m_creditIdentifier + QStringLiteral(". Tente assinar novamente."),
            false, QStringLiteral("Créditos adicionados"), this, "1doRetrySignature()",
            "1creditDeclined()", false, QStringLiteral("Ok"), QStringLiteral("Cancelar"));
        return;
    }
    qInfo().noquote() << "releaseCredit error " + read.reason;
    // Only a client error has its body parsed. Other failures leave the default record, with code
    // -1 and an empty detail, so the dialog shows read.reason instead.
    const status record = read.isClientError() ? parseStatus(read.json) : status();
    showCreditFailure(!record.detail.isEmpty() ? record.detail : read.reason);
    emit error(read.httpStatus, record);
    emit creditFinished();
}

void OzmClient::showCreditFailure(const QString &reason)
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Não foi possível liberar créditos para o usuário ") + m_creditIdentifier
            + QStringLiteral(".\n\n") + reason,
        true, QStringLiteral("Créditos insuficientes"));
}

void OzmClient::doRetrySignature(bool removeSerial)
{
    qInfo().noquote() << "Should handle as driverSign: "
                             + QString::fromLatin1(m_creditFromDriver ? "true" : "false");
    // A signature that came from the driver is not repeated here; the signal hands the news to
    // whoever listens, and the document kept in RetrySingleton is left alone.
    if (m_creditFromDriver) {
        qInfo() << "emit driverReleaseCredit";
        emit driverReleaseCredit(true);
        emit creditFinished();
        return;
    }
    RetrySingleton *retry = RetrySingleton::getInstance();
    qInfo().noquote() << "Do retry of signature with fileURL: " + retry->url().toString();
    // The call goes by name, so signLocalDoc must stay invokable with a QUrl and a bool; a
    // mismatch shows up only as a warning at run time. Without a controller nothing is signed, yet
    // creditFinished still follows.
    if (QObject *controller = retry->controller())
        QMetaObject::invokeMethod(controller, "signLocalDoc", Q_ARG(QUrl, retry->url()),
                                  Q_ARG(bool, removeSerial));
    emit creditFinished();
}

void OzmClient::getAmountCredits(QString identifier)
{
    qInfo().noquote() << "getAmountCredits for idenfier: " + identifier;
    attach(qOverload<QNetworkReply *>(&OzmClient::getAmountCreditsFinished));
    QNetworkRequest request(endpoint(signerRoot, QStringLiteral("/amount_credit")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("identifiers"), QJsonArray{identifier}}};
    m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void OzmClient::getAmountCreditsFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    if (!read.isSuccess()) {
        qInfo().noquote() << "getAmountCredits error " + read.reason;
        emit error(read.httpStatus, read.isClientError() ? parseStatus(read.json) : status());
        return;
    }
    qInfo() << "getAmountCredits success";
    // One identifier was asked for, so only the first entry is read. first() on an empty array
    // gives an undefined value, which becomes an empty object.
    const QJsonObject first =
        read.json.value(QStringLiteral("credits")).toArray().first().toObject();
    const double usage = first.value(QStringLiteral("usage")).toDouble();
    const double limit = first.value(QStringLiteral("limit")).toDouble();
    // True means that a credit is left: usage 4 of limit 5 gives true, 5 of 5 gives false. A
    // missing entry reads as 0 and 0, which also gives false.
    emit getAmountCreditsFinished(usage < limit);
}
