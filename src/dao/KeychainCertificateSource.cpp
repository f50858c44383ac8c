/*
 * Routes the static listing call to one process-wide store, whose pointer must stay valid until
 * another install() replaces it.
 */
#include "KeychainCertificateSource.h"

KeychainCertificateSource *KeychainCertificateSource::s_installed = nullptr;

void KeychainCertificateSource::install(KeychainCertificateSource *source)
{
    s_installed = source;
}

QList<CertificateDAO> KeychainCertificateSource::certificates()
{
    return s_installed ? s_installed->findSOCertificates() : QList<CertificateDAO>();
}
