/*
 * Passes static calls on to the one installed scanner, or answers with no certificates when there
 * is none.
 */
#include "dao/valmorinde/SmartCardCertificateSource.h"

SmartCardCertificateSource *SmartCardCertificateSource::s_installed = nullptr;

void SmartCardCertificateSource::install(SmartCardCertificateSource *source)
{
    s_installed = source;
}

QList<CertificateDAO> SmartCardCertificateSource::certificates()
{
    return s_installed ? s_installed->getCertListSC() : QList<CertificateDAO>();
}

CertificateDAO SmartCardCertificateSource::findBySerial(const QString &serial)
{
    // Asks the scanner for its list again at each search, so the answer follows the cards it
    // reports now.
    for (const CertificateDAO &cert : certificates()) {
        if (cert.serial == serial)
            return cert;
    }
    return CertificateDAO();
}
