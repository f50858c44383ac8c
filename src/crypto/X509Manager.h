#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <openssl/types.h>

#include "crypto/Certificate.h"
#include "crypto/CryptoErrors.h"

// Reads PKCS#12 files, PEM certificates and encrypted keys, and turns an X.509
// certificate into the texts the certificate record keeps. One per process.
class X509Manager
{
public:
    static X509Manager *getInstace();

    // The iterations of key derivation a PKCS#12 file may ask for, summed over
    // its MAC and every encrypted part and key. The file names its own counts,
    // and the work they ask for runs before any answer. Real exporters use
    // 2048 (OpenSSL), 2000 (Windows) or 10000 (Java) per part, three parts or
    // so; the bound is far above that. Measured here, opening a file of
    // three parts at 1,000,000 each took 1.6 s: the largest file accepted
    // opens in about a second, and 2^31 - 1 in one part would take minutes.
    static constexpr long maximumPkcs12Iterations = 2'000'000;
    // What the user reads when a file asks for more.
    static QString costlyPkcs12Text();

    // Refuses, with a warning, a file whose iterations pass the bound.
    certificate *openP12(const QString &path, const QString &password);
    certificate *readX509(const QString &certificatePem, const QString &keyPem,
                          const QString &password);
    X509 *read_pem(const QString &pemText);
    EVP_PKEY *read_pkey(const QString &keyPem, const QString &password);

    QString pem(X509 *cert);
    QString pkey(EVP_PKEY *key, const QString &password);

    QMap<QString, QString> subject(X509 *cert);
    QMap<QString, QString> issuer(X509 *cert);
    QString subject_one_line(X509 *cert);
    QString issuer_one_line(X509 *cert);

    QDateTime notBefore(X509 *cert);
    QDateTime notAfter(X509 *cert);
    QString serial(X509 *cert);

    QMap<QString, QString> subject_alt_names(X509 *cert);
    QString legalIdentifier(X509 *cert);

    static QDateTime fromAsn1Time(const ASN1_TIME *time);

    int cpfNid() const { return m_cpfNid; }
    int cnpjNid() const { return m_cnpjNid; }

private:
    X509Manager();
    X509Manager(const X509Manager &) = delete;
    X509Manager &operator=(const X509Manager &) = delete;

    static QMap<QString, QString> nameMap(const X509_NAME *name);
    static QString nameOneLine(const X509_NAME *name);

    int m_cpfNid = 0;
    int m_cnpjNid = 0;
};
