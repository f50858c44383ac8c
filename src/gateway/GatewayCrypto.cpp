/*
 * Produces the exchange's texts from SHA-256 digests and system randomness, in URL-safe or
 * hexadecimal form.
 */
#include "gateway/GatewayCrypto.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QString GatewayCrypto::s256(const QByteArray &text)
{
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(base64Url));
}

QString GatewayCrypto::randomString()
{
    // Left uninitialized because the generator fills all of it, as eight 32-bit words; the encoded
    // text has 43 characters.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toBase64(base64Url));
}

QString GatewayCrypto::certificateAlias(const QString &pem)
{
    // Hashes the text, not the decoded certificate, so different line breaks give a different
    // alias.
    return QString::fromLatin1(
        QCryptographicHash::hash(pem.toUtf8(), QCryptographicHash::Sha256).toHex());
}
