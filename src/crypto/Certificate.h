#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

// A private key and its user certificate, as read from a PKCS#12 file or from
// stored PEM texts. Whoever holds the record owns both objects: deleting the
// record frees them, so keep it alive while any CertificateDAO uses the key.
struct certificate
{
    certificate(EVP_PKEY *key, X509 *userCert) : pkey(key), cert(userCert) {}
    ~certificate()
    {
        EVP_PKEY_free(pkey);
        X509_free(cert);
    }
    certificate(const certificate &) = delete;
    certificate &operator=(const certificate &) = delete;

    EVP_PKEY *pkey = nullptr;
    X509 *cert = nullptr;
};

#if defined(SIGNER_EARLIER_BUILD)
using A1Certificate = certificate;
#endif
