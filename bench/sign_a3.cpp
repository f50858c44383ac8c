// Signing with a token key: the A3 flow logs in once (PIN from the recording
// dialog layer, login kept in the key cache), a second request runs on the
// cached login against the fake server, and then the same 200 digests are
// signed with that flow's key through RSAEncryption::private_encrypt (what the
// flow does per hash) and by bare EVP_PKEY_sign calls on the token's key taken
// straight from libp11, interleaved in small batches so that load from other
// processes hits both alike. The token is SoftHSM2 in a temporary folder.
// ratio = bare time / flow time (at least 0.90 wanted).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "CertFactory.h"
#include "Config.h"
#include "FakeSignatureServer.h"
#include "FreshDatabase.h"
#include "SoftHsmToken.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/P11Certificate.h"
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/RSAEncryption.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "signer_flows/A3SignerFlow.h"
#include "signer_flows/TokenManager.h"

namespace {

constexpr int kCount = 200;
constexpr int kBatch = 20;
const QString kPin = QStringLiteral("735194");

// Lets the bench reach the key the flow signs with.
class BenchFlow : public A3SignerFlow
{
public:
    using A3SignerFlow::A3SignerFlow;
    EVP_PKEY *key() const { return pkey; }
};

bool runFlow(BenchFlow &flow, const CertificateDAO &cert)
{
    QEventLoop loop;
    bool signedOk = false;
    QObject::connect(&flow, &SignerFlow::successfullySigned, &loop, [&] {
        signedOk = true;
        loop.quit();
    });
    QObject::connect(&flow, &SignerFlow::erroSigning, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    flow.startFlow(cert, false);
    loop.exec();
    return signedOk;
}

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

// The token's key for the certificate, from the cached login's context.
EVP_PKEY *bareKey(const CertificateDAO &cert)
{
    P11Core *context = TokenManager::getInstance()->getP11Core(cert.serial);
    SmartCardReader *reader = context ? context->findSmartCardReader(cert.token_serial) : nullptr;
    SmartCard *card = reader ? reader->getSmartCard() : nullptr;
    std::unique_ptr<p11certificate> found(card ? card->findCertificate(cert) : nullptr);
    return found ? card->getPrivateKey(found.get()) : nullptr;
}

bool allValid(const FakeSignatureServer &server)
{
    for (const FakeSignatureServer::Check &check : server.checks()) {
        if (!check.valid)
            return false;
    }
    return server.checks().size() > kCount;
}

EVP_PKEY_CTX *signingContext(EVP_PKEY *key)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    if (!ctx || EVP_PKEY_sign_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) <= 0) {
        EVP_PKEY_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

QByteArray bareSign(EVP_PKEY_CTX *ctx, EVP_PKEY *key, const QByteArray &digest)
{
    size_t length = size_t(EVP_PKEY_get_size(key));
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                      reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()))
        <= 0)
        return QByteArray();
    signature.truncate(qsizetype(length));
    return signature;
}

int measure(EVP_PKEY *flowKey, EVP_PKEY *tokenKey)
{
    EVP_PKEY_CTX *ctx = signingContext(tokenKey);
    if (!ctx) {
        std::puts("sign_a3: the token key gives no signing context");
        return 1;
    }
    QList<QByteArray> digests;
    QList<QString> encoded;
    for (int i = 0; i < kCount; ++i) {
        QByteArray digest(32, '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(digest.data()), 32);
        digests << digest;
        encoded << QString::fromLatin1(digest.toBase64());
    }
    RSAEncryption rsa;
    qint64 flowNs = 0;
    qint64 bareNs = 0;
    QElapsedTimer timer;
    QString output;
    for (int start = 0; start < kCount; start += kBatch) {
        timer.start();
        for (int i = start; i < start + kBatch; ++i) {
            if (rsa.private_encrypt(encoded[i], flowKey, output) != 0) {
                std::puts("sign_a3: the flow's key did not sign");
                EVP_PKEY_CTX_free(ctx);
                return 1;
            }
        }
        flowNs += timer.nsecsElapsed();
        QByteArray last;
        timer.start();
        for (int i = start; i < start + kBatch; ++i)
            last = bareSign(ctx, tokenKey, digests[i]);
        bareNs += timer.nsecsElapsed();
        if (last.toBase64() != output.toLatin1()) {
            std::puts("sign_a3: the two paths gave different signatures");
            EVP_PKEY_CTX_free(ctx);
            return 1;
        }
    }
    EVP_PKEY_CTX_free(ctx);
    const double flowMs = double(flowNs) / 1e6;
    const double bareMs = double(bareNs) / 1e6;
    const double ratio = bareMs / flowMs;
    std::printf("sign_a3: flow key %d in %.0f ms, bare %d in %.0f ms, ratio %.2f\n", kCount, flowMs,
                kCount, bareMs, ratio);
    return ratio >= 0.9 ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    OpenSslProviders::load();
    FreshDatabase database;
    FakeSignatureServer server;
    TestIdentity identity;
    const QString module = QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
    SoftHsmToken token(module);
    const QString made = token.create(identity, QStringLiteral("A3BENCH"), kPin);
    if (!made.isEmpty() || !server.listen()) {
        std::printf("sign_a3: could not set up the token or the fake server: %s\n", qPrintable(made));
        return 1;
    }
    Config::getInstance()->setHost(server.baseUrl());
    Config::setConfigValue(Config::SAVE_PASSWORD, QStringLiteral("30"));

    CertificateDAO cert(identity.cert());
    cert.type = QStringLiteral("A3");
    cert.token_driver = module;
    cert.token_serial = tokenSerial(module);

    int result = 1;
    {
        database.utils().addPassword(kPin);
        BenchFlow login(server.addTransaction(QStringLiteral("CADES"), QStringLiteral("ZG9j")),
                        server.baseUrl(), QStringLiteral("Assinatura Local"), true);
        server.setHashesPerTransaction(kCount);
        BenchFlow cached(server.addTransaction(QStringLiteral("CADES"), QStringLiteral("ZG9j")),
                         server.baseUrl(), QStringLiteral("Assinatura Local"), true);
        EVP_PKEY *tokenKey = nullptr;
        try {
            if (runFlow(login, cert) && runFlow(cached, cert) && cached.key() && allValid(server))
                tokenKey = bareKey(cert);
        } catch (const P11Error &error) {
            std::printf("sign_a3: %s\n", qPrintable(error.getErrorMessage()));
        }
        if (tokenKey)
            result = measure(cached.key(), tokenKey);
        else
            std::puts("sign_a3: the A3 flow did not sign with the token");
        EVP_PKEY_free(tokenKey);
    }
    TokenManager::getInstance()->deleteToken(cert.serial);
    return result;
}
