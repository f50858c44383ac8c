/*
 * Builds small CMS signed-data structures with OpenSSL and reads the content back out of one. The
 * builders use a single server identity, made on first use and kept for the process. Signing runs
 * in stages: an open structure is created, the signer and its optional policy attribute are added,
 * and finalising then computes the signature. Failed steps give an empty array.
 */
#include "CmsFactory.h"

#include "CertFactory.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>

#include <memory>

namespace {

// Identifier of the signature-policy attribute of CAdES.
const char *const policyAttribute = "1.2.840.113549.1.9.16.2.15";

// Clearing the CPF field leaves no names to add, as email and CNPJ are empty by default, so this
// certificate has no subject alternative name.
const TestIdentity &serverIdentity()
{
    static const TestIdentity identity([] {
        CertSpec spec;
        spec.commonName = QStringLiteral("SERVIDOR DE ASSINATURA DE TESTE");
        spec.cpfField.clear();
        spec.serial = QByteArray::fromHex("5E5E5E");
        return spec;
    }());
    return identity;
}

} // namespace

// The DER encoding of a CMS structure; empty when it cannot be encoded.
static QByteArray derOf(CMS_ContentInfo *cms)
{
    // Starting from a null pointer makes OpenSSL allocate the buffer, which must then go back
    // through OPENSSL_free after the copy.
    unsigned char *der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &der);
    if (length <= 0)
        return {};
    const QByteArray bytes(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return bytes;
}

QByteArray CmsFactory::signedData(const QByteArray &content, const QByteArray &policyLocation,
                                  bool detached)
{
    const TestIdentity &identity = serverIdentity();
    // CMS_PARTIAL keeps the structure open so that a signer can still be added, and CMS_BINARY
    // stops line endings from being converted before the digest is taken.
    const unsigned int flags = CMS_BINARY | CMS_PARTIAL | (detached ? CMS_DETACHED : 0);
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), CMS_ContentInfo_free);
    if (!cms)
        return {};
    CMS_SignerInfo *signer =
        CMS_add1_signer(cms.get(), identity.cert(), identity.key(), EVP_sha256(), flags);
    if (!signer)
        return {};
    // The attribute is itself signed, so it has to be in place before CMS_final.
    if (!policyLocation.isEmpty()
        && CMS_signed_add1_attr_by_txt(signer, policyAttribute, V_ASN1_IA5STRING,
                                       policyLocation.constData(), int(policyLocation.size()))
               != 1)
        return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(content.constData(), int(content.size())), BIO_free);
    // The content is needed here even for a detached result, because its digest is signed.
    // CMS_PARTIAL is dropped, since this call completes the structure.
    if (!in || CMS_final(cms.get(), in.get(), nullptr, flags & ~CMS_PARTIAL) != 1)
        return {};
    return derOf(cms.get());
}

QByteArray CmsFactory::withoutSigner()
{
    // Frees the stack but not its elements: the certificate pushed onto it still belongs to the
    // static identity.
    const auto freeStack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
    std::unique_ptr<STACK_OF(X509), decltype(freeStack)> certs(sk_X509_new_null(), freeStack);
    if (!certs || !sk_X509_push(certs.get(), serverIdentity().cert()))
        return {};
    // Without a signer there is nothing to finish: the partial structure is
    // the whole of it.
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(nullptr, nullptr, certs.get(), nullptr, CMS_PARTIAL), CMS_ContentInfo_free);
    if (!cms || CMS_set_detached(cms.get(), 1) != 1)
        return {};
    return derOf(cms.get());
}

QByteArray CmsFactory::content(const QByteArray &der)
{
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, long(der.size())), CMS_ContentInfo_free);
    ASN1_OCTET_STRING **inner = cms ? CMS_get0_content(cms.get()) : nullptr;
    // A detached structure parses well but has a null content pointer, so it ends here just as
    // unreadable bytes do.
    if (!inner || !*inner)
        return {};
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(*inner)),
                      ASN1_STRING_length(*inner));
}
