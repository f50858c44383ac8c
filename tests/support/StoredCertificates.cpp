/*
 * Makes test certificates and turns them into records: A1 ones with their key encrypted under the
 * master password and saved in the table, A3 ones naming only a token. Each generated identity is
 * appended to the list that key() indexes, in order of creation. store() does not write the
 * password checker; registerMasterPassword() does that separately.
 */
#include "StoredCertificates.h"

#include "Config.h"
#include "crypto/RSAEncryption.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"

#include <QCryptographicHash>

void StoredCertificates::registerMasterPassword(const QString &password)
{
    RSAEncryption rsa;
    const QString random = rsa.getRandomString(100, 150);
    const QString salt = rsa.getRandomString(20, 40);
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(random.toUtf8(), QCryptographicHash::Sha256).toBase64());
    // The plaintext carries the digest of its first part after a colon, so a decryption can be
    // checked by hashing that part again.
    const QByteArray checker = rsa.encrypt_with_password(random + ":" + digest, password, salt);
    Config::setConfigValue(QStringLiteral("password_checker"),
                           QString::fromLatin1(checker.toBase64()));
    // Saved beside the checker, because decrypting it takes the same salt as encrypting it.
    Config::setConfigValue(QStringLiteral("salt"), salt);
}

CertificateDAO StoredCertificates::store(const CertSpec &spec)
{
    // Held by pointer, so the identity stays at its address when the vector grows.
    identities.push_back(std::make_unique<TestIdentity>(spec));
    const TestIdentity &identity = *identities.back();
    CertificateDAO cert;
    cert.readX509(identity.cert());
    cert.type = QStringLiteral("A1");
    cert.pkey = X509Manager::getInstace()->pkey(identity.key(), master);
    if (!CertificateTransaction::insertCertificate(cert))
        return CertificateDAO();
    return CertificateTransaction::getCertBySerial(cert.serial);
}

CertificateDAO StoredCertificates::storeA1(const QByteArray &serial, const QString &commonName)
{
    CertSpec spec;
    spec.serial = serial;
    spec.commonName = commonName;
    return store(spec);
}

CertificateDAO StoredCertificates::a3Record(const QByteArray &serial, const QString &tokenSerial,
                                            const QString &driver)
{
    CertSpec spec;
    spec.serial = serial;
    spec.commonName = QStringLiteral("CICLANO DO TOKEN:52998224725");
    identities.push_back(std::make_unique<TestIdentity>(spec));
    CertificateDAO cert;
    cert.readX509(identities.back()->cert());
    cert.type = QStringLiteral("A3");
    cert.token_serial = tokenSerial;
    cert.token_driver = driver;
    return cert;
}
