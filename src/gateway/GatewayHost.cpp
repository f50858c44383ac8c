#include "gateway/GatewayHost.h"

#include "Config.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

GatewayAddress refused(const QString &why)
{
    GatewayAddress address;
    address.refusal = why;
    return address;
}

// Host names: labels of letters, digits and inner hyphens, no empty label (so
// no leading, trailing or doubled dot).
bool isHostName(const QString &host)
{
    static const QRegularExpression label(QStringLiteral("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$"));
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString &part : host.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

// What stands between "://" and the path, query or fragment in the text as
// given.
QString authorityText(const QString &text)
{
    static const QRegularExpression authority(QStringLiteral("://([^/?#]*)"));
    return authority.match(text).captured(1);
}

// A settings entry: a bare host or a server URL.
QString hostOf(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    if (trimmed.contains(QLatin1String("://")))
        return QUrl(trimmed, QUrl::StrictMode).host(QUrl::FullyEncoded).toLower();
    return trimmed.toLower();
}

bool isTrustedHost(const QString &host, const GatewayTrust &trust)
{
    if (host == hostOf(trust.configuredServer))
        return true;
    for (const QString &entry : trust.trustedHosts) {
        if (host == hostOf(entry))
            return true;
    }
    return false;
}

QString refusalOf(const QUrl &url, const QString &text, bool allowPlain)
{
    static const QRegularExpression plainText(
        QRegularExpression::anchoredPattern(QStringLiteral("[!-~]+")));
    if (!plainText.match(text).hasMatch() || text.contains(QLatin1Char('\\'))
        || text.contains(QLatin1Char('%')))
        return QStringLiteral("caracteres inválidos");
    if (!url.isValid())
        return QStringLiteral("endereço inválido");
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && !(allowPlain && scheme == QLatin1String("http")))
        return QStringLiteral("esquema não seguro");
    const QString authority = authorityText(text);
    if (!url.userInfo().isEmpty() || authority.contains(QLatin1Char('@')))
        return QStringLiteral("usuário no endereço");
    if (authority.startsWith(QLatin1Char('[')) || !QHostAddress(url.host()).isNull())
        return QStringLiteral("endereço numérico");
    if (url.port() != -1 || authority.contains(QLatin1Char(':')))
        return QStringLiteral("porta no endereço");
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return QStringLiteral("caminho no endereço");
    if (url.hasQuery())
        return QStringLiteral("consulta no endereço");
    if (url.hasFragment())
        return QStringLiteral("fragmento no endereço");
    const QString host = url.host(QUrl::FullyEncoded);
    if (!isHostName(host) || host != authority.toLower())
        return QStringLiteral("nome de servidor inválido");
    return QString();
}

// The configured server is a setting, not link text: only its host counts
// (a port or base path there never reaches the gateway address).
QString configuredRefusal(const QUrl &url, bool allowPlain)
{
    const QString scheme = url.scheme();
    if (!url.isValid()
        || (scheme != QLatin1String("https") && !(allowPlain && scheme == QLatin1String("http"))))
        return QStringLiteral("servidor configurado inválido");
    const QString host = url.host(QUrl::FullyEncoded);
    if (!QHostAddress(host).isNull() || !isHostName(host))
        return QStringLiteral("servidor configurado inválido");
    return QString();
}

} // namespace

GatewayTrust GatewayTrust::fromSettings(bool allowPlain)
{
    GatewayTrust trust;
    trust.configuredServer = Config::getConfigValue(Config::HOST).toString();
    const QString stored = Config::getConfigValue(trustedHostsKey).toString();
    for (const QString &entry : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty())
            trust.trustedHosts.append(entry.trimmed());
    }
    trust.allowPlain = allowPlain;
    return trust;
}

GatewayAddress gatewayAddress(const QString &ozmUrl, const GatewayTrust &trust)
{
    const QUrl url(ozmUrl, QUrl::StrictMode);
    const bool configured = !ozmUrl.isEmpty() && ozmUrl == trust.configuredServer;
    const QString why = configured ? configuredRefusal(url, trust.allowPlain)
                                   : refusalOf(url, ozmUrl, trust.allowPlain);
    if (!why.isEmpty())
        return refused(why);
    const QString host = url.host(QUrl::FullyEncoded);
    if (!isTrustedHost(host, trust))
        return refused(QStringLiteral("servidor não confiável"));
    const bool secure = url.scheme() == QLatin1String("https");
    GatewayAddress address;
    address.host = host;
    address.server.setScheme(url.scheme());
    address.server.setHost(host);
    // The "v" goes after the first label as people read the name: added to
    // the encoded form of an international name it would spell another host.
    const QString name = QUrl::fromAce(host.toLatin1(), QUrl::IgnoreIDNWhitelist);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString firstLabel = dot < 0 ? name : name.left(dot);
    const QString rest = dot < 0 ? QString() : name.mid(dot);
    address.gateway.setScheme(secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    const QString gatewayName = firstLabel + QLatin1Char('v') + rest;
    address.gateway.setHost(gatewayName);
    address.gateway.setPort(443);
    // A first label of 63 characters has no room for the "v", and a "v" after
    // a right-to-left label makes a name that reads back as another.
    const QByteArray dialled = address.gateway.host(QUrl::FullyEncoded).toLatin1();
    if (dialled.isEmpty() || QUrl::fromAce(dialled, QUrl::IgnoreIDNWhitelist) != gatewayName)
        return refused(QStringLiteral("nome de servidor inválido"));
    return address;
}
