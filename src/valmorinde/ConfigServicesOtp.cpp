/*
 * Derives what the interface shows of the OTP from the m_totp members: whether it is active, the
 * current code, the expiry and the matching certificate. An OTP lasts its lifetime in seconds from
 * the creation time. getExitsActiveOTP is the one method that also clears an expired OTP; until it
 * is called, the others can still return values of an expired one.
 */
#include "Config.h"

#include "base/Clock.h"
#include "base/ControlCharacters.h"
#include "crypto/valmorinde/Totp.h"
#include "dao/CertificateTransaction.h"

#include <QDateTime>

namespace {

// Has to match the format in which setTOTPInfos writes the creation time.
const QString kCreatedFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Creation time plus lifetime; invalid when either is unusable.
QDateTime otpExpiry(const QString &created, const QString &lifetime)
{
    const QDateTime start = QDateTime::fromString(created, kCreatedFormat);
    bool ok = false;
    const qint64 seconds = lifetime.toLongLong(&ok);
    if (!start.isValid() || !ok)
        return {};
    // Created at 10:00:00 with lifetime "3600", the OTP expires at 11:00:00.
    return start.addSecs(seconds);
}

} // namespace

bool Config::getExitsActiveOTP()
{
    const QDateTime expiry = otpExpiry(m_totpTimeCreated, m_totpLifetime);
    const bool active = expiry.isValid() && Clock::currentDateTime() < expiry;
    // Clears just when seed, lifetime or certificate still holds something, so repeated calls
    // without an OTP do not write to storage each time.
    if (!active
        && (!m_totpSeed.isEmpty() || !m_totpLifetime.isEmpty() || !m_totpCertificate.isEmpty())) {
        setTOTPInfos({}, {}, {}, {}, {});
        // setTOTPInfos stamps the current time even on empty data; this second call blanks it in
        // memory, so otpValidity returns an empty text.
        loadTOTPInfos({}, {}, {}, {}, {}, {});
    }
    return active;
}

QString Config::otpValue()
{
    if (m_totpSeed.isEmpty())
        return {};
    const QString code = Totp().generateTOTP(m_totpSeed.toUtf8().toStdString());
    if (code.isEmpty())
        return {};
    const QString kind =
        m_totpType == QLatin1String("HSM") ? QStringLiteral("1") : QStringLiteral("0");
    // The leading digit is 1 for type HSM and 0 otherwise. An HSM code 123456 becomes "1 123 456".
    return kind + QLatin1Char(' ') + code.left(3) + QLatin1Char(' ') + code.mid(3, 5);
}

QString Config::otpValidity() const
{
    if (m_totpTimeCreated.isEmpty())
        return {};
    const QDateTime expiry = otpExpiry(m_totpTimeCreated, m_totpLifetime);
    if (!expiry.isValid())
        return {};
    return expiry.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QVariantMap Config::getTotpCertificateAssembled() const
{
    // No match is reported as a map with one empty key, so callers cannot test for an empty map.
    const QVariantMap none{{QString(), QVariant()}};
    if (m_totpCertificate.isEmpty())
        return none;
    const QList<CertificateDAO> certificates = CertificateTransaction::getCertList();
    for (const CertificateDAO &cert : certificates) {
        // The OTP refers to its certificate by the URL-safe Base64 of the certificate text,
        // padding included, and the comparison is exact.
        const QString encoded =
            QString::fromLatin1(cert.certificate.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
        if (encoded != m_totpCertificate)
            continue;
        return {{QStringLiteral("name"), shownName(cert.common_name)},
                {QStringLiteral("type"), cert.type},
                {QStringLiteral("validity"), cert.validity},
                {QStringLiteral("identifier"), cert.identifier},
                {QStringLiteral("psc"), cert.psc}};
    }
    return none;
}

int Config::currentSecond() const
{
    return Clock::currentDateTime().time().second();
}
