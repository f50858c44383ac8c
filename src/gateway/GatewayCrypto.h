#pragma once

#include <QByteArray>
#include <QString>

// Hashes and random texts of the gateway exchange.
namespace GatewayCrypto {
// Base64url without padding of the SHA-256 digest of the bytes (PKCE S256).
QString s256(const QByteArray &text);
// 32 bytes from the system's secure generator, base64url without padding.
QString randomString();
// Lower-case hexadecimal SHA-256 of a certificate's PEM text.
QString certificateAlias(const QString &pem);
} // namespace GatewayCrypto
