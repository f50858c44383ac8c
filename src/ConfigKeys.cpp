#include "ConfigKeys.h"

bool ConfigKeys::isSecret(const QString& key)
{
    return key == PASSWORD_CHECKER || key == SALT || key == SO_PASS || key == USER_PASSWORD
           || key == TOTP_SEED || key == TOTP_CODE;
}

bool ConfigKeys::isKeptInKeychain(const QString& key)
{
    return key == USER_PASSWORD || key == TOTP_SEED;
}
