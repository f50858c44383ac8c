#pragma once

#include "BenchSupport.h"
#include "FakeServerThread.h"
#include "signer_flows/SignerFlow.h"
#include "webclient/OzmClient.h"

#include <QEventLoop>
#include <QTimer>

namespace Bench {

// Waits for one signal of the sender, or a minute; false on time-out.
template <typename Signal>
bool waitFor(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal signal)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

// The hashes phase 1 of the request hands out, fetched by a client of its own.
inline QList<Hash> fetchPhase1(const QString &host, const QString &code, const QString &pem)
{
    OzmClient fetcher(host);
    QList<Hash> hashes;
    QObject::connect(&fetcher, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished),
                     [&](const QList<Hash> &received, const Status &) { hashes = received; });
    fetcher.phase1(code, pem);
    waitFor(&fetcher, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished));
    return hashes;
}

inline QList<QByteArray> digestsOf(const QList<Hash> &hashes)
{
    QList<QByteArray> digests;
    for (const Hash &hash : hashes)
        digests << QByteArray::fromBase64(hash.hash.toLatin1());
    return digests;
}

// Requests of perRequest hashes from the fake, each signed by the flow (its
// phase1Finished, retargeted to the request, timed into flowNs) and by
// bare(digests) (timed into bareNs), alternating which goes first; false
// when phase 1 gives too few hashes or the fake refuses the flow's phase 2.
template <typename Flow, typename Bare>
bool timeRequests(FakeServerThread &server, Flow &flow, const QString &pem, int requests,
                  int perRequest, Bare bare, qint64 &flowNs, qint64 &bareNs)
{
    for (int request = 0; request < requests; ++request) {
        const QString code = server.addTransaction(perRequest);
        const QList<Hash> hashes = fetchPhase1(server.baseUrl(), code, pem);
        const QList<QByteArray> digests = digestsOf(hashes);
        if (hashes.size() != perRequest)
            return false;
        flow.retarget(code);
        const auto signFlow = [&] { flow.phase1Finished(hashes, Status()); };
        const auto signBare = [&] { bare(digests); };
        if (request % 2 == 0) {
            flowNs += timed(signFlow);
            bareNs += timed(signBare);
        } else {
            bareNs += timed(signBare);
            flowNs += timed(signFlow);
        }
        if (!waitFor(&flow, &SignerFlow::successfullySigned)
            || server.validSignatures(code) != perRequest)
            return false;
    }
    return true;
}

} // namespace Bench
