#include "ServerFixture.h"

#include "Config.h"
#include "webclient/OzmClient.h"

bool serveAsHost(FakeSignatureServer &server)
{
    if (!server.listen())
        return false;
    OzmClient::setDefaultTransferTimeout(5000);
    Config::getInstance()->setHost(server.baseUrl());
    return true;
}

int ServerFixture::requestsTo(const QString &path) const
{
    return int(server->http().requestsTo(path).size());
}
