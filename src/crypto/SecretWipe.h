#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>

// Overwrites a secret's characters in place, then empties it. The buffer is
// shared with every copy of the value, so those lose the secret too.
namespace SecretWipe {

inline void wipe(QByteArray &secret)
{
    if (secret.data_ptr().d_ptr() && !secret.isEmpty())
        OPENSSL_cleanse(const_cast<char *>(secret.constData()), size_t(secret.size()));
    secret.clear();
}

inline void wipe(QString &secret)
{
    if (secret.data_ptr().d_ptr() && !secret.isEmpty())
        OPENSSL_cleanse(const_cast<QChar *>(secret.constData()), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

} // namespace SecretWipe
