#include "crypto/OpenSslProviders.h"

#include <QDebug>

#include <openssl/crypto.h>
#include <openssl/provider.h>

namespace OpenSslProviders {

bool load()
{
    static const bool loaded = [] {
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS
                                | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                            nullptr);
        OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER *standard = OSSL_PROVIDER_load(nullptr, "default");
        if (!legacy)
            qWarning() << "OpenSSL legacy provider not available";
        if (!standard)
            qWarning() << "OpenSSL default provider not available";
        return legacy && standard;
    }();
    return loaded;
}

} // namespace OpenSslProviders
