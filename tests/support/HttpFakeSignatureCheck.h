#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include <openssl/types.h>

// Certificate reading and raw-signature checking for the fake signature
// server: PKCS#1 v1.5 over the SHA-256 DigestInfo of a given digest.
class HttpFakeSignatureCheck
{
public:
    // Loads a PEM certificate; false when it is not one or has no RSA key.
    bool load(const QByteArray &pem);
    bool isLoaded() const { return !m_pem.isEmpty(); }

    QString subjectDn() const { return m_subject; }
    QString issuerDn() const { return m_issuer; }
    QString serialNumber() const { return m_serial; }

    // digest: the 32 raw bytes; signature: the raw RSA signature bytes.
    bool verify(const QByteArray &digest, const QByteArray &signature) const;

private:
    QByteArray m_pem;
    std::shared_ptr<EVP_PKEY> m_key; // the certificate's public key, read once
    QString m_subject;
    QString m_issuer;
    QString m_serial;
};
