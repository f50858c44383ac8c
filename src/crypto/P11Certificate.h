#pragma once

#include <libp11.h>

#include <QByteArray>
#include <QString>

#include <openssl/x509.h>

// One certificate of a token. The record holds its own reference to the X509
// and the object's id and label, so it stays valid when the token's object
// list is read again; the key is found anew through the token when needed.
struct p11certificate
{
    explicit p11certificate(const PKCS11_CERT &cert)
        : x509(cert.x509), id(reinterpret_cast<const char *>(cert.id), int(cert.id_len)),
          label(QString::fromUtf8(cert.label))
    {
        if (x509)
            X509_up_ref(x509);
    }
    ~p11certificate() { X509_free(x509); }
    p11certificate(const p11certificate &) = delete;
    p11certificate &operator=(const p11certificate &) = delete;

    X509 *x509 = nullptr;
    QByteArray id;
    QString label;
};
