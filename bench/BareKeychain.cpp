// NSS before anything from Qt: NSS names a member "slots".
#include <cert.h>
#include <pk11pub.h>

#include "BareKeychain.h"

#include <openssl/x509.h>

namespace Bench {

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
        X509 *cert = d2i_X509(nullptr, &der, long(node->cert->derCert.len));
        count += cert ? 1 : 0;
        X509_free(cert);
    }
    CERT_DestroyCertList(list);
    return count;
}

} // namespace Bench
