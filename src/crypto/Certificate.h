#pragma once

#include "crypto/OpenSslPtr.h"

// A private key and its user certificate, as read from a PKCS#12 file or from
// stored PEM texts. Whoever holds the record owns both objects: deleting the
// record frees them, so keep it alive while any CertificateDAO uses the key.
struct certificate
{
    // Takes ownership of both.
    certificate(EVP_PKEY *key, X509 *userCert) : pkey(key), cert(userCert) {}

    EvpPkeyPtr pkey;
    X509Ptr cert;
};

#if defined(SIGNER_OZM_BUILD)
using A1Certificate = certificate;
#endif
