#pragma once

#include <QMetaType>
#include <QString>

// A certificate held at a cloud provider, as the signature server lists it.
struct pscCertificate
{
    QString serial_number;
    QString subject_dn;
    QString issuer_dn;
    QString not_before;
    QString not_after;
    QString alias;
    QString status;
    QString certificate;
};
using PSCCertificate = pscCertificate;

Q_DECLARE_METATYPE(pscCertificate)
