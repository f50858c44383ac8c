/*
 * Serves the unlocked certificate to signing: it tells which one was chosen, loads its key with
 * the stored password or PIN, and signs through the keychain. It relies on receivePassword having
 * moved m_position one past the choice. This object owns the loaded key, so the pointer from
 * loadPkey lasts until the next loadPkey or releaseKey.
 */
#include "gateway/SlotCertificateToken.h"

#include "Config.h"
#include "crypto/CryptoErrors.h"
#include "dao/valmorinde/KeychainSigner.h"
#include "gateway/GatewayCrypto.h"
#include "signer_flows/valmorinde/A1Manager.h"
#include "signer_flows/valmorinde/A3Manager.h"

#include <openssl/evp.h>

bool SlotCertificateToken::hasCertificate() const
{
    // Position 0 means nothing was unlocked yet; with three certificates, 3 is valid and stands
    // for index 2.
    return m_loaded && m_position > 0 && m_position <= m_certificates.size();
}

CertificateDAO SlotCertificateToken::certificate() const
{
    return hasCertificate() ? m_certificates.at(m_position - 1) : CertificateDAO();
}

CertificateDAO SlotCertificateToken::getCertificate(const QString &alias) const
{
    if (m_certificates.isEmpty())
        throw new CertificateError(QStringLiteral("There aren't available certificate"));
    if (alias.isEmpty())
        return m_certificates.first();
    const CertificateDAO *remembered = nullptr;
    for (const CertificateDAO &candidate : m_certificates) {
        if (GatewayCrypto::certificateAlias(candidate.certificate) != alias)
            continue;
        // An A3 match wins at once; otherwise the last other match is taken, and an unknown alias
        // falls back to the first certificate.
        if (candidate.type == QLatin1String("A3"))
            return candidate;
        remembered = &candidate;
    }
    return remembered ? *remembered : m_certificates.first();
}

EvpPkeyPtr SlotCertificateToken::cachedKey(const CertificateDAO &certificate)
{
    // The cached key belongs to the chosen certificate, so another serial must not receive it.
    if (!m_cachedKey || !hasCertificate() || this->certificate().serial != certificate.serial)
        return nullptr;
    return shareKey(m_cachedKey.get());
}

EVP_PKEY *SlotCertificateToken::loadPkey(CertificateDAO &certificate)
{
    releaseKey();
    if (certificate.type == QLatin1String("A1")) {
        if ((m_key = cachedKey(certificate)))
            return m_key.get();
        auto *manager = new A1Manager(certificate, title());
        // Stored before loading, so releaseKey can delete the manager even if loadPkey throws.
        m_keyManager = manager;
        m_key.reset(manager->loadPkey(m_masterPassword));
        return m_key.get();
    }
    auto *manager = new A3Manager(certificate, title());
    m_keyManager = manager;
    m_key.reset(manager->loadPkey(m_pins.value(certificate.serial)));
    return m_key.get();
}

void SlotCertificateToken::releaseKey()
{
    m_keychainSigning.reset();
    // The key goes before the manager that loaded it, as it may still depend on it.
    m_key.reset();
    delete m_keyManager;
    m_keyManager = nullptr;
}

QString SlotCertificateToken::keychainSign(const QString &base64Hash,
                                           const CertificateDAO &certificate)
{
    // Hashes for the same serial share one signing; another serial starts a new one.
    if (!m_keychainSigning || m_keychainSerial != certificate.serial) {
        m_keychainSigning = KeychainSigner::current()->signingWith(certificate.serial);
        m_keychainSerial = certificate.serial;
    }
    const QString result = m_keychainSigning->sign(base64Hash);
    // The "unavailable" text is turned into an empty result, so it cannot pass for a signature.
    return result == Config::keyUnavailableText ? QString() : result;
}
