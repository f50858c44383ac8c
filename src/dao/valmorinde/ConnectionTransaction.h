#pragma once

#include "dao/valmorinde/ConnectionDAO.h"

#include <QList>
#include <QString>

// The connection table: per gateway authorisation code, the digest of the
// session's access token and until when the authorisation holds.
class ConnectionTransaction
{
public:
    static inline const QString CREATED = QStringLiteral("created");
    static inline const QString VALIDITY = QStringLiteral("validity");
    static inline const QString CODE = QStringLiteral("code");
    static inline const QString ACCESS_TOKEN = QStringLiteral("access_token");
    static inline const QString URL = QStringLiteral("url");

    // The recorded form of an access token: lower-case hex SHA-256.
    static QString digest(const QString &accessToken);

    static bool insertConnection(const ConnectionDAO &connection);
    static QString getValidConnection(const QString &code);
    static bool invalidateConnection(const QString &code);
    static bool updateAccessToken(const QString &code, const QString &accessToken);
    static QList<ConnectionDAO> getAllConnections();
    static bool invalidateAllConnections();
    static bool hasValidConnections();
};
