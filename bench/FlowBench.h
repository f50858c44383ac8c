#pragma once

#include "BenchSupport.h"
#include "FakeServerThread.h"
#include "signer_flows/SignerFlow.h"
#include "webclient/OzmClient.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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

// A fresh request of perRequest hashes at the fake, with the flow retargeted
// to it: its code and the hashes phase 1 hands out; empty when phase 1 gave
// too few.
template <typename Flow>
QString nextRequest(FakeServerThread &server, Flow &flow, const QString &pem, int perRequest,
                    QList<Hash> &hashes)
{
    const QString code = server.addTransaction(perRequest);
    hashes = fetchPhase1(server.baseUrl(), code, pem);
    if (hashes.size() != perRequest)
        return QString();
    flow.retarget(code);
    return code;
}

// Requests of perRequest hashes from the fake, one after another: each made
// at the fake, its hashes fetched through phase 1 and the flow retargeted to
// it, then handed to sign(request, code, hashes, digests), which says whether
// it was signed; false when phase 1 gives too few hashes or a request is not
// signed.
template <typename Flow, typename Sign>
bool forEachRequest(FakeServerThread &server, Flow &flow, const QString &pem, int requests,
                    int perRequest, Sign sign)
{
    for (int request = 0; request < requests; ++request) {
        QList<Hash> hashes;
        const QString code = nextRequest(server, flow, pem, perRequest, hashes);
        if (code.isEmpty() || !sign(request, code, hashes, digestsOf(hashes)))
            return false;
    }
    return true;
}

// Requests of perRequest hashes from the fake, each signed by the flow (its
// phase1Finished, retargeted to the request, timed into flowNs) and by
// bare(digests) (timed into bareNs), alternating which goes first; false
// when phase 1 gives too few hashes or the fake refuses the flow's phase 2.
template <typename Flow, typename Bare>
bool timeRequests(FakeServerThread &server, Flow &flow, const QString &pem, int requests,
                  int perRequest, Bare bare, qint64 &flowNs, qint64 &bareNs)
{
    return forEachRequest(
        server, flow, pem, requests, perRequest,
        [&](int request, const QString &code, const QList<Hash> &hashes,
            const QList<QByteArray> &digests) {
            inTurn(
                request, [&] { flowNs += timed([&] { flow.phase1Finished(hashes, Status()); }); },
                [&] { bareNs += timed([&] { bare(digests); }); });
            return waitFor(&flow, &SignerFlow::successfullySigned)
                   && server.validSignatures(code) == perRequest;
        });
}

// What a bare program sends as phase 2: the raw signatures of the hashes as
// compact JSON, posted with the request's code to the same route of the
// fake, whose answer it reads as JSON.
class BarePhase2
{
public:
    explicit BarePhase2(const QString &host)
        : m_url(host + QStringLiteral("/ozm/signer/syncphase2"))
    {
    }

    // True when the fake answered that every signature is good.
    bool send(const QString &code, const QList<Hash> &hashes, const QList<QByteArray> &raw)
    {
        QJsonArray signatures;
        for (qsizetype i = 0; i < hashes.size() && i < raw.size(); ++i)
            signatures.append(QJsonObject{
                {QStringLiteral("transaction_id"), hashes.at(i).transaction_id},
                {QStringLiteral("raw_signature"), QString::fromLatin1(raw.at(i).toBase64())}});
        QNetworkRequest request(m_url);
        request.setRawHeader("code", code.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        QNetworkReply *reply = m_manager.post(
            request, QJsonDocument(QJsonObject{{QStringLiteral("signatures"), signatures}})
                         .toJson(QJsonDocument::Compact));
        if (!reply->isFinished())
            waitFor(reply, &QNetworkReply::finished);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer.value(QStringLiteral("status")).toObject().value(QStringLiteral("code")) == 0
               && answer.value(QStringLiteral("signatures")).toArray().size() == raw.size();
    }

private:
    QUrl m_url;
    QNetworkAccessManager m_manager;
};

// Nanoseconds work takes on this side, less the CPU time the fake's thread
// spent meanwhile (its parsing, checking and answering).
inline qint64 clientNs(FakeServerThread &server, const std::function<void()> &work)
{
    const qint64 fakeBefore = server.cpuNs();
    const qint64 ns = timed(work);
    return ns - (server.cpuNs() - fakeBefore);
}

// Like timeRequests, each side until its phase 2 is answered: the flow's
// phase1Finished until it reports the request signed, and bare(digests),
// which returns the raw signatures, followed by the bare phase 2 of them to
// the same fake. Each side's time leaves out the fake's CPU time; flowNs and
// bareNs get one entry per request.
template <typename Flow, typename Bare>
bool timeRequestsWithPhase2(FakeServerThread &server, Flow &flow, const QString &pem, int requests,
                            int perRequest, Bare bare, QList<qint64> &flowNs, QList<qint64> &bareNs)
{
    BarePhase2 wire(server.baseUrl());
    return forEachRequest(server, flow, pem, requests, perRequest,
                          [&](int request, const QString &code, const QList<Hash> &hashes,
                              const QList<QByteArray> &digests) {
                              bool flowOk = false;
                              bool bareOk = false;
                              inTurn(
                                  request,
                                  [&] {
                                      flowNs << clientNs(server, [&] {
                                          flow.phase1Finished(hashes, Status());
                                          flowOk = waitFor(&flow, &SignerFlow::successfullySigned);
                                      });
                                  },
                                  [&] {
                                      bareNs << clientNs(server, [&] {
                                          bareOk = wire.send(code, hashes, bare(digests));
                                      });
                                  });
                              // Both sides' signatures are checked by the fake.
                              return flowOk && bareOk
                                     && server.validSignatures(code) == 2 * perRequest;
                          });
}

} // namespace Bench
