/*
 * Keeps one process-wide signer and falls back to a shared empty one, so current() gives a usable
 * object before any install and after install(nullptr).
 */
#include "dao/KeychainSigner.h"

namespace {

class EmptyKeychain : public KeychainSigner
{
public:
    CertificateDAO findCertificateBySerial(const QString &) override { return CertificateDAO(); }
    QString sign(const QString &, const QString &) override { return QString(); }
};

} // namespace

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
