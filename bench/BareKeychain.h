#pragma once

#include <QByteArray>
#include <QList>

namespace Bench {

// The user certificates of the NSS databases open in the process, listed the
// way a bare program lists them (and, if asked, each one parsed by OpenSSL as
// a list needs for its names); how many were listed.
int bareKeychainListing(bool parse);

// Signs every digest with the key of the identity with that DER, the way a
// bare program does: the certificate and its key found once, then one
// SGN_Digest per digest. The last signature; empty on failure.
QByteArray bareKeychainSignAll(const QByteArray &der, const QList<QByteArray> &digests);

} // namespace Bench
