#pragma once

#include <libp11.h>

#include <QByteArray>
#include <QString>

#include "crypto/OpenSslPtr.h"

// One certificate of a token. The record holds its own reference to the X509
// and the object's id and label, so it stays valid when the token's object
// list is read again; the key is found anew through the token when needed.
struct p11certificate
{
    explicit p11certificate(const PKCS11_CERT &cert)
        : x509(shareCertificate(cert.x509)),
          id(reinterpret_cast<const char *>(cert.id), int(cert.id_len)),
          label(QString::fromUtf8(cert.label))
    {
    }

    X509Ptr x509;
    QByteArray id;
    QString label;
};
