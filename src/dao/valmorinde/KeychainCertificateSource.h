#pragma once

#include "dao/CertificateDAO.h"

#include <QList>

#include <functional>

class QObject;

// Where the certificate table finds the identities of the operating system's
// keychain. Until a store is installed the keychain holds nothing.
class KeychainCertificateSource
{
public:
    virtual ~KeychainCertificateSource() = default;
    virtual QList<CertificateDAO> findSOCertificates() = 0;
    // Calls done once findSOCertificates() answers without a slow listing;
    // a source that lists off the window's thread calls it later, on the
    // window's thread, unless the context is gone by then. By default at once.
    virtual void whenCurrent(QObject *context, std::function<void()> done);

    // The installed store is not owned; pass nullptr to remove it.
    static void install(KeychainCertificateSource *source);
    static QList<CertificateDAO> certificates();
    // whenCurrent() of the installed source; at once when there is none.
    static void whenListed(QObject *context, std::function<void()> done);

private:
    static KeychainCertificateSource *s_installed;
};
