#include "crypto/OpenSslProviders.h"

#include <QDebug>

#include <openssl/crypto.h>
#include <openssl/provider.h>

namespace OpenSslProviders {

namespace {

// Holds the two providers for the life of the process and hands them back at
// exit. It is built after OPENSSL_init_crypto() has registered OpenSSL's own
// exit cleanup, so it is destroyed before that cleanup runs. Keys still alive
// then keep their provider through its reference count.
struct Loaded
{
    OSSL_PROVIDER *legacy = nullptr;
    OSSL_PROVIDER *standard = nullptr;

    Loaded()
    {
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS
                                | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                            nullptr);
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        standard = OSSL_PROVIDER_load(nullptr, "default");
        if (!legacy)
            qWarning() << "OpenSSL legacy provider not available";
        if (!standard)
            qWarning() << "OpenSSL default provider not available";
    }
    ~Loaded()
    {
        if (standard)
            OSSL_PROVIDER_unload(standard);
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
    }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
};

} // namespace

bool load()
{
    static const Loaded loaded;
    return loaded.legacy && loaded.standard;
}

} // namespace OpenSslProviders
