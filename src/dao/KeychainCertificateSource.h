#pragma once

#include "dao/CertificateDAO.h"

#include <QList>

// Where the certificate table finds the identities of the operating system's
// keychain. Until a store is installed the keychain holds nothing.
class KeychainCertificateSource
{
public:
    virtual ~KeychainCertificateSource() = default;
    virtual QList<CertificateDAO> findSOCertificates() = 0;

    // The installed store is not owned; pass nullptr to remove it.
    static void install(KeychainCertificateSource *source);
    static QList<CertificateDAO> certificates();

private:
    static KeychainCertificateSource *s_installed;
};
