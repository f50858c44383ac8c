#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <openssl/types.h>

struct certificate;
struct pscCertificate;

// A certificate as the rest of the client passes it around: a plain value.
// privateKey is borrowed: copies share it and nobody here frees it.
class CertificateDAO
{
public:
    CertificateDAO();
    CertificateDAO(::certificate *cert, QString password);
    CertificateDAO(pscCertificate cloudCertificate, QString legalIdentifier, QString provider);
#if !defined(SIGNER_OZM_BUILD)
    explicit CertificateDAO(x509_st *x509);
#endif

    void readX509(x509_st *x509);
    static void nameFormat(QString &name);
    QString getValiditAsString() const;
    QString getValidityForVisualization() const;
    // Every field alike (the key by its address).
    bool operator==(const CertificateDAO &) const = default;

    int id = 0;
    QString certificate;
    QString common_name;
    QString pkey;
    QString identifier;
    QString serial;
    QString subject;
    QDateTime validity;
    QString type;
    QString issuer;
    QString token_serial;
    QString token_driver;
    QString psc;
#if !defined(SIGNER_OZM_BUILD)
    QString statusDescription = QStringLiteral("");
    bool connection = false;
#endif
    EVP_PKEY *privateKey = nullptr;
};

CertificateDAO getCertDAO();

Q_DECLARE_METATYPE(CertificateDAO)
