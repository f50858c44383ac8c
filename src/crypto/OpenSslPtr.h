#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

// Owning pointers for the OpenSSL objects the client keeps: each frees its
// object with the matching OpenSSL call when it goes. Reference-counted objects
// that another owner keeps too are taken with shareKey / shareCertificate.
template <auto Free>
struct OpenSslFree
{
    template <typename T>
    void operator()(T *object) const
    {
        Free(object);
    }
};

using BioPtr = std::unique_ptr<BIO, OpenSslFree<&BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, OpenSslFree<&CMS_ContentInfo_free>>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<&EVP_CIPHER_CTX_free>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<&EVP_MD_CTX_free>>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<&EVP_PKEY_CTX_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<&EVP_PKEY_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, OpenSslFree<&GENERAL_NAMES_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslFree<&PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<&X509_free>>;

// A reference of its own to a key someone else also owns; null stays null.
inline EvpPkeyPtr shareKey(EVP_PKEY *key)
{
    if (key)
        EVP_PKEY_up_ref(key);
    return EvpPkeyPtr(key);
}

// A reference of its own to a certificate someone else also owns; null stays null.
inline X509Ptr shareCertificate(X509 *certificate)
{
    if (certificate)
        X509_up_ref(certificate);
    return X509Ptr(certificate);
}
