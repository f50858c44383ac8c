#pragma once

#include "dao/TokenDAO.h"

#include <QString>

// The token table: per HSM certificate serial, until when the provider's
// access token may be reused. The token itself lives in the keychain.
class TokenTransaction
{
public:
    static inline const QString CREATED = QStringLiteral("created");
    static inline const QString VALIDITY = QStringLiteral("validity");
    static inline const QString SERIAL = QStringLiteral("serial");
    static inline const QString ACCESS_TOKEN = QStringLiteral("access_token");

    static bool insertToken(const TokenDAO &token);
    static QString getValidToken(const QString &serial);
    static bool invalidateToken(const QString &serial);
    static bool invalidateAllTokens();
    static bool hasValidTokens();

    // Name of the keychain entry that holds the token of a serial.
    static QString keychainKey(const QString &serial);

private:
    static bool isValidRow(const QString &serial);
    static QString takeClearTextToken(const QString &serial);
};
