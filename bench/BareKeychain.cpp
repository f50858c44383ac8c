// NSS before anything from Qt: NSS names a member "slots".
#include <cert.h>
#include <cryptohi.h>
#include <keyhi.h>
#include <pk11pub.h>
#include <secoid.h>

#include "BareKeychain.h"

#include <openssl/x509.h>

namespace Bench {

// Reads the user certificates of NSS and signs digests with one of their keys through direct NSS
// calls. The listing walks one PK11_ListCerts result and, when parse is set, counts just the
// certificates OpenSSL can decode. Signing goes from slot to certificate to private key once, then
// reuses that key for each digest. The two functions share no state, and each releases the NSS
// objects it obtained before returning.
int bareKeychainListing(bool parse)
{
    CERTCertList *list = PK11_ListCerts(PK11CertListUser, nullptr);
    if (!list)
        return 0;
    int count = 0;
    for (CERTCertListNode *node = CERT_LIST_HEAD(list); !CERT_LIST_END(node, list);
         node = CERT_LIST_NEXT(node)) {
        const unsigned char *der = node->cert->derCert.data;
        if (!parse) {
            count += der ? 1 : 0;
            continue;
        }
        // d2i_X509 advances the pointer it is given, so it works on the local der and the
        // certificate's own derCert.data stays put.
        X509 *cert = d2i_X509(nullptr, &der, long(node->cert->derCert.len));
        count += cert ? 1 : 0;
        X509_free(cert);
    }
    CERT_DestroyCertList(list);
    return count;
}

QByteArray bareKeychainSignAll(const QByteArray &der, const QList<QByteArray> &digests)
{
    PK11SlotInfo *slot = PK11_GetInternalKeySlot();
    SECItem item = {siBuffer,
                    reinterpret_cast<unsigned char *>(const_cast<char *>(der.constData())),
                    static_cast<unsigned int>(der.size())};
    // Each lookup runs only if the one before it succeeded, so a null key stands for a failure at
    // any step.
    CERTCertificate *cert = slot ? PK11_FindCertFromDERCertItem(slot, &item, nullptr) : nullptr;
    SECKEYPrivateKey *key = cert ? PK11_FindPrivateKeyFromCert(slot, cert, nullptr) : nullptr;
    QByteArray last;
    for (const QByteArray &digest : digests) {
        SECItem digestItem = {
            siBuffer, reinterpret_cast<unsigned char *>(const_cast<char *>(digest.constData())),
            static_cast<unsigned int>(digest.size())};
        SECItem result = {siBuffer, nullptr, 0};
        if (!key || SGN_Digest(key, SEC_OID_SHA256, &result, &digestItem) != SECSuccess) {
            // Drops the previous digest's signature, so a failure midway does not return it as the
            // result.
            last.clear();
            break;
        }
        last = QByteArray(reinterpret_cast<const char *>(result.data), int(result.len));
        // PR_FALSE frees only the data NSS allocated, as the SECItem itself is on the stack.
        SECITEM_FreeItem(&result, PR_FALSE);
    }
    if (key)
        SECKEY_DestroyPrivateKey(key);
    if (cert)
        CERT_DestroyCertificate(cert);
    if (slot)
        PK11_FreeSlot(slot);
    return last;
}

} // namespace Bench
