// Signing with a keychain identity as the flows do it: the A1 flow in
// keychain mode signs the hashes of each request (from the fake signature
// server on its own thread, through phase 1) through the installed keychain
// over the user's NSS database, filled with many identities, and builds its
// phase 2; only that step is timed. The baseline signs the same digests as a
// bare NSS program does: the certificate and its key found once per request,
// then one SGN_Digest per digest. Requests alternate which side goes first,
// so load from other processes hits both alike; every phase 2 is checked by
// the fake.
// ratio = bare time / flow time (at least 0.90 wanted).
// Usage: keychain_signing [requests, default 6] [hashes per request, default 500]
//        [keychain identities, default 200]
#include <QApplication>

#include "BareKeychain.h"
#include "BenchSupport.h"
#include "FakeServerThread.h"
#include "FlowBench.h"
#include "FreshDatabase.h"
#include "KeychainFill.h"
#include "crypto/OpenSslProviders.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "platform/NssIdentityStore.h"
#include "signer_flows/A1SignerFlow.h"

namespace {

const char kName[] = "keychain_signing";

// The A1 flow signing through the keychain, pointed at one request after another.
class BenchFlow : public A1SignerFlow
{
public:
    BenchFlow(const QString &host, const CertificateDAO &cert)
        : A1SignerFlow(QString(), host, QStringLiteral("Assinatura Local"), true)
    {
        certificate = cert;
        keychainMode = true;
    }
    void retarget(const QString &requestCode) { code = requestCode; }
};

QByteArray derOf(const QString &pem)
{
    QByteArray body = pem.toLatin1();
    body.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "");
    return QByteArray::fromBase64(body.simplified().replace(' ', ""));
}

} // namespace

int main(int argc, char **argv)
{
    Bench::prepareQuietStart();
    QApplication app(argc, argv);
    const int requests = argc > 1 ? qMax(2, atoi(argv[1])) : 6;
    const int perRequest = argc > 2 ? qMax(1, atoi(argv[2])) : 500;
    const int identities = argc > 3 ? qMax(1, atoi(argv[3])) : 200;
    OpenSslProviders::load();
    FreshDatabase database;
    FakeServerThread server;
    if (!server.startServer())
        return Bench::failed(kName, QStringLiteral("the fake server did not start"));
    if (Bench::fillKeychain(identities) != identities)
        return Bench::failed(kName, QStringLiteral("the keychain took fewer identities"));
    SOCertificateDao keychain(&IdentityStore::system());
    KeychainSigner::install(&keychain);
    // An identity from the middle of the keychain.
    const int chosen = identities / 2;
    const QString serial = QStringLiteral("7E%1%2")
                               .arg(chosen >> 8, 2, 16, QLatin1Char('0'))
                               .arg(chosen & 0xFF, 2, 16, QLatin1Char('0'))
                               .toUpper();
    const CertificateDAO cert = keychain.findCertificateBySerial(serial);
    if (cert.serial != serial)
        return Bench::failed(kName, QStringLiteral("identity %1 not in the keychain").arg(serial));
    const QByteArray der = derOf(cert.certificate);
    BenchFlow flow(server.baseUrl(), cert);

    qint64 flowNs = 0;
    qint64 bareNs = 0;
    const auto bare = [&](const QList<QByteArray> &digests) {
        if (Bench::bareKeychainSignAll(der, digests).isEmpty())
            std::abort();
    };
    if (!Bench::timeRequests(server, flow, cert.certificate, requests, perRequest, bare, flowNs,
                             bareNs))
        return Bench::failed(kName,
                             QStringLiteral("phase 1 or the fake's check of phase 2 failed"));
    KeychainSigner::install(nullptr);
    const int total = requests * perRequest;
    return Bench::verdict(
        kName,
        QStringLiteral("flow %1 hashes in requests of %2 with %3 identities in %4 ms")
            .arg(total)
            .arg(perRequest)
            .arg(identities)
            .arg(Bench::ms(flowNs), 0, 'f', 0),
        QStringLiteral("bare NSS SGN_Digest %1 in %2 ms")
            .arg(total)
            .arg(Bench::ms(bareNs), 0, 'f', 0),
        double(bareNs) / double(qMax<qint64>(flowNs, 1)), 0.9, true);
}
