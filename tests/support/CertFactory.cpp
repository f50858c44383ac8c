/*
 * Makes throwaway keys and X.509 certificates for tests and turns them into PEM, DER or PKCS#12
 * bytes. A TestIdentity picks or generates a key, builds a certificate from the CertSpec and signs
 * it with that same key, then frees both at its end. PEM and DER are written through an in-memory
 * BIO, while PKCS#12 goes through temporary PEM files and the openssl command line. Identities
 * with the default key settings share one RSA key for the whole process, which is kept alive by
 * reference counting.
 */
#include "CertFactory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Copies the bytes out, because the pointer BIO_get_mem_data gives still belongs to the BIO and
// dies with it.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? QByteArray(data, int(length)) : QByteArray();
}

// Runs an OpenSSL writer against a memory BIO and returns what it wrote. The writer must return a
// nonzero value on success; on failure the result is a null array rather than partial output.
template <typename Writer>
QByteArray toMemory(Writer write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || !write(bio.get()))
        return QByteArray();
    return bioBytes(bio.get());
}

void addNameEntry(X509_NAME *name, const QString &field, const QString &value)
{
    const QByteArray text = value.toUtf8();
    // The -1 and 0 append the entry at the end as a name component of its own, so the order of the
    // calls is the order in the encoded name.
    X509_NAME_add_entry_by_txt(name, field.toLatin1().constData(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(text.constData()),
                               int(text.size()), -1, 0);
}

// Appends an otherName holding the value under the given OID. Ownership moves inward at each step:
// the string to the type, the type to the general name, that name to the list. Freeing the list
// therefore frees them all, and nothing is released here.
void addOtherName(GENERAL_NAMES *names, const char *oid, const QByteArray &value, bool utf8)
{
    ASN1_STRING *string = ASN1_STRING_type_new(utf8 ? V_ASN1_UTF8STRING : V_ASN1_OCTET_STRING);
    ASN1_STRING_set(string, value.constData(), int(value.size()));
    ASN1_TYPE *type = ASN1_TYPE_new();
    ASN1_TYPE_set(type, ASN1_STRING_type(string), string);
    GENERAL_NAME *general = GENERAL_NAME_new();
    GENERAL_NAME_set0_othername(general, OBJ_txt2obj(oid, 1), type);
    sk_GENERAL_NAME_push(names, general);
}

void addSubjectAltName(X509 *cert, const CertSpec &spec)
{
    if (spec.noSubjectAltName)
        return;
    GENERAL_NAMES *names = sk_GENERAL_NAME_new_null();
    if (!spec.email.isEmpty()) {
        GENERAL_NAME *general = GENERAL_NAME_new();
        ASN1_IA5STRING *ia5 = ASN1_IA5STRING_new();
        const QByteArray email = spec.email.toLatin1();
        ASN1_STRING_set(ia5, email.constData(), int(email.size()));
        GENERAL_NAME_set0_value(general, GEN_EMAIL, ia5);
        sk_GENERAL_NAME_push(names, general);
    }
    if (!spec.cpfField.isEmpty())
        addOtherName(names, "2.16.76.1.3.1", spec.cpfField, spec.otherNamesAsUtf8);
    if (!spec.cnpjField.isEmpty())
        addOtherName(names, "2.16.76.1.3.3", spec.cnpjField, spec.otherNamesAsUtf8);
    // An extension is added only when there is at least one name. The call encodes the list into
    // the certificate, which keeps no pointer to it, so the list can be freed right after.
    if (sk_GENERAL_NAME_num(names) > 0)
        X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
    GENERAL_NAMES_free(names);
}

// Raw text wins over the instant, which lets a test choose the exact ASN.1 form, UTCTime or
// GeneralizedTime, instead of the one asn1Time would pick.
bool setTime(ASN1_TIME *time, const QByteArray &raw, const QDateTime &instant)
{
    const QByteArray text = raw.isEmpty() ? CertFactory::asn1Time(instant) : raw;
    return ASN1_TIME_set_string(time, text.constData()) == 1;
}

X509 *buildCertificate(EVP_PKEY *key, const CertSpec &spec)
{
    X509 *cert = X509_new();
    // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions such
    // as the subject alternative name.
    X509_set_version(cert, 2);
    // The serial bytes are read as one unsigned big-endian number, so the bytes 01 00 give serial
    // 256.
    BIGNUM *number = BN_bin2bn(reinterpret_cast<const unsigned char *>(spec.serial.constData()),
                               int(spec.serial.size()), nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    setTime(X509_getm_notBefore(cert), spec.notBeforeAsn1, spec.notBefore);
    setTime(X509_getm_notAfter(cert), spec.notAfterAsn1, spec.notAfter);

    X509_NAME *subject = X509_get_subject_name(cert);
    addNameEntry(subject, QStringLiteral("C"), QStringLiteral("BR"));
    addNameEntry(subject, QStringLiteral("O"), QStringLiteral("ICP-Brasil"));
    // Each entry is split at its first equals sign: "OU=A=B" gives field OU and value "A=B". These
    // entries are encoded between O and CN.
    for (const QString &entry : spec.extraSubject)
        addNameEntry(subject, entry.section(QLatin1Char('='), 0, 0),
                     entry.section(QLatin1Char('='), 1));
    addNameEntry(subject, QStringLiteral("CN"), spec.commonName);
    X509_NAME *issuer = X509_NAME_new();
    addNameEntry(issuer, QStringLiteral("C"), QStringLiteral("BR"));
    addNameEntry(issuer, QStringLiteral("CN"), spec.issuerCommonName);
    X509_set_issuer_name(cert, issuer);
    X509_NAME_free(issuer);

    X509_set_pubkey(cert, key);
    addSubjectAltName(cert, spec);
    // Signing comes last because the signature covers every field set above. On failure the error
    // queue is emptied too, so that a later OpenSSL call does not report this error as its own.
    if (!X509_sign(cert, key, EVP_sha256())) {
        X509_free(cert);
        ERR_clear_error();
        return nullptr;
    }
    return cert;
}

// Builds the arguments of "openssl pkcs12 -export". The password is named as an environment
// variable, so it does not appear in the argument list and the caller must set P12_PASSWORD. NoKey
// and NoCertificate pass just the one input file they need.
QStringList p12Arguments(TestIdentity::P12Kind kind, const QString &keyPath,
                         const QString &certPath, const QString &outPath)
{
    QStringList args = {QStringLiteral("pkcs12"),   QStringLiteral("-export"),
                        QStringLiteral("-out"),     outPath,
                        QStringLiteral("-passout"), QStringLiteral("env:P12_PASSWORD")};
    switch (kind) {
    case TestIdentity::P12Kind::Legacy:
        args << QStringLiteral("-legacy") << QStringLiteral("-inkey") << keyPath
             << QStringLiteral("-in") << certPath;
        break;
    case TestIdentity::P12Kind::NoKey:
        args << QStringLiteral("-nokeys") << QStringLiteral("-in") << certPath;
        break;
    case TestIdentity::P12Kind::NoCertificate:
        args << QStringLiteral("-nocerts") << QStringLiteral("-inkey") << keyPath;
        break;
    case TestIdentity::P12Kind::Modern:
        args << QStringLiteral("-inkey") << keyPath << QStringLiteral("-in") << certPath;
        break;
    }
    return args;
}

} // namespace

namespace CertFactory {

EVP_PKEY *newRsaKey(int bits)
{
    return EVP_RSA_gen(static_cast<unsigned int>(bits));
}

EVP_PKEY *newEcKey()
{
    return EVP_EC_gen("P-256");
}

// The static variable keeps one reference for the life of the process and each caller gets
// another. A caller's EVP_PKEY_free thus drops only its own share, and the key stays usable for
// the next identity.
EVP_PKEY *sharedRsaKey()
{
    static EVP_PKEY *shared = newRsaKey(2048);
    EVP_PKEY_up_ref(shared);
    return shared;
}

QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // A short write counts as a failure as well, so a returned path means that write() accepted
    // all the bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray asn1Time(const QDateTime &utc, bool generalized)
{
    const QDateTime instant = utc.toUTC();
    // UTCTime has a two-digit year that stands for 1950 to 2049, so years outside that range need
    // four digits. The last second of 2049 gives "491231235959Z" and the next one
    // "20500101000000Z".
    const bool useGeneralized =
        generalized || instant.date().year() >= 2050 || instant.date().year() < 1950;
    return instant
               .toString(useGeneralized ? QStringLiteral("yyyyMMddHHmmss")
                                        : QStringLiteral("yyMMddHHmmss"))
               .toLatin1()
           + "Z";
}

} // namespace CertFactory

// The shared key is used only for RSA at 2048 bits without freshKey; any other size gets a new
// key. If no key could be made the certificate stays null, so check isValid() before using the
// identity.
TestIdentity::TestIdentity(const CertSpec &spec)
{
    if (spec.keyType == CertSpec::KeyType::Ec)
        m_key = CertFactory::newEcKey();
    else if (spec.freshKey || spec.rsaBits != 2048)
        m_key = CertFactory::newRsaKey(spec.rsaBits);
    else
        m_key = CertFactory::sharedRsaKey();
    if (m_key)
        m_cert = buildCertificate(m_key, spec);
}

TestIdentity::~TestIdentity()
{
    // Both calls accept null, so a half-built identity is destroyed the same way.
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
}

QByteArray TestIdentity::certPem() const
{
    return toMemory([this](BIO *bio) { return PEM_write_bio_X509(bio, m_cert); });
}

QByteArray TestIdentity::certDer() const
{
    return toMemory([this](BIO *bio) { return i2d_X509_bio(bio, m_cert); });
}

QByteArray TestIdentity::keyPem(const QByteArray &password) const
{
    return toMemory([this, &password](BIO *bio) {
        if (password.isEmpty())
            return PEM_write_bio_PKCS8PrivateKey(bio, m_key, nullptr, nullptr, 0, nullptr, nullptr);
        // With no callback, OpenSSL takes the last argument as a NUL-terminated passphrase through
        // a non-const pointer, hence the writable copy. A password with an embedded zero byte
        // would end there.
        QByteArray pass = password;
        return PEM_write_bio_PKCS8PrivateKey(bio, m_key, EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                             pass.data());
    });
}

// The key and certificate lie in a temporary folder that is removed on return; only the PKCS#12
// file goes into dir. The call blocks until openssl ends, for at most 30 seconds.
QString TestIdentity::writeP12(const QString &dir, const QString &name, const QString &password,
                               P12Kind kind) const
{
    QTemporaryDir work;
    const QString keyPath =
        CertFactory::writeFile(work.path(), QStringLiteral("key.pem"), keyPem());
    const QString certPath =
        CertFactory::writeFile(work.path(), QStringLiteral("cert.pem"), certPem());
    const QString outPath = QDir(dir).filePath(name);
    QProcess openssl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("P12_PASSWORD"), password);
    openssl.setProcessEnvironment(env);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), p12Arguments(kind, keyPath, certPath, outPath));
    // The order matters: the exit status and code mean something only once the process has
    // finished. A program that cannot be started fails at the first test.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        qWarning("openssl pkcs12 failed: %s", openssl.readAll().constData());
        return QString();
    }
    return outPath;
}

// The file is read in full before the temporary folder goes out of scope and takes it away. An
// empty result means that writing or opening failed.
QByteArray TestIdentity::p12(const QString &password, P12Kind kind) const
{
    QTemporaryDir work;
    const QString path = writeP12(work.path(), QStringLiteral("identity.p12"), password, kind);
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
