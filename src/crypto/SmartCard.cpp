/*
 * Reads the token in a reader's slot through libp11: its text fields, its certificates and the
 * private key that goes with a certificate. Each call starts from the slot the reader gives at
 * that moment, so no libp11 pointer is held here between calls. Certificates leave as new records,
 * and the way back from a record to libp11's own objects is a comparison of certificate content,
 * not a stored handle.
 */
#include "crypto/SmartCard.h"

#include "crypto/P11Error.h"
#include "crypto/SmartCardReader.h"
#include "crypto/X509Manager.h"

#include <algorithm>

SmartCard::SmartCard(SmartCardReader *reader) : QObject(reader), m_reader(reader) {}

PKCS11_TOKEN *SmartCard::token() const
{
    PKCS11_SLOT *slot = m_reader->slot();
    return slot ? slot->token : nullptr;
}

// An absent token gives a null string, a token without the field an empty one, so isNull() tells
// the two apart. The pointer to member lets the four getters share this rule.
QString SmartCard::tokenField(char *PKCS11_TOKEN::*field) const
{
    const PKCS11_TOKEN *current = token();
    if (!current)
        return QString();
    const char *text = current->*field;
    return text ? QString::fromUtf8(text).trimmed() : QStringLiteral("");
}

QString SmartCard::getLabel() const
{
    return tokenField(&PKCS11_TOKEN::label);
}

QString SmartCard::getManufacturer() const
{
    return tokenField(&PKCS11_TOKEN::manufacturer);
}

QString SmartCard::getModel() const
{
    return tokenField(&PKCS11_TOKEN::model);
}

QString SmartCard::getSerial() const
{
    return tokenField(&PKCS11_TOKEN::serialnr);
}

bool SmartCard::isInitialized() const
{
    const PKCS11_TOKEN *current = token();
    return current && current->initialized;
}

QList<p11certificate *> SmartCard::getCertificates()
{
    QList<p11certificate *> records;
    PKCS11_TOKEN *current = token();
    // An uninitialised token ends here with an empty list, while a missing token goes on to the
    // throw below.
    if (current && !current->initialized)
        return records;
    PKCS11_CERT *certs = nullptr;
    unsigned int count = 0;
    if (!current || PKCS11_enumerate_certs(current, &certs, &count) != 0)
        throw P11Error(0, QStringLiteral("Error during certificate gets rc"));
    // libp11 adds what each enumeration finds to what it found before, told
    // apart by object handle; once the token's sessions end (card pulled and
    // put back, another login) the same objects come back under new handles.
    for (unsigned int i = 0; i < count; ++i) {
        if (!certs[i].x509)
            continue;
        const bool listed = std::any_of(records.cbegin(), records.cend(), [&](const auto *kept) {
            return X509_cmp(kept->x509.get(), certs[i].x509) == 0;
        });
        if (!listed)
            records << new p11certificate(certs[i]);
    }
    return records;
}

p11certificate *SmartCard::findCertificate(const QString &serial)
{
    p11certificate *found = nullptr;
    const QList<p11certificate *> records = getCertificates();
    for (p11certificate *cert : records) {
        // The list's records are owned here, so the first match is kept and each other record is
        // deleted, later duplicates of the serial included.
        if (!found && X509Manager::getInstace()->serial(cert->x509.get()) == serial)
            found = cert;
        else
            delete cert;
    }
    return found;
}

PKCS11_KEY *SmartCard::findKey(p11certificate *cert)
{
    PKCS11_TOKEN *current = token();
    PKCS11_CERT *certs = nullptr;
    unsigned int count = 0;
    if (!cert || !current || PKCS11_enumerate_certs(current, &certs, &count) != 0)
        return nullptr;
    for (unsigned int i = 0; i < count; ++i) {
        // Matching by content lets a record made by an earlier enumeration still find its key.
        if (certs[i].x509 && X509_cmp(certs[i].x509, cert->x509.get()) == 0)
            return PKCS11_find_key(&certs[i]);
    }
    return nullptr;
}

EVP_PKEY *SmartCard::getPrivateKey(p11certificate *cert)
{
    PKCS11_KEY *key = findKey(cert);
    EVP_PKEY *pkey = key ? PKCS11_get_private_key(key) : nullptr;
    if (!pkey)
        throw P11Error(0, QStringLiteral("Chave privada não se encontra no token."));
    return pkey;
}
