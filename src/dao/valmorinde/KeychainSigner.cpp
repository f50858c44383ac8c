/*
 * Gives the signer flows a keychain to ask at any time: current() returns the installed one or a
 * shared empty one, so its callers need no null check. The default signingWith() pairs a keychain
 * with a serial and sends each digest back through sign().
 */
#include "dao/valmorinde/KeychainSigner.h"

namespace {

class EmptyKeychain : public KeychainSigner
{
public:
    CertificateDAO findCertificateBySerial(const QString &) override { return CertificateDAO(); }
    QString sign(const QString &, const QString &) override { return QString(); }
};

// Holds the signer by reference, so it must not outlive the keychain that made it.
class SigningBySerial : public KeychainSigner::Signing
{
public:
    SigningBySerial(KeychainSigner &signer, const QString &serial)
        : m_signer(signer), m_serial(serial)
    {
    }
    QString sign(const QString &base64Hash) override { return m_signer.sign(base64Hash, m_serial); }

private:
    KeychainSigner &m_signer;
    QString m_serial;
};

} // namespace

std::unique_ptr<KeychainSigner::Signing> KeychainSigner::signingWith(const QString &serial)
{
    return std::make_unique<SigningBySerial>(*this, serial);
}

KeychainSigner *KeychainSigner::s_installed = nullptr;

KeychainSigner *KeychainSigner::current()
{
    static EmptyKeychain empty;
    return s_installed ? s_installed : &empty;
}

void KeychainSigner::install(KeychainSigner *signer)
{
    s_installed = signer;
}
