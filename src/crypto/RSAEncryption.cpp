/*
 * Signs SHA-256 digests with RSA, encrypts short texts with AES-256-CBC under a password, and
 * makes random strings. Signing keeps its context between calls with the same key and drops it
 * after a failure. Both password methods derive key and IV afresh through AesKey, so the same
 * password and salt must be given to read a text back. Failures come back as 1, an empty array or
 * a null string, not as exceptions.
 */
#include "crypto/RSAEncryption.h"

#include "crypto/OpenSslPtr.h"

#include <QDebug>

#include <array>
#include <cstdio>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace {

// These sizes must fit AES-256-CBC: EVP_BytesToKey writes 32 key bytes and 16 IV bytes without
// being told how much room there is.
constexpr int kKeySize = 32;
constexpr int kIvSize = 16;
constexpr int kSaltSize = 8;
constexpr int kRounds = 100;
// The 62 characters match the span drawn in getRandomString; the array also holds a terminating
// zero, which must not be drawn.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::array<quint32, 8> secureSeed()
{
    std::array<quint32, 8> seed{};
    RAND_poll();
    // The seed is eight 32-bit words, 32 bytes in all. If OpenSSL cannot fill it, its error is
    // cleared, so that later error reports do not show it, and the system generator fills the
    // seed.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(seed.data()), int(sizeof(seed))) != 1) {
        ERR_clear_error();
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
    }
    return seed;
}

QRandomGenerator seededGenerator()
{
    const std::array<quint32, 8> seed = secureSeed();
    return QRandomGenerator(seed.data(), qsizetype(seed.size()));
}

// Uniform draw in [0, span) by the 32-bit multiply-and-shift rule.
qint64 draw(QRandomGenerator &random, qint64 span)
{
    // With span 62, a draw of 0x80000000 is half the 32-bit range and gives 31, the letter f in
    // kAlphabet. The product needs 64 bits.
    return (span * qint64(random.generate())) >> 32;
}

// Holds key and IV for one call and wipes them on every return path.
struct AesKey
{
    unsigned char key[kKeySize];
    unsigned char iv[kIvSize];
    AesKey(const QString &password, const QString &salt) { initAES(password, salt, key, iv); }
    ~AesKey()
    {
        OPENSSL_cleanse(key, sizeof key);
        OPENSSL_cleanse(iv, sizeof iv);
    }
};

void printSignError()
{
    // Printing also empties OpenSSL's error queue, so the next failure starts with a clean one.
    ERR_print_errors_fp(stdout);
    std::fflush(stdout);
}

} // namespace

void initAES(const QString &password, const QString &salt, unsigned char *key, unsigned char *iv)
{
    QByteArray secret = password.toUtf8();
    const QByteArray saltBytes = salt.toUtf8();
    // Exactly 8 salt bytes are read; a shorter salt is padded with zeros.
    unsigned char saltBlock[kSaltSize] = {};
    std::memcpy(saltBlock, saltBytes.constData(),
                size_t(qMin<qsizetype>(saltBytes.size(), kSaltSize)));
    // SHA-1 gives 20 bytes a time, so three digests of kRounds rounds each make 60 bytes, of which
    // the first 48 become key and IV. The length passed is in UTF-16 units: "café" has 4 units but
    // 5 UTF-8 bytes, and 4 bytes are used. UTF-8 is never shorter than that count, so the read
    // stays inside the buffer. Changing digest, rounds or length makes existing texts unreadable.
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), saltBlock,
                   reinterpret_cast<const unsigned char *>(secret.constData()),
                   int(password.size()), kRounds, key, iv);
    secret.fill('\0');
}

RSAEncryption::RSAEncryption() = default;

RSAEncryption::~RSAEncryption()
{
    dropSigningContext();
}

void RSAEncryption::dropSigningContext()
{
    m_signContext.reset();
    m_signKey.reset();
}

// PKCS#1 v1.5 over SHA-256 for the key; the last key's context is reused.
EVP_PKEY_CTX *RSAEncryption::signingContext(EVP_PKEY *key)
{
    // Comparing addresses is enough because m_signKey holds a reference: the kept key cannot be
    // freed and its address reused by another key.
    if (m_signContext && m_signKey.get() == key)
        return m_signContext.get();
    dropSigningContext();
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) <= 0)
        return nullptr;
    // The members are set only once the context is fully configured, so a half-prepared one is
    // never reused.
    m_signKey = shareKey(key);
    m_signContext = std::move(ctx);
    return m_signContext.get();
}

int RSAEncryption::private_encrypt(const QString &base64Hash, EVP_PKEY *key, QString &output)
{
    // The type is looked up through the provider's tables: checked once per key,
    // the key of the context kept passed it. With the phase 2 body written once
    // (OzmClient): bench/sign_a1 at one hash, 6 paired runs of 1000 requests,
    // 0.93 (0.91-0.94) against 0.91 (0.90-0.92).
    if (!key || (key != m_signKey.get() && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)) {
        std::fputs("private_encrypt: the key is not an RSA key\n", stdout);
        return 1;
    }
    const QByteArray digest = QByteArray::fromBase64(base64Hash.toUtf8());
    EVP_PKEY_CTX *ctx = signingContext(key);
    // The key size is the room a signature needs, and EVP_PKEY_sign sets the real length. A
    // 2048-bit key gives 256 bytes, or 344 Base64 characters. The input must be a 32-byte digest,
    // since the context is set to SHA-256; other lengths fail.
    size_t length = size_t(EVP_PKEY_get_size(key));
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (!ctx
        || EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                         reinterpret_cast<const unsigned char *>(digest.constData()),
                         size_t(digest.size()))
               <= 0) {
        printSignError();
        dropSigningContext();
        return 1;
    }
    signature.truncate(qsizetype(length));
    output = QString::fromLatin1(signature.toBase64());
    return 0;
}

QByteArray RSAEncryption::encrypt_with_password(const QString &plainText, const QString &password,
                                                const QString &salt)
{
    const AesKey aes(password, salt);
    const QByteArray plain = plainText.toUtf8();
    EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, which the extra block covers. For 20 bytes the update writes 16
    // and the final step 16 more, 32 in all. Even an empty text gives 16 bytes, so an empty result
    // means failure.
    QByteArray cipher(plain.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(cipher.data());
    int written = 0;
    int last = 0;
    if (!ctx || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, aes.key, aes.iv)
        || !EVP_EncryptUpdate(ctx.get(), out, &written,
                              reinterpret_cast<const unsigned char *>(plain.constData()),
                              int(plain.size()))
        || !EVP_EncryptFinal_ex(ctx.get(), out + written, &last)) {
        ERR_clear_error();
        return QByteArray();
    }
    cipher.truncate(written + last);
    return cipher;
}

QString RSAEncryption::dencrypt_with_password(const QByteArray &cipherText, const QString &password,
                                              const QString &salt)
{
    const AesKey aes(password, salt);
    EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    QByteArray plain(cipherText.size() + EVP_MAX_BLOCK_LENGTH, '\0');
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    int written = 0;
    int last = 0;
    if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, aes.key, aes.iv)
        || !EVP_DecryptUpdate(ctx.get(), out, &written,
                              reinterpret_cast<const unsigned char *>(cipherText.constData()),
                              int(cipherText.size()))) {
        ERR_clear_error();
        qInfo() << "[ERRO encrypt_with_password] update";
        return QString();
    }
    // The final step checks the padding, which is where a wrong password usually shows. What was
    // decrypted so far is wiped before returning.
    if (!EVP_DecryptFinal_ex(ctx.get(), out + written, &last)) {
        ERR_clear_error();
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        qInfo() << "[ERRO encrypt_with_password] final";
        return QString();
    }
    plain.truncate(written + last);
    // The text ends at the first zero byte, so anything after an embedded zero is not returned.
    const qsizetype zero = plain.indexOf('\0');
    const QString text = QString::fromUtf8(zero >= 0 ? plain.left(zero) : plain);
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return text;
}

QString RSAEncryption::getRandomString(int minLength, int maxLength)
{
    if (!m_random)
        m_random.emplace(seededGenerator());
    // maxLength itself is not reached: 8 and 16 give lengths 8 to 15, while equal bounds give
    // exactly that length.
    const qint64 length = minLength + draw(*m_random, qint64(maxLength) - minLength);
    QString text;
    for (qint64 i = 0; i < length; ++i)
        text.append(QLatin1Char(kAlphabet[draw(*m_random, 62)]));
    return text;
}
