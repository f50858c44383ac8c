/*
 * Keeps one process-wide pair of credentials, filled from the build's macros on first use. inUse
 * returns a reference to that pair, so a later replace also changes what a holder of the reference
 * reads.
 */
#include "webclient/signer_ozm/ClientCredentials.h"

#include "signer_build_settings.h"

namespace {

ClientCredentials &stored()
{
    static ClientCredentials credentials = ClientCredentials::fromBuild();
    return credentials;
}

} // namespace

ClientCredentials ClientCredentials::fromBuild()
{
    return {QStringLiteral(SIGNER_OZM_CLIENT_ID), QStringLiteral(SIGNER_OZM_CLIENT_SECRET)};
}

const ClientCredentials &ClientCredentials::inUse()
{
    return stored();
}

void ClientCredentials::replace(const ClientCredentials &credentials)
{
    stored() = credentials;
}
