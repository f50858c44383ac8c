#pragma once

#include "crypto/RSAEncryption.h"
#include "dao/valmorinde/KeychainSigner.h"

#include <QStringList>

// A keychain that holds one certificate and answers each hash from a script.
class ScriptedKeychain : public KeychainSigner
{
public:
    CertificateDAO stored;
    EVP_PKEY *key = nullptr;
    // Per hash: "" signs with the key, "<empty>" fails, anything else is returned as is.
    QStringList answers;
    int signCalls = 0;
    // Requests begun: each finds the identity once.
    int signingWithCalls = 0;

    CertificateDAO findCertificateBySerial(const QString &serial) override
    {
        return serial == stored.serial ? stored : CertificateDAO();
    }
    QString sign(const QString &hash, const QString &) override
    {
        const QString scripted = answers.value(signCalls++);
        if (!scripted.isEmpty())
            return scripted == QLatin1String("<empty>") ? QString() : scripted;
        RSAEncryption rsa;
        QString out;
        rsa.private_encrypt(hash, key, out);
        return out;
    }
    std::unique_ptr<Signing> signingWith(const QString &serial) override
    {
        ++signingWithCalls;
        return KeychainSigner::signingWith(serial);
    }
};
