/*
 * Tests RSAEncryption in three areas: signing a ready SHA-256 digest, password-based AES
 * encryption, and random strings. Results are held against direct OpenSSL calls or fixed hex
 * values, so an error shared by encryption and decryption can't cancel itself out. The derivation
 * tests pin the exact bytes that initAES feeds to EVP_BytesToKey; changing them would change the
 * keys and make existing ciphertexts unreadable. Failures are checked through return codes, null
 * strings, untouched outputs and captured log lines.
 */
#include <QCryptographicHash>
#include <QSet>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "CertFactory.h"
#include "LogCapture.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/RSAEncryption.h"

namespace {

// Reference signature made straight with OpenSSL. EVP_PKEY_sign doesn't hash: it takes the
// finished digest, and setting the signature digest makes it wrap those bytes in a SHA-256
// DigestInfo before padding.
QByteArray bareSign(EVP_PKEY *key, const QByteArray &digest)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = size_t(EVP_PKEY_get_size(key));
    QByteArray signature(qsizetype(length), '\0');
    const bool ok =
        EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0
        && EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                         reinterpret_cast<const unsigned char *>(digest.constData()),
                         size_t(digest.size()))
               > 0;
    EVP_PKEY_CTX_free(ctx);
    // A failed step gives an empty array, which can't equal a real signature in the callers'
    // comparisons.
    signature.truncate(ok ? qsizetype(length) : 0);
    return signature;
}

// Takes the document, not its digest, because EVP_DigestVerify hashes the data itself. This
// catches a signature made over the wrong bytes even if bareSign agreed with it.
bool verifiesWithCertificate(X509 *cert, const QByteArray &data, const QByteArray &signature)
{
    // A borrowed pointer that the certificate still owns, so it is not freed here.
    EVP_PKEY *publicKey = X509_get0_pubkey(cert);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // EVP_DigestVerify returns 0 for a mismatch and may return a negative value for an error, so
    // only 1 counts as verified.
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, publicKey) > 0
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size()))
               == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

QByteArray hex(const unsigned char *bytes, int length)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), length).toHex();
}

} // namespace

class TestRSAEncryption : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this first and skips the tests if it fails, so none of them starts without the
    // providers.
    void initTestCase() { QVERIFY(OpenSslProviders::load()); }

    void signsDigestInfo_data();
    void signsDigestInfo();
    void refusesOtherKeys();
    void refusesBadDigest_data();
    void refusesBadDigest();
    void oneSignerServesSeveralKeys();

    void initAesKnownAnswer_data();
    void initAesKnownAnswer();
    void initAesCountsUtf16Units();
    void onlyEightSaltBytesMatter();
    void shortSaltIsPadded();
    void encryptKnownAnswer_data();
    void encryptKnownAnswer();
    void roundTrip_data();
    void roundTrip();
    void wrongPasswordGivesNull();
    void damagedCipherGivesNull();

    void randomStringLengths();
    void randomStringEmptyRange();
    void secretsStayOutOfTheLog();
};

void TestRSAEncryption::signsDigestInfo_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("2048") << 2048;
    QTest::newRow("3072") << 3072;
}

void TestRSAEncryption::signsDigestInfo()
{
    QFETCH(int, bits);
    CertSpec spec;
    spec.rsaBits = bits;
    TestIdentity identity(spec);
    const QByteArray document = "documento a assinar";
    const QByteArray digest = QCryptographicHash::hash(document, QCryptographicHash::Sha256);

    RSAEncryption rsa;
    QString output;
    QCOMPARE(rsa.private_encrypt(QString::fromLatin1(digest.toBase64()), identity.key(), output),
             0);
    const QByteArray signature = QByteArray::fromBase64(output.toLatin1());
    // An RSA signature is as long as the modulus: 2048 bits give 256 bytes, 3072 give 384.
    QCOMPARE(signature.size(), bits / 8);
    // Base64 turns 256 bytes into 86 groups of four characters, 344 in all, with no line breaks.
    if (bits == 2048)
        QCOMPARE(output.size(), 344);
    // PKCS#1 v1.5 padding has no random part, so equal key and digest must give identical bytes.
    QCOMPARE(signature, bareSign(identity.key(), digest));
    QVERIFY(verifiesWithCertificate(identity.cert(), document, signature));
}

void TestRSAEncryption::refusesOtherKeys()
{
    CertSpec spec;
    spec.keyType = CertSpec::KeyType::Ec;
    TestIdentity identity(spec);
    QVERIFY(identity.isValid());
    const QByteArray digest = QCryptographicHash::hash("x", QCryptographicHash::Sha256);
    RSAEncryption rsa;
    QString output = QStringLiteral("unchanged");
    QCOMPARE(rsa.private_encrypt(QString::fromLatin1(digest.toBase64()), identity.key(), output),
             1);
    // A refused call returns 1 and must leave the caller's output as it was; the null key below
    // follows the same rule.
    QCOMPARE(output, QStringLiteral("unchanged"));
    QCOMPARE(rsa.private_encrypt(QString::fromLatin1(digest.toBase64()), nullptr, output), 1);
    QCOMPARE(output, QStringLiteral("unchanged"));
}

void TestRSAEncryption::refusesBadDigest_data()
{
    QTest::addColumn<QString>("base64");
    // None of these rows decodes to the 32 bytes of a SHA-256 digest, so each must be refused
    // before anything is signed.
    QTest::newRow("empty") << QString();
    QTest::newRow("20 bytes") << QString::fromLatin1(QByteArray(20, 'a').toBase64());
    QTest::newRow("not base64") << QStringLiteral("@@@@");
}

// One object signs a request's digests with whatever key each call names,
// also after a failed call.
void TestRSAEncryption::oneSignerServesSeveralKeys()
{
    CertSpec freshKey;
    freshKey.freshKey = true;
    TestIdentity first(freshKey);
    TestIdentity second(freshKey);
    QVERIFY(first.isValid() && second.isValid());
    const QByteArray digest = QCryptographicHash::hash("pedido", QCryptographicHash::Sha256);
    const QString base64 = QString::fromLatin1(digest.toBase64());
    RSAEncryption rsa;
    QString output;
    // Comparing with bareSign for the same key exposes a signer that kept the key of an earlier
    // call.
    const auto signsWith = [&](EVP_PKEY *key) {
        return rsa.private_encrypt(base64, key, output) == 0
               && QByteArray::fromBase64(output.toLatin1()) == bareSign(key, digest);
    };
    // Going back to the first key after the second shows that neither call leaves state behind;
    // the bad input below checks the same after a failure.
    QVERIFY(signsWith(first.key()));
    QVERIFY(signsWith(second.key()));
    QVERIFY(signsWith(first.key()));
    QCOMPARE(rsa.private_encrypt(QStringLiteral("@@@@"), first.key(), output), 1);
    QVERIFY(signsWith(first.key()));
    QVERIFY(signsWith(second.key()));
}

void TestRSAEncryption::refusesBadDigest()
{
    QFETCH(QString, base64);
    TestIdentity identity;
    RSAEncryption rsa;
    QString output = QStringLiteral("unchanged");
    QCOMPARE(rsa.private_encrypt(base64, identity.key(), output), 1);
    QCOMPARE(output, QStringLiteral("unchanged"));
}

void TestRSAEncryption::initAesKnownAnswer_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::newRow("ascii")
        << QStringLiteral("SenhaMestra123") << QStringLiteral("SaltSalt")
        << QByteArray("15a3b4cea134ae8c5b6538b03d4fe63356c34673fcdea1c8f749204ab965cca7")
        << QByteArray("65666450606ccb2b4b6ab83bf53ad488");
    // Covers two rules at once: the password has 11 characters but 12 UTF-8 bytes, and the salt is
    // longer than the eight bytes used.
    QTest::newRow("cedilla")
        << QStringLiteral("senhaçlegal") << QStringLiteral("12345678abc")
        << QByteArray("aa4faf716d3ed04e74138269fb43649083ffe53af9400e8dcd695d02e94444f9")
        << QByteArray("9cf5d3a354532ce07e0cc4eb47383b5a");
}

void TestRSAEncryption::initAesKnownAnswer()
{
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    unsigned char derivedKey[32];
    unsigned char derivedIv[16];
    initAES(password, salt, derivedKey, derivedIv);
    QCOMPARE(hex(derivedKey, 32), key);
    QCOMPARE(hex(derivedIv, 16), iv);
}

// initAES passes the password's UTF-16 length as the byte count of its UTF-8 form. For
// "senhaçlegal" that is 11 of 12 bytes, so the final "l" stays out of the derivation. Counting
// differently would change the key for such passwords.
void TestRSAEncryption::initAesCountsUtf16Units()
{
    const QString password = QStringLiteral("senhaçlegal");
    const QByteArray utf8 = password.toUtf8();
    const QByteArray salt = "12345678";
    QVERIFY(utf8.size() > password.size());

    unsigned char expectedKey[32], expectedIv[16], fullKey[32], fullIv[16], key[32], iv[16];
    // Mirrors the derivation with a free length: SHA-1, 100 rounds. Key and IV need 48 bytes,
    // taken in order from three 20-byte hashes.
    auto derive = [&](int length, unsigned char *k, unsigned char *v) {
        EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(),
                       reinterpret_cast<const unsigned char *>(salt.constData()),
                       reinterpret_cast<const unsigned char *>(utf8.constData()), length, 100, k,
                       v);
    };
    derive(int(password.size()), expectedKey, expectedIv);
    derive(int(utf8.size()), fullKey, fullIv);
    initAES(password, QString::fromLatin1(salt), key, iv);
    QCOMPARE(hex(key, 32), hex(expectedKey, 32));
    QCOMPARE(hex(iv, 16), hex(expectedIv, 16));
    // Proves that the dropped byte matters; otherwise the match above would say nothing about the
    // length used.
    QVERIFY(hex(key, 32) != hex(fullKey, 32));

    // For plain ASCII both counts agree, here 14, so the whole password takes part.
    const QString ascii = QStringLiteral("SenhaMestra123");
    const QByteArray asciiBytes = ascii.toUtf8();
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(),
                   reinterpret_cast<const unsigned char *>(salt.constData()),
                   reinterpret_cast<const unsigned char *>(asciiBytes.constData()),
                   int(asciiBytes.size()), 100, expectedKey, expectedIv);
    initAES(ascii, QString::fromLatin1(salt), key, iv);
    QCOMPARE(hex(key, 32), hex(expectedKey, 32));
}

void TestRSAEncryption::onlyEightSaltBytesMatter()
{
    // Salts A and B differ only after the eighth character and must give the same key; C differs
    // in the eighth itself and must not.
    unsigned char keyA[32], ivA[16], keyB[32], ivB[16], keyC[32], ivC[16];
    initAES(QStringLiteral("senha"), QStringLiteral("ABCDEFGH-first"), keyA, ivA);
    initAES(QStringLiteral("senha"), QStringLiteral("ABCDEFGH-second-longer"), keyB, ivB);
    initAES(QStringLiteral("senha"), QStringLiteral("ABCDEFGX-first"), keyC, ivC);
    QCOMPARE(hex(keyA, 32), hex(keyB, 32));
    QCOMPARE(hex(ivA, 16), hex(ivB, 16));
    QVERIFY(hex(keyA, 32) != hex(keyC, 32));
}

void TestRSAEncryption::shortSaltIsPadded()
{
    // EVP_BytesToKey reads eight salt bytes whatever the caller has, so a three-character salt
    // must be filled up with five zero bytes.
    const unsigned char padded[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    const QByteArray password = "senha";
    unsigned char expectedKey[32], expectedIv[16], key[32], iv[16];
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), padded,
                   reinterpret_cast<const unsigned char *>(password.constData()), 5, 100,
                   expectedKey, expectedIv);
    initAES(QStringLiteral("senha"), QStringLiteral("abc"), key, iv);
    QCOMPARE(hex(key, 32), hex(expectedKey, 32));
    QCOMPARE(hex(iv, 16), hex(expectedIv, 16));
}

void TestRSAEncryption::encryptKnownAnswer_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QByteArray>("cipher");
    // The text "checker:texto" is 13 bytes, padded with 3 to one 16-byte block, hence 32 hex
    // digits.
    QTest::newRow("ascii") << QStringLiteral("SenhaMestra123") << QStringLiteral("SaltSalt")
                           << QByteArray("c6b4dde9b9c3d946580282297a6cee70");
    QTest::newRow("cedilla") << QStringLiteral("senhaçlegal") << QStringLiteral("12345678abc")
                             << QByteArray("f3033e547cb1d144d80405c7b50801ab");
}

void TestRSAEncryption::encryptKnownAnswer()
{
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QByteArray, cipher);
    RSAEncryption rsa;
    QCOMPARE(rsa.encrypt_with_password(QStringLiteral("checker:texto"), password, salt).toHex(),
             cipher);
    // Decrypts the fixed bytes, not the output above, so decryption is checked on its own.
    QCOMPARE(rsa.dencrypt_with_password(QByteArray::fromHex(cipher), password, salt),
             QStringLiteral("checker:texto"));
}

void TestRSAEncryption::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    // Sizes around the block limit: 15 bytes pad to 16, while 16 bytes need a whole extra block
    // and give 32. The accented text has 14 characters but 18 bytes, so sizing by characters would
    // come out a block short.
    QTest::newRow("one block") << QStringLiteral("0123456789abcde");
    QTest::newRow("exact block") << QStringLiteral("0123456789abcdef");
    QTest::newRow("accents") << QStringLiteral("ação e coração");
    QTest::newRow("checker size") << QString(194, QLatin1Char('x'));
    QTest::newRow("past the fixed buffer") << QString(3000, QLatin1Char('y'));
}

void TestRSAEncryption::roundTrip()
{
    QFETCH(QString, plain);
    RSAEncryption rsa;
    // The upper bound is exclusive, so (8, 9) gives exactly the eight characters that the
    // derivation uses.
    const QString salt = rsa.getRandomString(8, 9);
    const QByteArray cipher = rsa.encrypt_with_password(plain, QStringLiteral("pw"), salt);
    QVERIFY(!cipher.isNull());
    QCOMPARE(cipher.size() % 16, 0);
    // Padding adds at least one byte, so the cipher is strictly longer even for a text that fills
    // its last block.
    QVERIFY(cipher.size() > plain.toUtf8().size());
    QCOMPARE(rsa.dencrypt_with_password(cipher, QStringLiteral("pw"), salt), plain);
}

void TestRSAEncryption::wrongPasswordGivesNull()
{
    RSAEncryption rsa;
    const QByteArray cipher = rsa.encrypt_with_password(
        QStringLiteral("segredo"), QStringLiteral("certa"), QStringLiteral("saltsalt"));
    int nulls = 0;
    // Started after the encryption, so the line expected below can only come from the decryptions,
    // although its tag names encrypt_with_password.
    LogCapture capture;
    for (int i = 0; i < 20; ++i) {
        const QString plain = rsa.dencrypt_with_password(cipher, QStringLiteral("errada%1").arg(i),
                                                         QStringLiteral("saltsalt"));
        // Holds even when the padding happens to look valid: the result may then be garbage, but
        // not the real text.
        QVERIFY(plain != QStringLiteral("segredo"));
        if (plain.isNull())
            ++nulls;
    }
    // A wrong key passes the padding check about once in 256 tries.
    QVERIFY(nulls >= 18);
    QVERIFY(capture.contains(QStringLiteral("[ERRO encrypt_with_password] final")));
}

void TestRSAEncryption::damagedCipherGivesNull()
{
    // Five bytes are no whole AES block, and empty input has no padding to check; both must end in
    // a null string.
    RSAEncryption rsa;
    QVERIFY(rsa.dencrypt_with_password(QByteArray("short"), QStringLiteral("pw"),
                                       QStringLiteral("saltsalt"))
                .isNull());
    QVERIFY(
        rsa.dencrypt_with_password(QByteArray(), QStringLiteral("pw"), QStringLiteral("saltsalt"))
            .isNull());
}

void TestRSAEncryption::randomStringLengths()
{
    RSAEncryption rsa;
    QSet<int> lengths;
    const QRegularExpression alphanumeric(QStringLiteral("^[A-Za-z0-9]*$"));
    for (int i = 0; i < 2000; ++i) {
        const QString text = rsa.getRandomString(20, 40);
        QVERIFY(text.size() >= 20 && text.size() < 40);
        QVERIFY(alphanumeric.match(text).hasMatch());
        lengths.insert(int(text.size()));
    }
    // Lengths 20 to 39 make 20 different values, so this shows that both ends are reached and 40
    // is not. With 2000 draws, missing one by chance is practically impossible if they are spread
    // evenly.
    QCOMPARE(lengths.size(), 20);
    QVERIFY(rsa.getRandomString(20, 40) != rsa.getRandomString(20, 40));
}

void TestRSAEncryption::randomStringEmptyRange()
{
    RSAEncryption rsa;
    QCOMPARE(rsa.getRandomString(0, 0), QString());
    // A negative range gives an empty string, while equal bounds, as in (5, 5) below, give exactly
    // that length.
    QVERIFY(rsa.getRandomString(-5, -1).isEmpty());
    QCOMPARE(rsa.getRandomString(5, 5).size(), 5);
}

void TestRSAEncryption::secretsStayOutOfTheLog()
{
    const QString password = QStringLiteral("Senha-Unica-5521");
    const QString plain = QStringLiteral("Checker-Unico-8812");
    LogCapture capture;
    RSAEncryption rsa;
    const QByteArray cipher =
        rsa.encrypt_with_password(plain, password, QStringLiteral("saltsalt"));
    rsa.dencrypt_with_password(cipher, password, QStringLiteral("saltsalt"));
    // Takes the failure path, which logs. The wrong password contains the right one, so the search
    // below would find it in a logged line too.
    rsa.dencrypt_with_password(cipher, password + QStringLiteral("x"), QStringLiteral("saltsalt"));
    for (const QString &line : capture.lines()) {
        QVERIFY(!line.contains(password));
        QVERIFY(!line.contains(plain));
        QVERIFY(!line.contains(QStringLiteral("saltsalt")));
    }
}

QTEST_GUILESS_MAIN(TestRSAEncryption)
#include "tst_rsa_encryption.moc"
