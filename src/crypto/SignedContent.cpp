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
    const bool signedData = whole && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed;
    return signedData;
}

bool SignedContent::isPdf(const QByteArray &bytes)
{
    return bytes.startsWith("%PDF-");
}
