// A1 signing as the flows do it: the hashes of each request come from the
// fake signature server (on its own thread) through phase 1; the A1 flow
// signs them, sends its phase 2 and reads the answer exactly as in a real
// request. The baseline does the same work as a bare program: EVP_PKEY_sign
// of the same digests on one context, then the same phase 2 (compact JSON of
// the raw signatures) posted to the same fake with a bare
// QNetworkAccessManager and its answer parsed. Each side is timed from the
// hashes in hand to the answer read, less the CPU time the fake's thread
// spent meanwhile. Requests alternate which side goes first, so load from
// other processes hits both alike; the fake checks every signature of both.
// ratio = median over requests of bare time / flow time (at least 0.95 wanted).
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
    Bench::shareTwoCores();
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

    QList<qint64> flowNs;
    QList<qint64> bareNs;
    const auto bare = [&](const QList<QByteArray> &digests) {
        return Bench::bareSignEach(identity.key(), digests);
    };
    if (!Bench::timeRequestsWithPhase2(server, flow, pem, requests, perRequest, bare, flowNs,
                                       bareNs))
        return Bench::failed(kName,
                             QStringLiteral("phase 1 or the fake's check of phase 2 failed"));
    return Bench::verdict(kName,
                          QStringLiteral("flow: median request of %1 hashes %2 ms (%3 requests)")
                              .arg(perRequest)
                              .arg(Bench::medianMs(flowNs), 0, 'f', 2)
                              .arg(requests),
                          QStringLiteral("bare EVP_PKEY_sign and phase 2: median %1 ms")
                              .arg(Bench::medianMs(bareNs), 0, 'f', 2),
                          Bench::pairedMedian(bareNs, flowNs), 0.95, true);
}
