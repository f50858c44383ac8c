#pragma once

#include "FakeSignatureServer.h"
#include "FreshDatabase.h"

#include "webclient/OzmClient.h"

#include <QString>

#include <memory>

// Listens, names the server as the host and bounds every transfer to 5 s.
bool serveAsHost(FakeSignatureServer &server);

// A fresh database with the fake signature server as the configured host,
// and, for tests of the server calls, a client bound to it. Members go in
// reverse: the client, then the server, then the database.
struct ServerFixture
{
    // The client's transfer time-out: short, so that a silent route ends soon.
    static constexpr int clientTimeoutMs = 250;

    std::unique_ptr<FreshDatabase> database = std::make_unique<FreshDatabase>();
    std::unique_ptr<FakeSignatureServer> server = std::make_unique<FakeSignatureServer>();
    std::unique_ptr<OzmClient> client;

    bool start() { return serveAsHost(*server); }

    // start(), then a client of the server with the short transfer time-out.
    bool startWithClient();

    FakeUtils &utils() { return database->utils(); }
    HttpFakeServer &http() { return server->http(); }
    int requestsTo(const QString &path) const;
};
