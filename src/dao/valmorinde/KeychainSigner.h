#pragma once

#include "dao/CertificateDAO.h"

#include <QString>

#include <memory>

// The operating system's keychain as the signer flows see it: whether it
// holds a certificate, and signing a digest with its identity. Until a
// keychain is installed it holds no certificate and signs nothing.
class KeychainSigner
{
public:
    virtual ~KeychainSigner() = default;

    // The unexpired keychain certificate with the serial, or an empty record.
    virtual CertificateDAO findCertificateBySerial(const QString &serial) = 0;
    // Base64 raw signature of a Base64 digest; empty on failure, or the
    // key-unavailable text when the identity's key cannot be used.
    virtual QString sign(const QString &base64Hash, const QString &serial) = 0;

    // The signing of one request: the identity and its key are found once,
    // then each digest is answered as sign() answers it.
    class Signing
    {
    public:
        virtual ~Signing() = default;
        virtual QString sign(const QString &base64Hash) = 0;
    };
    // By default each digest goes through sign().
    virtual std::unique_ptr<Signing> signingWith(const QString &serial);

    // The installed keychain, or one that holds nothing.
    static KeychainSigner *current();
    // Not owned; nullptr restores the empty keychain.
    static void install(KeychainSigner *signer);

private:
    static KeychainSigner *s_installed;
};
