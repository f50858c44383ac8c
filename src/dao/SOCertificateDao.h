#pragma once

#include "dao/CertificateDAO.h"
#include "dao/KeychainCertificateSource.h"
#include "dao/KeychainSigner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include <openssl/types.h>

class IdentityStore;

// The operating system's keychain as a second home for A1 certificates: its
// ICP-Brasil identities are listed as A1 records and sign digests themselves,
// so their keys never leave it. Plain class; create one where needed.
class SOCertificateDao : public KeychainCertificateSource, public KeychainSigner
{
public:
    // The store is not owned; by default the platform's own.
    explicit SOCertificateDao(IdentityStore *store = nullptr);

    QList<CertificateDAO> findSOCertificates() override;
    // The unexpired ICP-Brasil keychain certificate with that serial, or an empty record.
    CertificateDAO findCertificateBySerial(const QString &serial) override;
    // Base64 signature of a Base64 SHA-256 digest; empty on failure, or
    // Config::keyUnavailableText when the identity's key cannot be used.
    QString SOSign(const QString &base64Hash, const QString &serial);
    QString sign(const QString &base64Hash, const QString &serial) override;
    // Places the identity of a PKCS#12 file (given as a URL text) in the keychain.
    bool saveCertificateInKeyStore(const QString &fileUrl, const QString &password);

    // The keychain's own password, when it has one and is still locked.
    bool needsLogin();
    bool login(const QString &password);

    static CertificateDAO getCertificateDetails(X509 *cert);
    static QString getOrganizationName(X509 *cert);
    // An ICP-Brasil end-user certificate: the only kind the lists show.
    static bool isListedKind(X509 *cert);

private:
    // DER of the first identity that the search by serial accepts; empty if none.
    QByteArray certificateBySerial(const QString &serial);
    // The A1 record of an ICP-Brasil end-entity certificate; none for others.
    static std::optional<CertificateDAO> listedRecord(const QByteArray &der);

    IdentityStore *m_store;
    // The records of the last listing by DER, so an unchanged keychain is not parsed again.
    QHash<QByteArray, std::optional<CertificateDAO>> m_listed;
};
