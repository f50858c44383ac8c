/*
 * Starts the fake server and points the program's configuration and, if wanted, a client at it.
 */
#include "ServerFixture.h"

#include "Config.h"

bool serveAsHost(FakeSignatureServer &server)
{
    if (!server.listen())
        return false;
    OzmClient::setDefaultTransferTimeout(5000);
    // Reached only once the server listens, so a failed start leaves the configured host alone.
    Config::getInstance()->setHost(server.baseUrl());
    return true;
}

bool ServerFixture::startWithClient()
{
    if (!start())
        return false;
    client = std::make_unique<OzmClient>(server->baseUrl());
    client->setTransferTimeout(clientTimeoutMs);
    return true;
}

int ServerFixture::requestsTo(const QString &path) const
{
    return int(server->http().requestsTo(path).size());
}
