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

// Adds the ICP-Brasil identity numbered `number` to the user's keychain (one
// shared key, serial 7E followed by the number in two bytes); whether it was
// imported.
inline bool addIdentity(int number)
{
    CertSpec spec;
    spec.commonName = QStringLiteral("TITULAR %1:52998224725").arg(number);
    spec.serial = QByteArray::fromHex("7E") + char(number >> 8) + char(number & 0xFF);
    const TestIdentity identity(spec);
    return IdentityStore::system().importPkcs12(pkcs12Of(identity, "senha"),
                                                QStringLiteral("senha"))
           == IdentityStore::ImportResult::Imported;
}

// Fills the user's keychain with that many identities (numbers 0 on); how
// many it imported.
inline int fillKeychain(int count)
{
    int imported = 0;
    for (int i = 0; i < count; ++i)
        imported += addIdentity(i) ? 1 : 0;
    return imported;
}

} // namespace Bench
