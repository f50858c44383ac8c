#include "crypto/SignedContent.h"

#include "crypto/OpenSslPtr.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

bool SignedContent::isCmsSignedData(const QByteArray &der)
{
    if (der.isEmpty())
        return false;
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    const CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, long(der.size())));
    if (!cms) {
        ERR_clear_error(); // a refused reply is not a library fault for later callers
        return false;
    }
    const bool whole =
        cursor == reinterpret_cast<const unsigned char *>(der.constData()) + der.size();
    if (!whole || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return false;
    // A signed-data with no signer (a bare certificate bundle) signs nothing.
    const STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms.get());
    return signers && sk_CMS_SignerInfo_num(signers) > 0;
}

bool SignedContent::isPdf(const QByteArray &bytes)
{
    return bytes.startsWith("%PDF-");
}
