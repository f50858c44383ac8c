// A1 signing as the flows do it: the hashes of each request come from the
// fake signature server (on its own thread) through phase 1, and the A1 flow
// signs them and builds its phase 2 exactly as in a real request; only that
// step is timed. The baseline signs the same digests with bare
// EVP_PKEY_sign calls on one context. Requests alternate which side goes
// first, so load from other processes hits both alike; every phase 2 is
// checked by the fake.
// ratio = bare time / flow time (at least 0.95 wanted).
// Usage: sign_a1 [requests, default 40] [hashes per request, default 50]
#include <QApplication>

#include "BenchSupport.h"
#include "CertFactory.h"
#include "FakeServerThread.h"
#include "FlowBench.h"
#include "FreshDatabase.h"
#include "crypto/OpenSslProviders.h"
#include "signer_flows/A1SignerFlow.h"

namespace {

const char kName[] = "sign_a1";

// The A1 flow with its key and certificate already chosen, pointed at one
// request after another.
class BenchFlow : public A1SignerFlow
{
public:
    BenchFlow(const QString &host, const CertificateDAO &cert, EVP_PKEY *key)
        : A1SignerFlow(QString(), host, QStringLiteral("Assinatura Local"), true)
    {
        certificate = cert;
        setKey(key);
    }
    void retarget(const QString &requestCode) { code = requestCode; }
};

} // namespace

int main(int argc, char **argv)
{
    Bench::prepareQuietStart();
    QApplication app(argc, argv);
    const int requests = argc > 1 ? qMax(2, atoi(argv[1])) : 40;
    const int perRequest = argc > 2 ? qMax(1, atoi(argv[2])) : 50;
    OpenSslProviders::load();
    FreshDatabase database;
    FakeServerThread server;
    TestIdentity identity;
    if (!server.startServer() || !identity.isValid())
        return Bench::failed(kName, QStringLiteral("the fake server or the key did not start"));
    const CertificateDAO cert(identity.cert());
    const QString pem = QString::fromLatin1(identity.certPem());
    BenchFlow flow(server.baseUrl(), cert, identity.key());

    qint64 flowNs = 0;
    qint64 bareNs = 0;
    const auto bare = [&](const QList<QByteArray> &digests) {
        if (Bench::bareSignAll(identity.key(), digests).isEmpty())
            std::abort();
    };
    if (!Bench::timeRequests(server, flow, pem, requests, perRequest, bare, flowNs, bareNs))
        return Bench::failed(kName,
                             QStringLiteral("phase 1 or the fake's check of phase 2 failed"));
    const int total = requests * perRequest;
    return Bench::verdict(
        kName, QStringLiteral("flow %1 in %2 ms").arg(total).arg(Bench::ms(flowNs), 0, 'f', 0),
        QStringLiteral("bare EVP_PKEY_sign %1 in %2 ms")
            .arg(total)
            .arg(Bench::ms(bareNs), 0, 'f', 0),
        double(bareNs) / double(qMax<qint64>(flowNs, 1)), 0.95, true);
}
