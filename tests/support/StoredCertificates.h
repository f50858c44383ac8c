#pragma once

#include "CertFactory.h"

#include "dao/CertificateDAO.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Certificates stored as the import stores them, their keys encrypted under a
// master password. The identities live as long as the object.
struct StoredCertificates
{
    static inline const QString master = QStringLiteral("Senha-Mestra-7");

    // The checker the import writes: only the right password opens it.
    static void registerMasterPassword(const QString &password = master);

    // An A1 certificate with its key under the master password, in the table;
    // an empty record when the table refused it.
    CertificateDAO store(const CertSpec &spec);
    CertificateDAO storeA1(const QByteArray &serial = QByteArray::fromHex("0A1B2C3D4E"),
                           const QString &commonName = QStringLiteral("FULANO DE TAL:52998224725"));
    // A token certificate record naming a token that may not exist; not stored.
    CertificateDAO a3Record(const QByteArray &serial, const QString &tokenSerial,
                            const QString &driver);

    EVP_PKEY *key(int index = 0) const { return identities.at(size_t(index))->key(); }

    std::vector<std::unique_ptr<TestIdentity>> identities;
};
