// A3 signing as the flows do it: the A3 flow logs in to a SoftHSM2 token
// once (PIN from the recording dialog layer), then signs the hashes of each
// request that the fake signature server (on its own thread) hands out in
// phase 1, exactly as in a real request; only that step is timed. The
// baseline signs the same digests on the same token key with direct PKCS#11
// C_SignInit/C_Sign calls into the SoftHSM2 module, opened with dlopen beside
// the client. Requests alternate which side goes first, so load from other
// processes hits both alike; every phase 2 is checked by the fake.
// ratio = bare time / flow time (at least 0.95 wanted).
// Usage: sign_a3 [requests, default 20] [hashes per request, default 20]
#include <QApplication>
#include <QFileInfo>

#include "BarePkcs11.h"
#include "BenchSupport.h"
#include "CertFactory.h"
#include "Config.h"
#include "FakeServerThread.h"
#include "FlowBench.h"
#include "FreshDatabase.h"
#include "SoftHsmToken.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "signer_flows/A3SignerFlow.h"
#include "signer_flows/TokenManager.h"

namespace {

const char kName[] = "sign_a3";
const QString kPin = QStringLiteral("735194");
const QString kLabel = QStringLiteral("A3BENCH");

// The A3 flow, pointed at one request after another once it holds its key.
class BenchFlow : public A3SignerFlow
{
public:
    BenchFlow(const QString &code, const QString &host)
        : A3SignerFlow(code, host, QStringLiteral("Assinatura Local"), true)
    {
    }
    void retarget(const QString &requestCode) { code = requestCode; }
    bool hasKey() const { return pkey != nullptr; }
};

QString tokenSerial(const QString &module)
{
    P11Core core;
    core.init(module);
    for (SmartCardReader *reader : core.loadSmartCardReaders()) {
        SmartCard *card = reader->getSmartCard();
        if (card && card->isInitialized())
            return card->getSerial();
    }
    return QString();
}

// The flow's first request: PIN, login, one signature; the login stays cached.
bool logIn(BenchFlow &flow, const CertificateDAO &cert)
{
    try {
        flow.startFlow(cert, false);
        return Bench::waitFor(&flow, &SignerFlow::successfullySigned) && flow.hasKey();
    } catch (const P11Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.getErrorMessage()));
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    Bench::prepareQuietStart();
    QApplication app(argc, argv);
    const int requests = argc > 1 ? qMax(2, atoi(argv[1])) : 20;
    const int perRequest = argc > 2 ? qMax(1, atoi(argv[2])) : 20;
    OpenSslProviders::load();
    FreshDatabase database;
    FakeServerThread server;
    TestIdentity identity;
    const QString module = QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
    SoftHsmToken token(module);
    const QString made = token.create(identity, kLabel, kPin);
    if (!made.isEmpty() || !server.startServer())
        return Bench::failed(kName, QStringLiteral("token or fake server: ") + made);
    Config::getInstance()->setHost(server.baseUrl());
    Config::setConfigValue(Config::SAVE_PASSWORD, QStringLiteral("30"));

    CertificateDAO cert(identity.cert());
    cert.type = QStringLiteral("A3");
    cert.token_driver = module;
    cert.token_serial = tokenSerial(module);
    const QString pem = QString::fromLatin1(identity.certPem());
    database.utils().addPassword(kPin);
    BenchFlow flow(server.addTransaction(1), server.baseUrl());
    if (!logIn(flow, cert))
        return Bench::failed(kName, QStringLiteral("the A3 flow did not sign with the token"));
    Bench::BarePkcs11 bare;
    if (!bare.load(module) || !bare.openSigningSession(kLabel, kPin))
        return Bench::failed(kName, QStringLiteral("bare PKCS#11 session on the token"));
    const Bench::PkeyCtx check = Bench::signingContext(identity.key());

    qint64 flowNs = 0;
    qint64 bareNs = 0;
    for (int request = 0; request < requests; ++request) {
        const QString code = server.addTransaction(perRequest);
        const QList<Hash> hashes = Bench::fetchPhase1(server.baseUrl(), code, pem);
        if (hashes.size() != perRequest)
            return Bench::failed(kName, QStringLiteral("phase 1 gave no hashes"));
        const QList<QByteArray> digests = Bench::digestsOf(hashes);
        flow.retarget(code);
        QByteArray last;
        const auto signFlow = [&] {
            flowNs += Bench::timed([&] { flow.phase1Finished(hashes, Status()); });
        };
        const auto signBare = [&] {
            bareNs += Bench::timed([&] {
                for (const QByteArray &digest : std::as_const(digests))
                    last = bare.sign(digest);
            });
        };
        if (request % 2 == 0) {
            signFlow();
            signBare();
        } else {
            signBare();
            signFlow();
        }
        if (last.isEmpty() || last != Bench::bareSign(check.get(), digests.last()))
            return Bench::failed(kName, QStringLiteral("the bare C_Sign gave a wrong signature"));
        if (!Bench::waitFor(&flow, &SignerFlow::successfullySigned)
            || server.validSignatures(code) != perRequest)
            return Bench::failed(kName, QStringLiteral("the fake refused the flow's signatures"));
    }
    TokenManager::getInstance()->deleteToken(cert.serial);
    const int total = requests * perRequest;
    return Bench::verdict(
        kName, QStringLiteral("flow %1 in %2 ms").arg(total).arg(Bench::ms(flowNs), 0, 'f', 0),
        QStringLiteral("bare C_Sign %1 in %2 ms").arg(total).arg(Bench::ms(bareNs), 0, 'f', 0),
        double(bareNs) / double(qMax<qint64>(flowNs, 1)), 0.95, true);
}
