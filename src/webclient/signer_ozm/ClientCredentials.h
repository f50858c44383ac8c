#pragma once

#include <QString>

// signer-ozm's client identifier and secret, sent with the client token and
// the password grant. They are build settings, empty unless the build names
// them: never in the repository, a table or the log. GUI thread only.
class ClientCredentials
{
public:
    QString id;
    QString secret;

    static ClientCredentials fromBuild();
    // What requests send: the build's, unless replaced.
    static const ClientCredentials &inUse();
    // Tests only: requests send these until replaced again.
    static void replace(const ClientCredentials &credentials);
};
