#pragma once

#include "CertFactory.h"
#include "FakeUtils.h"

#include "Config.h"
#include "dao/CertificateTransaction.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QString>

// Helpers of the one-time-password tests: certificates in the table and a
// TOTP computed here, apart from the program's own.
namespace OtpTestSupport {

// RFC 4648 Base32 (upper case, no padding) to bytes.
inline QByteArray base32Decode(const QString &text)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        buffer = (buffer << 5) | quint32(alphabet.indexOf(c));
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// The six-digit RFC 6238 code (HMAC-SHA1, 30-second step) at a moment.
inline QString totpAt(const QString &seed, qint64 unixSeconds)
{
    QByteArray counter(8, '\0');
    quint64 step = quint64(unixSeconds / 30);
    for (int i = 7; i >= 0; --i, step >>= 8)
        counter[i] = char(step & 0xff);
    const QByteArray mac =
        QMessageAuthenticationCode::hash(counter, base32Decode(seed), QCryptographicHash::Sha1);
    const int offset = mac.at(19) & 0x0f;
    const quint32 number =
        (quint32(uchar(mac.at(offset)) & 0x7f) << 24) | (quint32(uchar(mac.at(offset + 1))) << 16)
        | (quint32(uchar(mac.at(offset + 2))) << 8) | quint32(uchar(mac.at(offset + 3)));
    return QString::number(number % 1000000).rightJustified(6, QLatin1Char('0'));
}

// The page's form of a code: the kind digit, then the code in two halves.
inline QString pageForm(const QString &kind, const QString &code)
{
    return kind + QLatin1Char(' ') + code.left(3) + QLatin1Char(' ') + code.mid(3);
}

// Config::otpValue() against the code of this moment; a step that turns
// over during the call is accepted on either side.
inline bool pageShowsCode(const QString &seed, const QString &kind, QString *shown)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    *shown = Config::getInstance()->otpValue();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    return *shown == pageForm(kind, totpAt(seed, before))
           || *shown == pageForm(kind, totpAt(seed, after));
}

// A certificate of the table: A1 with a key, or a cloud one of a provider.
inline CertificateDAO storeCertificate(const QString &type, const QString &psc,
                                       const QByteArray &serialHex)
{
    CertSpec spec;
    spec.serial = QByteArray::fromHex(serialHex);
    spec.commonName = QStringLiteral("FULANO DO OTP:52998224725");
    const TestIdentity identity(spec);
    CertificateDAO cert(identity.cert());
    cert.type = type;
    cert.psc = psc;
    if (!CertificateTransaction::insertCertificate(cert))
        return CertificateDAO();
    return CertificateTransaction::getCertBySerial(cert.serial);
}

} // namespace OtpTestSupport
