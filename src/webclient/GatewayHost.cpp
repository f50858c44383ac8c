/*
 * Derives the gateway's web socket address from a server address and decides which servers a link
 * may point the client at. The check compares whole host names without regard to case, after the
 * scheme has passed. The list it is given can come from trustedServerHosts(), which reads it from
 * the settings on each call.
 */
#include "GatewayHost.h"

#include "Config.h"

QString getWsHost(const QString &serverUrl)
{
    QUrl url(serverUrl);
    url.setPort(-1);
    const QString text = url.toString();
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    const QString scheme = separator >= 0 ? text.left(separator) : QString();
    const QString rest = separator >= 0 ? text.mid(separator + 3) : text;
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QString firstLabel = dot >= 0 ? rest.left(dot) : rest;
    QString remainder = dot >= 0 ? rest.mid(dot) : QString();
    if (rest.contains(QLatin1Char(':')))
        remainder = remainder.section(QLatin1Char(':'), 0, 0);
    const QString wsScheme = scheme == QLatin1String("https") ? QStringLiteral("wss://")
                                                              : QStringLiteral("ws://");
    return wsScheme + firstLabel + QLatin1Char('v') + remainder + QStringLiteral(":443");
}

namespace {

// An entry without "://" is compared as written, so it must be a bare host name.
QString hostOf(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    if (trimmed.contains(QLatin1String("://")))
        return QUrl(trimmed).host().toLower();
    return trimmed.toLower();
}

} // namespace

bool isTrustedServer(const QUrl &server, const QString &configuredHost,
                     const QStringList &trustedHosts, bool allowPlain)
{
    if (!server.isValid() || server.host().isEmpty())
        return false;
    const QString scheme = server.scheme();
    if (scheme != QLatin1String("https") && !(allowPlain && scheme == QLatin1String("http")))
        return false;
    const QString host = server.host().toLower();
    if (host == hostOf(configuredHost))
        return true;
    // Equality is exact: an entry "example.com" does not admit "sub.example.com".
    for (const QString &entry : trustedHosts) {
        if (!hostOf(entry).isEmpty() && host == hostOf(entry))
            return true;
    }
    return false;
}

QStringList trustedServerHosts()
{
    const QString stored = Config::getConfigValue(trustedHostsKey).toString();
    QStringList hosts;
    for (const QString &entry : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty())
            hosts.append(entry.trimmed());
    }
    return hosts;
}
