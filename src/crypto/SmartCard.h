#pragma once

#include "crypto/P11Certificate.h"

#include <libp11.h>

#include <QList>
#include <QObject>
#include <QString>

#include <openssl/evp.h>

class SmartCardReader;

// The token in a reader: its fields, its certificates and their private keys.
class SmartCard : public QObject
{
    Q_OBJECT

public:
    explicit SmartCard(SmartCardReader *reader);

    QString getLabel() const;
    QString getManufacturer() const;
    QString getModel() const;
    // Null when the slot no longer holds a token.
    QString getSerial() const;
    bool isInitialized() const;

    // New records, owned by the caller. Throws P11Error. An uninitialised
    // token has no certificates.
    QList<p11certificate *> getCertificates();
    // The token's certificate with that serial (as X509Manager::serial gives
    // it), or null (caller owns it).
    p11certificate *findCertificate(const QString &serial);
    // libp11's key object for the certificate, or null.
    PKCS11_KEY *findKey(p11certificate *cert);
    // One reference to the token's private key, freed by the caller with
    // EVP_PKEY_free. The token signs; it must be logged in as user.
    // Throws P11Error when the token has no key for the certificate.
    EVP_PKEY *getPrivateKey(p11certificate *cert);

    SmartCardReader *reader() const { return m_reader; }

private:
    PKCS11_TOKEN *token() const;
    QString tokenField(char *PKCS11_TOKEN::*field) const;

    SmartCardReader *m_reader;
};
