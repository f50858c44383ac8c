#pragma once

#include "dao/CertificateDAO.h"

#include <QList>

// Where the certificate table finds the certificates of the inserted smart
// cards and tokens. Until a scanner is installed no card is inserted.
class SmartCardCertificateSource
{
public:
    virtual ~SmartCardCertificateSource() = default;
    virtual QList<CertificateDAO> getCertListSC() = 0;

    // The installed scanner is not owned; pass nullptr to remove it.
    static void install(SmartCardCertificateSource *source);
    static QList<CertificateDAO> certificates();
    // First card certificate whose serial equals the given one, else a default record.
    static CertificateDAO findBySerial(const QString &serial);

private:
    static SmartCardCertificateSource *s_installed;
};
