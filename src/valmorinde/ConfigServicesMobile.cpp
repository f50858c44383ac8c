/*
 * Looks up the app's version in the App Store, offers the update when it is newer than this build,
 * and holds the push notification calls. fetchAppIOSVersion starts the request, iOSVersionFinished
 * takes the answer, storeVersion finds the version in the JSON and isNewerVersion compares it with
 * SIGNER_VERSION. A step that fails ends the lookup without a dialog.
 */
#include "Config.h"

#include "dialogs/UtilsFactory.h"
#include "signer_build_settings.h"
#include "webclient/ReplyBodyLimit.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kAppStoreLookup = QStringLiteral("https://itunes.apple.com/lookup");
const QString kAppStorePage = QStringLiteral("https://apps.apple.com/br/search?term=Valmorinde");

// The "version" of the first store result, or an empty text after logging why.
QString storeVersion(const QByteArray &body)
{
    // The expected shape is an object such as {"results": [{"version": "3.2.1"}]}; entries after
    // the first are ignored.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        qDebug().noquote() << "Failed to parse JSON!";
        return {};
    }
    const QJsonValue results = document.object().value(QStringLiteral("results"));
    if (!results.isArray()) {
        qDebug().noquote() << "Invalid JSON structure!";
        return {};
    }
    if (results.toArray().isEmpty()) {
        qDebug().noquote() << "Results array is empty!";
        return {};
    }
    // A first entry that is not an object converts to an empty one and so ends in the missing
    // version branch below.
    const QJsonValue version =
        results.toArray().first().toObject().value(QStringLiteral("version"));
    if (!version.isString()) {
        qDebug().noquote() << "Version field not found!";
        return {};
    }
    return version.toString();
}

} // namespace

// Compares part by part as numbers, after filling the shorter version with zeros. 2.10 against
// 2.9.1 becomes 2.10.0 against 2.9.1 and is newer because 10 exceeds 9, where a text comparison
// would say the opposite. 2.1 and 2.1.0 are equal and give false. A part that is not a number
// counts as 0.
bool Config::isNewerVersion(const QString &candidate, const QString &current)
{
    QStringList left = candidate.split(QLatin1Char('.'));
    QStringList right = current.split(QLatin1Char('.'));
    while (left.size() < right.size())
        left.append(QStringLiteral("0"));
    while (right.size() < left.size())
        right.append(QStringLiteral("0"));
    for (qsizetype i = 0; i < left.size(); ++i) {
        const int a = left.at(i).toInt();
        const int b = right.at(i).toInt();
        if (a != b)
            return a > b;
    }
    return false;
}

void Config::fetchAppIOSVersion(const QString &appId)
{
    QUrl url(kAppStoreLookup);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), appId);
    url.setQuery(query);
    // Each lookup has its own manager, released once the answer has been handled. deleteLater is
    // needed because the reply belongs to the manager and is still emitting its signal at that
    // point.
    auto *manager = new BoundedNetworkAccessManager(this);
    QNetworkReply *reply = manager->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, manager]() {
        iOSVersionFinished(reply);
        manager->deleteLater();
    });
}

void Config::iOSVersionFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    // Scheduled first so that every return below releases the reply; the body stays readable
    // because deletion waits for the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "Network error:" << reply->errorString();
        return;
    }
    const QString version = storeVersion(ReplyBodyLimit::takeBody(reply));
    if (version.isEmpty())
        return;
    qDebug().noquote() << "App Version:" << version;
    // An equal or older store version ends here, so the dialog appears just when there is
    // something to update to.
    if (!isNewerVersion(version, QStringLiteral(SIGNER_VERSION)))
        return;
    // The leading 1 is what Qt's SLOT macro puts before a slot signature. The slot is looked up by
    // this text at run time, so renaming openAppStoreIOS has to change it too; the compiler will
    // not notice.
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Há uma nova versão do Valmorinde.\nPressione em ok e atualize o app."),
        false, QStringLiteral("Atualização"), this, "1openAppStoreIOS()");
}

void Config::openAppStoreIOS()
{
    QDesktopServices::openUrl(QUrl(kAppStorePage));
}

void Config::startRetryNotificationIOS()
{
    // The slot is again named by text and has to match notificationIOSCallback exactly.
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Para otimização da comunicação com o servidor é necessário que seja "
                       "permitido o uso de notificação push."),
        false, QStringLiteral("Permissão de notificação"), this, "1notificationIOSCallback()",
        nullptr, false);
}

void Config::notificationIOSCallback() {}

void Config::setPushToken(const QString &token)
{
    // The token is held in memory alone, and the log line below leaves its value out.
    m_pushToken = token;
    qInfo().noquote() << "Push notification token: ";
}

QString Config::pushToken() const
{
    return m_pushToken;
}

void Config::startImportAndroid() {}

void Config::handleOldConnections() {}
