#pragma once

#include "FakeSignatureServer.h"
#include "FreshDatabase.h"

#include <QString>

#include <memory>

// Listens, names the server as the host and bounds every transfer to 5 s.
bool serveAsHost(FakeSignatureServer &server);

// A fresh database with the fake signature server as the configured host;
// the server, declared last, goes first.
struct ServerFixture
{
    std::unique_ptr<FreshDatabase> database = std::make_unique<FreshDatabase>();
    std::unique_ptr<FakeSignatureServer> server = std::make_unique<FakeSignatureServer>();

    bool start() { return serveAsHost(*server); }

    FakeUtils &utils() { return database->utils(); }
    HttpFakeServer &http() { return server->http(); }
    int requestsTo(const QString &path) const;
};
