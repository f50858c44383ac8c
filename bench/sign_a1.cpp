// Signs the same digests through RSAEncryption::private_encrypt and through a
// bare EVP_PKEY_sign loop, interleaved in small batches so that load from other
// processes hits both alike. ratio = bare time / client time (higher is better;
// 1.00 means the client adds nothing).
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdio>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "crypto/OpenSslProviders.h"
#include "crypto/RSAEncryption.h"

namespace {

constexpr int kCount = 2000;
constexpr int kBatch = 50;

struct Timing
{
    qint64 clientNs = 0;
    qint64 bareNs = 0;
};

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

} // namespace

int main()
{
    OpenSslProviders::load();
    EVP_PKEY *key = EVP_RSA_gen(2048);
    EVP_PKEY_CTX *ctx = key ? signingContext(key) : nullptr;
    if (!ctx) {
        std::puts("sign_a1: could not make an RSA key");
        return 1;
    }
    QList<QByteArray> digests;
    QList<QString> encoded;
    for (int i = 0; i < kCount; ++i) {
        QByteArray digest(32, '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(digest.data()), 32);
        digests.append(digest);
        encoded.append(QString::fromLatin1(digest.toBase64()));
    }

    RSAEncryption rsa;
    Timing timing;
    QElapsedTimer timer;
    QString output;
    for (int start = 0; start < kCount; start += kBatch) {
        timer.start();
        for (int i = start; i < start + kBatch; ++i) {
            if (rsa.private_encrypt(encoded[i], key, output) != 0) {
                std::puts("sign_a1: private_encrypt failed");
                return 1;
            }
        }
        timing.clientNs += timer.nsecsElapsed();
        QByteArray last;
        timer.start();
        for (int i = start; i < start + kBatch; ++i)
            last = bareSign(ctx, key, digests[i]);
        timing.bareNs += timer.nsecsElapsed();
        if (last.toBase64() != output.toLatin1()) {
            std::puts("sign_a1: the two paths gave different signatures");
            return 1;
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);

    const double clientMs = double(timing.clientNs) / 1e6;
    const double bareMs = double(timing.bareNs) / 1e6;
    std::printf("sign_a1: client %d in %.0f ms, bare %d in %.0f ms, ratio %.2f\n", kCount, clientMs,
                kCount, bareMs, bareMs / clientMs);
    return 0;
}
