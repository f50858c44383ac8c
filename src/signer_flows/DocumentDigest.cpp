/*
 * Feeds a device through OpenSSL's digest calls in one reused 1 MiB buffer. A failure at any step
 * yields an empty array, which a finished digest never is, so sha256Base64 can tell the two apart
 * by isEmpty().
 */
#include "signer_flows/DocumentDigest.h"

#include "crypto/OpenSslPtr.h"

#include <QIODevice>
#include <QString>

QByteArray DocumentDigest::sha256(QIODevice &device)
{
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return QByteArray();
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = device.read(piece.data(), pieceSize);
        if (read < 0)
            return QByteArray();
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), piece.constData(), size_t(read)) != 1)
            return QByteArray();
    }
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(digest.data()), &length)
        != 1)
        return QByteArray();
    // The buffer has room for OpenSSL's longest digest; SHA-256 fills 32 bytes and the rest is cut
    // off.
    digest.truncate(length);
    return digest;
}

QString DocumentDigest::sha256Base64(QIODevice &device)
{
    const QByteArray digest = sha256(device);
    return digest.isEmpty() ? QString() : QString::fromLatin1(digest.toBase64());
}
