#include "SignerFlow.h"

#include "webclient/OzmClient.h"

SignerFlow::SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent)
    : QObject(parent)
    , code(std::move(code))
    , company(std::move(company))
    , client(new OzmClient(host))
    , sync(sync)
{
    connect(client, &OzmClient::error, this, &SignerFlow::error);
}

SignerFlow::~SignerFlow()
{
    if (ownsClient)
        delete client;
}

OzmClient *SignerFlow::takeClient()
{
    client->disconnect(this);
    ownsClient = false;
    return client;
}

void SignerFlow::signFinished(SignatureResponse signatureResponse)
{
    emit successfullySigned(signatureResponse);
}
