#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The servers a link may make the client talk to: the configured server and
// the trusted hosts of the settings. Plain "http" only where tests allow it.
struct GatewayTrust
{
    QString configuredServer;
    QStringList trustedHosts;
    bool allowPlain = false;

    // The "host" and "trusted_hosts" settings.
    static GatewayTrust fromSettings(bool allowPlain);
};

// The outcome of the trust decision for a link's "ozm_url": either a refusal
// (why, in a few words) or the trusted server and the gateway address to
// dial, both built from the parsed host alone.
struct GatewayAddress
{
    QString refusal;
    QString host; // the trusted server's host, lower case
    QUrl server;  // "https://" + host
    QUrl gateway; // "wss://" + first label + "v" + rest of the host, port 443

    bool accepted() const { return refusal.isEmpty(); }
};

// The one place that decides whether a link's server is trusted and where
// its gateway is. The URL must be exactly scheme "://" host, with an optional
// "/": user info, port, path, query, fragment, percent-escapes, address
// literals and malformed host names are refused. The configured server itself
// (a link without "ozm_url" falls back to it) counts by its host alone.
GatewayAddress gatewayAddress(const QString &ozmUrl, const GatewayTrust &trust);

inline const QString trustedHostsKey = QStringLiteral("trusted_hosts");
