/*
 * Checks RSA signatures against the key of one certificate, using OpenSSL. load reads the
 * certificate from PEM and keeps its public key, names and serial number; verify uses that key and
 * refuses when none is held. Members are set only once the certificate has passed the checks, so a
 * failed load leaves the earlier ones in place.
 */
#include "HttpFakeSignatureCheck.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr readCertificate(const QByteArray &pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  &BIO_free);
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr,
                   &X509_free);
}

QString nameText(const X509_NAME *name)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // Without the ESC_MSB flag, letters outside ASCII come out as UTF-8 and not as escapes such as
    // \C3\A9, which suits the fromUtf8 below.
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    // data points into the memory of the BIO, so the text is copied before that is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QString::fromUtf8(data, size);
}

QString serialText(const X509 *certificate)
{
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr), &BN_free);
    // BN_bn2hex allocates the string, which must go back through OPENSSL_free once copied. A
    // serial number of 255 reads "FF".
    char *hex = BN_bn2hex(serial.get());
    const QString text = QString::fromLatin1(hex);
    OPENSSL_free(hex);
    return text;
}

} // namespace

bool HttpFakeSignatureCheck::load(const QByteArray &pem)
{
    X509Ptr certificate = readCertificate(pem);
    if (!certificate)
        return false;
    const EVP_PKEY *key = X509_get0_pubkey(certificate.get());
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return false;
    m_pem = pem;
    // The key checked above is only borrowed from the certificate. This call takes a reference of
    // its own, so the key outlives the certificate freed on return.
    m_key.reset(X509_get_pubkey(certificate.get()), &EVP_PKEY_free);
    m_subject = nameText(X509_get_subject_name(certificate.get()));
    m_issuer = nameText(X509_get_issuer_name(certificate.get()));
    m_serial = serialText(certificate.get());
    return true;
}

bool HttpFakeSignatureCheck::verify(const QByteArray &digest, const QByteArray &signature) const
{
    EVP_PKEY *key = m_key.get();
    // The caller passes the finished SHA-256 digest, which is 32 bytes long, and not the message
    // itself.
    if (!key || digest.size() != 32 || signature.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key, nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_verify_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) <= 0)
        return false;
    // Only 1 means a match; 0 for a wrong signature and negative values for errors both give
    // false.
    return EVP_PKEY_verify(
               context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()),
               reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()))
           == 1;
}
