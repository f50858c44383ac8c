#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The gateway address of a server: the first host label gains a "v", the
// port becomes 443, and "https" servers are reached over "wss".
QString getWsHost(const QString &serverUrl);

// Whether a link may make the client talk to a server: its host is the
// configured server's host or one of the trusted hosts, over "https" unless
// plain transports are allowed (tests only).
bool isTrustedServer(const QUrl &server, const QString &configuredHost,
                     const QStringList &trustedHosts, bool allowPlain);

// The trusted hosts kept in the settings (comma separated), by default the
// configured server's host alone.
QStringList trustedServerHosts();

inline const QString trustedHostsKey = QStringLiteral("trusted_hosts");
