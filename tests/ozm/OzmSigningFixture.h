#pragma once

#include "CertFactory.h"
#include "FakeSignatureServer.h"
#include "FreshDatabase.h"
#include "StoredCertificates.h"

#include "Config.h"
#include "dao/CertificateTransaction.h"
#include "signer_flows/TokenManager.h"
#include "webclient/OzmClient.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// A fresh signer-ozm database with the fake signature server as the host and
// A1 certificates stored with their keys under a master password.
struct OzmSigningFixture : StoredCertificates
{
    std::unique_ptr<FreshDatabase> database = std::make_unique<FreshDatabase>();
    std::unique_ptr<FakeSignatureServer> server = std::make_unique<FakeSignatureServer>();

    ~OzmSigningFixture()
    {
        TokenManager::getInstance()->clearTokens();
        server.reset();
        database.reset();
    }

    bool start()
    {
        if (!server->listen())
            return false;
        OzmClient::setDefaultTransferTimeout(5000);
        Config::getInstance()->setHost(server->baseUrl());
        return true;
    }

    FakeUtils &utils() { return database->utils(); }
    HttpFakeServer &http() { return server->http(); }
};

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return done();
}
