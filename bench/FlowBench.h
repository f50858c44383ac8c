#pragma once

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

} // namespace Bench
