#pragma once

#include "FakeSignatureServer.h"
#include "FreshDatabase.h"

#include "webclient/OzmClient.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// A fresh settings database, the fake signature server and a client that
// talks to it with a short transfer time-out.
struct ClientFixture
{
    static constexpr int timeoutMs = 250;

    std::unique_ptr<FreshDatabase> database = std::make_unique<FreshDatabase>();
    std::unique_ptr<FakeSignatureServer> server = std::make_unique<FakeSignatureServer>();
    std::unique_ptr<OzmClient> client;

    bool start()
    {
        if (!server->listen())
            return false;
        client = std::make_unique<OzmClient>(server->baseUrl());
        client->setTransferTimeout(timeoutMs);
        return true;
    }

    HttpFakeServer &http() { return server->http(); }
    FakeUtils &utils() { return database->utils(); }

    ~ClientFixture()
    {
        client.reset();
        server.reset();
        database.reset();
    }
};

// Waits until any of the spies has caught a signal.
inline bool waitForAny(std::initializer_list<QSignalSpy *> spies, int timeoutMs = 5000)
{
    auto caught = [&spies] {
        for (QSignalSpy *spy : spies) {
            if (!spy->isEmpty())
                return true;
        }
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    while (!caught() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return caught();
}
