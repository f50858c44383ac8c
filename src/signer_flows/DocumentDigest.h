#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// SHA-256 of a document read in fixed pieces, so memory stays flat whatever
// the document's size.
class DocumentDigest
{
public:
    static constexpr qint64 pieceSize = 1 << 20;

    // The raw digest of everything left in the device; empty on a read error.
    static QByteArray sha256(QIODevice &device);
    // Base64 text of the digest; empty on a read error.
    static QString sha256Base64(QIODevice &device);
};
