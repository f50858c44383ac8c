// A phase 1 of 500 hashes through the A1 signer flow against the fake
// signature server on loopback (hashes fetched, signed, returned and checked
// by the fake) against bare EVP_PKEY_sign of the same 500 digests.
// ratio = round trip time / bare time (at most 2.00 wanted). Best of a few
// interleaved rounds, so load from other processes hits both alike.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "CertFactory.h"
#include "FakeSignatureServer.h"
#include "FreshDatabase.h"
#include "signer_flows/A1SignerFlow.h"
#include "signer_flows/TokenManager.h"

namespace {

constexpr int kHashes = 500;
constexpr int kRounds = 3;

// Milliseconds from start to the flow's success; -1 on failure.
qint64 roundTrip(FakeSignatureServer &server, const CertificateDAO &cert, QString *code)
{
    *code = server.addTransaction(QStringLiteral("CADES"), QStringLiteral("ZG9jdW1lbnRv"));
    A1SignerFlow flow(*code, server.baseUrl(), QStringLiteral("Assinatura Local"), true);
    QEventLoop loop;
    bool signedOk = false;
    QObject::connect(&flow, &SignerFlow::successfullySigned, &loop, [&] {
        signedOk = true;
        loop.quit();
    });
    QObject::connect(&flow, &SignerFlow::erroSigning, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    flow.startFlow(cert, false);
    loop.exec();
    return signedOk ? timer.elapsed() : -1;
}

qint64 bareSigning(EVP_PKEY *key, const QList<QByteArray> &digests)
{
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &digest : digests) {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
        size_t length = size_t(EVP_PKEY_get_size(key));
        QByteArray signature(qsizetype(length), Qt::Uninitialized);
        const bool ok
            = ctx && EVP_PKEY_sign_init(ctx) > 0
              && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
              && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0
              && EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                               reinterpret_cast<const unsigned char *>(digest.constData()),
                               size_t(digest.size()))
                     > 0;
        EVP_PKEY_CTX_free(ctx);
        if (!ok)
            return -1;
    }
    return timer.elapsed();
}

QList<QByteArray> digestsOf(const FakeSignatureServer::Transaction &transaction)
{
    QList<QByteArray> digests;
    for (const QJsonObject &hash : transaction.hashes)
        digests << QByteArray::fromBase64(hash.value(QStringLiteral("hash")).toString().toLatin1());
    return digests;
}

bool allValid(const FakeSignatureServer &server, const QString &code)
{
    int valid = 0;
    for (const FakeSignatureServer::Check &check : server.checks())
        valid += check.code == code && check.valid ? 1 : 0;
    return valid == kHashes;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    FreshDatabase database;
    FakeSignatureServer server;
    TestIdentity identity;
    if (!server.listen() || !identity.isValid()) {
        std::puts("phase1_roundtrip: could not start the fake server");
        return 1;
    }
    server.setHashesPerTransaction(kHashes);
    const CertificateDAO cert(identity.cert());
    TokenManager::getInstance()->createToken(cert.serial, identity.key(), 60);

    qint64 tripMs = -1;
    qint64 bareMs = -1;
    for (int round = 0; round < kRounds; ++round) {
        QString code;
        const qint64 trip = roundTrip(server, cert, &code);
        const qint64 bare = bareSigning(identity.key(), digestsOf(server.transaction(code)));
        if (trip < 0 || bare < 0 || !allValid(server, code)) {
            std::puts("phase1_roundtrip: a round failed");
            return 1;
        }
        tripMs = tripMs < 0 ? trip : std::min(tripMs, trip);
        bareMs = bareMs < 0 ? bare : std::min(bareMs, bare);
    }
    TokenManager::getInstance()->deleteToken(cert.serial);
    const double ratio = double(tripMs) / double(std::max<qint64>(bareMs, 1));
    std::printf(
        "phase1_roundtrip: fake server %d hashes in %lld ms, bare %d in %lld ms, ratio %.2f\n",
        kHashes, tripMs, kHashes, bareMs, ratio);
    return ratio <= 2.0 ? 0 : 2;
}
