/*
 * Puts the https scheme before the domain fixed at build time.
 */
#include "Config.h"

#include "signer_build_settings.h"

QString Config::productSite() const
{
    return QStringLiteral("https://") + QStringLiteral(SIGNER_PRODUCT_DOMAIN);
}
