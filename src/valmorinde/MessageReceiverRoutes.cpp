/*
 * Classifies links and reads their queries with static functions that depend only on their
 * arguments. routeOf() first refuses a word on its form and host and only then looks at the path,
 * so handlers get links that passed all these checks.
 */
#include "valmorinde/MessageReceiver.h"

#include "base/ControlCharacters.h"

#include <QUrlQuery>

QString MessageReceiver::queryItem(const QUrl &url, const QString &name)
{
    // The order matters for escaped separators: token=a%26b gives "a&b", while decoding first
    // would cut the value to "a". An absent item gives an empty string.
    return QUrlQuery(url.query(QUrl::FullyEncoded)).queryItemValue(name, QUrl::FullyDecoded);
}

MessageReceiver::Route MessageReceiver::routeOf(const QByteArray &word, const QString &linkHost)
{
    if (!word.startsWith("ozm://"))
        return Route::None;
    const QUrl url(QString::fromLatin1(word), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("ozm") || url.host() != linkHost
        || url.port() != -1 || !url.userInfo().isEmpty() || url.hasFragment()
        || hasControlCharacters(url.query(QUrl::FullyDecoded)))
        return Route::None;
    const QString path = url.path();
    if ((path.isEmpty() || path == QLatin1String("/")) && QUrlQuery(url).hasQueryItem("token"))
        return Route::LogRequest;
    if (path == QLatin1String("/import"))
        return Route::Import;
    if (path == QLatin1String("/psc_cloud_import"))
        return Route::CloudImportRedirect;
    if (path == QLatin1String("/psc_cloud_signer"))
        return Route::CloudSignerRedirect;
    if (path == QLatin1String("/oauth/authorize"))
        return Route::Gateway;
    return Route::None;
}

MessageReceiver::LogRequest MessageReceiver::logRequestOf(const QUrl &url)
{
    LogRequest request;
    bool ok = false;
    // A missing, non-numeric or overflowing value gives 0 with ok false. Of the numbers, 1 and 31
    // pass while 0 and 32 do not.
    request.days = queryItem(url, QStringLiteral("lastDays")).toInt(&ok);
    request.token = queryItem(url, QStringLiteral("token"));
    request.valid =
        ok && request.days >= 1 && request.days <= maximumLogDays && !request.token.isEmpty();
    return request;
}
