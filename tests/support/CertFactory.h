#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <openssl/types.h>

// What a test certificate holds. The defaults give an ICP-style person
// certificate with a CPF other-name, valid from yesterday for a year.
struct CertSpec
{
    enum class KeyType { Rsa, Ec };

    QString commonName = QStringLiteral("FULANO DE TAL:52998224725");
    QStringList extraSubject; // "OU=Unit" entries, in order, after CN
    QString issuerCommonName = QStringLiteral("AC TESTE VALMORINDE");
    QByteArray cpfField = "01011990"
                          "52998224725"
                          "00000000000"
                          "00000000000"; // empty: none
    QByteArray cnpjField;                // empty: none
    bool otherNamesAsUtf8 = false;       // default is OCTET STRING, as issued
    QString email;                       // rfc822Name, empty: none
    bool noSubjectAltName = false;
    QByteArray serial = QByteArray::fromHex("0A1B2C3D4E");
    QDateTime notBefore = QDateTime::currentDateTimeUtc().addDays(-1);
    QDateTime notAfter = QDateTime::currentDateTimeUtc().addDays(365);
    QByteArray notBeforeAsn1; // raw "YYMMDDhhmmssZ"/"YYYYMMDDhhmmssZ" overrides
    QByteArray notAfterAsn1;
    KeyType keyType = KeyType::Rsa;
    int rsaBits = 2048;
    bool freshKey = false; // false: reuse the process's shared key
};

// A key and a self-issued certificate made at test time, with helpers that give
// PEM/DER/PKCS#12 bytes and write them into a folder. Owns both objects.
class TestIdentity
{
public:
    enum class P12Kind { Modern, Legacy, NoKey, NoCertificate };

    explicit TestIdentity(const CertSpec &spec = CertSpec());
    ~TestIdentity();
    TestIdentity(const TestIdentity &) = delete;
    TestIdentity &operator=(const TestIdentity &) = delete;

    EVP_PKEY *key() const { return m_key; }
    X509 *cert() const { return m_cert; }
    bool isValid() const { return m_key && m_cert; }

    QByteArray certPem() const;
    QByteArray certDer() const;
    // Unencrypted PKCS#8 PEM when the password is empty, else AES-256-CBC PKCS#8.
    QByteArray keyPem(const QByteArray &password = QByteArray()) const;

    // Made with the openssl command line; returns the file path, empty on failure.
    QString writeP12(const QString &dir, const QString &name, const QString &password,
                     P12Kind kind = P12Kind::Modern) const;
    QByteArray p12(const QString &password, P12Kind kind = P12Kind::Modern) const;

private:
    EVP_PKEY *m_key = nullptr;
    X509 *m_cert = nullptr;
};

namespace CertFactory {
// The process's shared 2048-bit RSA key (one reference for the caller).
EVP_PKEY *sharedRsaKey();
EVP_PKEY *newRsaKey(int bits);
EVP_PKEY *newEcKey();
// Writes bytes into dir/name; returns the path, empty on failure.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes);
// The ASN.1 text of an instant: UTCTime before 2050 unless generalized is set.
QByteArray asn1Time(const QDateTime &utc, bool generalized = false);
} // namespace CertFactory
