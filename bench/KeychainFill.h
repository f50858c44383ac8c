#pragma once

#include "CertFactory.h"
#include "platform/IdentityStore.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace Bench {

// PKCS#12 bytes of the identity under the password, made in process.
inline QByteArray pkcs12Of(const TestIdentity &identity, const QByteArray &password)
{
    PKCS12 *p12 = PKCS12_create(password.constData(), "bench", identity.key(), identity.cert(),
                                nullptr, 0, 0, 0, 0, 0);
    unsigned char *der = nullptr;
    const int length = p12 ? i2d_PKCS12(p12, &der) : -1;
    const QByteArray bytes =
        length > 0 ? QByteArray(reinterpret_cast<char *>(der), length) : QByteArray();
    OPENSSL_free(der);
    PKCS12_free(p12);
    return bytes;
}

// Fills the user's keychain with that many ICP-Brasil identities (one shared
// key, serials 7E0000 on); returns how many it imported.
inline int fillKeychain(int count)
{
    int imported = 0;
    for (int i = 0; i < count; ++i) {
        CertSpec spec;
        spec.commonName = QStringLiteral("TITULAR %1:52998224725").arg(i);
        spec.serial = QByteArray::fromHex("7E") + char(i >> 8) + char(i & 0xFF);
        const TestIdentity identity(spec);
        const IdentityStore::ImportResult result = IdentityStore::system().importPkcs12(
            pkcs12Of(identity, "senha"), QStringLiteral("senha"));
        imported += result == IdentityStore::ImportResult::Imported ? 1 : 0;
    }
    return imported;
}

} // namespace Bench
