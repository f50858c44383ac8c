/*
 * Passes the certificate table's static calls on to the one installed source; with none installed,
 * the list is empty and a waiting caller is answered at once.
 */
#include "dao/valmorinde/KeychainCertificateSource.h"

KeychainCertificateSource *KeychainCertificateSource::s_installed = nullptr;

void KeychainCertificateSource::install(KeychainCertificateSource *source)
{
    s_installed = source;
}

QList<CertificateDAO> KeychainCertificateSource::certificates()
{
    return s_installed ? s_installed->findSOCertificates() : QList<CertificateDAO>();
}

void KeychainCertificateSource::whenCurrent(QObject *, std::function<void()> done)
{
    // Runs before this call returns, so there is no wait during which the context could go.
    done();
}

void KeychainCertificateSource::whenListed(QObject *context, std::function<void()> done)
{
    if (s_installed)
        s_installed->whenCurrent(context, std::move(done));
    else
        done();
}
