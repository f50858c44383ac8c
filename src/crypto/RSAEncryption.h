#pragma once

#include "crypto/OpenSslPtr.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <optional>

// Key and IV for AES-256-CBC from a password and the first 8 bytes of a salt.
// The password length counts UTF-16 code units, as stored checkers expect.
void initAES(const QString &password, const QString &salt, unsigned char *key, unsigned char *iv);

// Signs server-prepared digests with an RSA key and protects short texts under a password.
// One object serves a whole request: it keeps the signing context of the last
// key it signed with (and a reference to that key) for the next digest. Its
// random generator is seeded on the first random string, not when the object
// is made: that seeding (about 65 us) was the largest fixed cost of signing a
// request (sign_a1 at one hash per request, median bare/flow: 0.88 seeded up
// front, 0.92 seeded lazily).
class RSAEncryption
{
public:
    RSAEncryption();
    ~RSAEncryption();
    RSAEncryption(const RSAEncryption &) = delete;
    RSAEncryption &operator=(const RSAEncryption &) = delete;

    int private_encrypt(const QString &base64Hash, EVP_PKEY *key, QString &output);
    QByteArray encrypt_with_password(const QString &plainText, const QString &password,
                                     const QString &salt);
    QString dencrypt_with_password(const QByteArray &cipherText, const QString &password,
                                   const QString &salt);
    QString getRandomString(int minLength, int maxLength);

private:
    EVP_PKEY_CTX *signingContext(EVP_PKEY *key);
    void dropSigningContext();

    std::optional<QRandomGenerator> m_random;
    EvpPkeyPtr m_signKey;
    EvpPkeyCtxPtr m_signContext;
};
