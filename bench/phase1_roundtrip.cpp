// A whole request of 500 hashes through the A1 signer flow against the fake
// signature server on loopback, the fake on a thread of its own: phase 1
// hands out the hashes, the flow signs them and sends phase 2, and the fake
// checks every signature before it answers. The CPU time the fake's thread
// spends during the trip (making hashes, parsing, checking signatures,
// building its answers) is taken off the trip's time, and that thread runs
// at real-time priority so that it does not wait behind other processes
// when an answer is due: only the client's side is measured. The baseline
// signs the same 500 digests with bare EVP_PKEY_sign calls on one context.
// Rounds alternate which side goes first, so load from other processes hits
// both alike.
// ratio = median over rounds of round trip time / bare time (at most 1.50 wanted).
// Usage: phase1_roundtrip [rounds, default 20]
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "BenchSupport.h"
#include "CertFactory.h"
#include "FakeServerThread.h"
#include "FreshDatabase.h"
#include "crypto/OpenSslProviders.h"
#include "signer_flows/A1SignerFlow.h"
#include "signer_flows/TokenManager.h"

namespace {

const char kName[] = "phase1_roundtrip";
constexpr int kHashes = 500;

// Nanoseconds from start to the flow's success, less the fake's CPU time
// meanwhile; -1 on failure.
qint64 roundTrip(FakeServerThread &server, const QString &code, const CertificateDAO &cert)
{
    A1SignerFlow flow(code, server.baseUrl(), QStringLiteral("Assinatura Local"), true);
    QEventLoop loop;
    bool signedOk = false;
    QObject::connect(&flow, &SignerFlow::successfullySigned, &loop, [&] {
        signedOk = true;
        loop.quit();
    });
    QObject::connect(&flow, &SignerFlow::erroSigning, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const qint64 fakeBefore = server.cpuNs();
    const qint64 ns = Bench::timed([&] {
        flow.startFlow(cert, false);
        loop.exec();
    });
    return signedOk ? ns - (server.cpuNs() - fakeBefore) : -1;
}

// The digests the fake handed out for the transaction.
QList<QByteArray> digestsOf(FakeServerThread &server, const QString &code)
{
    return server.call([code](FakeSignatureServer &fake) {
        QList<QByteArray> digests;
        for (const QJsonObject &hash : fake.transaction(code).hashes)
            digests << QByteArray::fromBase64(
                hash.value(QStringLiteral("hash")).toString().toLatin1());
        return digests;
    });
}

} // namespace

int main(int argc, char **argv)
{
    Bench::shareTwoCores();
    Bench::prepareQuietStart();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(2, atoi(argv[1])) : 20;
    OpenSslProviders::load();
    FreshDatabase database;
    FakeServerThread server;
    TestIdentity identity;
    if (!server.startServer() || !identity.isValid())
        return Bench::failed(kName, QStringLiteral("the fake server or the key did not start"));
    const CertificateDAO cert(identity.cert());
    TokenManager::getInstance()->createToken(cert.serial, identity.key(), 60);

    QList<qint64> tripNs;
    QList<qint64> bareNs;
    // The fake makes its hashes in phase 1: a bare run before a round's trip
    // signs the previous round's digests (as many, at the same cost). Each
    // round's trip pairs with its own round's bare run.
    QList<QByteArray> digests;
    for (int round = 0; round < rounds; ++round) {
        const QString code = server.addTransaction(kHashes);
        qint64 trip = -1;
        const auto runTrip = [&] { tripNs << (trip = roundTrip(server, code, cert)); };
        const auto runBare = [&] {
            bareNs << Bench::timed([&] {
                if (Bench::bareSignAll(identity.key(), digests).isEmpty())
                    std::abort();
            });
        };
        if (round % 2 == 0) {
            runTrip();
            digests = digestsOf(server, code);
            runBare();
        } else {
            runBare();
            runTrip();
            digests = digestsOf(server, code);
        }
        if (trip < 0 || server.validSignatures(code) != kHashes)
            return Bench::failed(kName,
                                 QStringLiteral("round %1 did not sign all hashes").arg(round));
    }
    TokenManager::getInstance()->deleteToken(cert.serial);
    return Bench::verdict(
        kName,
        QStringLiteral("median round trip of %1 hashes %2 ms (%3 rounds), the fake's work off")
            .arg(kHashes)
            .arg(Bench::medianMs(tripNs), 0, 'f', 1)
            .arg(rounds),
        QStringLiteral("bare EVP_PKEY_sign of the same digests: median %1 ms")
            .arg(Bench::medianMs(bareNs), 0, 'f', 1),
        Bench::pairedMedian(tripNs, bareNs), 1.5, false);
}
