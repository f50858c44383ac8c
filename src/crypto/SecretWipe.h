#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>

// Overwrites a secret's characters in place, then empties it. Qt values share
// their buffer between copies, so a buffer that another copy still holds is
// only let go of, never overwritten: the last holder wipes it. Keep a secret
// in memory of its own (ownedCopy) so that its wipe reaches the characters.
namespace SecretWipe {

inline void wipe(QByteArray &secret)
{
    if (!secret.data_ptr().isShared() && !secret.isEmpty())
        OPENSSL_cleanse(secret.data_ptr().data(), size_t(secret.size()));
    secret.clear();
}

inline void wipe(QString &secret)
{
    if (!secret.data_ptr().isShared() && !secret.isEmpty())
        OPENSSL_cleanse(secret.data_ptr().data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

// A copy in a buffer of its own, which a later wipe may overwrite.
inline QString ownedCopy(const QString &secret)
{
    return secret.isEmpty() ? QString() : QString(secret.constData(), secret.size());
}

} // namespace SecretWipe
