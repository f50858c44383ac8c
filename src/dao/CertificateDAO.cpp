/*
 * Fills the certificate value from an opened certificate with its key, from a bare X.509 or from a
 * cloud provider's record. The first two go through readX509, which asks X509Manager for each
 * text; the cloud path cuts the names out of distinguished-name strings and parses the date
 * itself. On each path the holder's name passes through nameFormat. A null X.509 leaves the fields
 * readX509 would set as they were.
 */
#include "dao/CertificateDAO.h"

#include <QDebug>
#include <QStringList>

#include "crypto/Certificate.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dao/PscCertificate.h"

namespace {

// "MARIA SILVA:123" gives "MARIA SILVA"; a text without a colon comes back whole.
QString beforeColon(const QString &text)
{
    return text.section(QLatin1Char(':'), 0, 0);
}

// The text after the first "CN=" up to the next "CN=", cut at its first ":".
QString commonNameOf(const QString &distinguishedName)
{
    // "O=X, CN=ANA:1, OU=Y" splits into two pieces and gives "ANA". Without "CN=" there is a
    // single piece, hence the size check.
    const QStringList pieces = distinguishedName.split(QStringLiteral("CN="));
    return pieces.size() > 1 ? beforeColon(pieces.at(1)) : QString();
}

// Exactly "yyyy-MM-ddTHH:mm:ssZ", read as UTC; anything else is invalid.
QDateTime utcFromStoredText(const QString &text)
{
    // The size is tested first because at(10) and at(19) need those positions to exist.
    if (text.size() != 20 || text.at(10) != QLatin1Char('T') || text.at(19) != QLatin1Char('Z'))
        return QDateTime();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

CertificateDAO::CertificateDAO() = default;

CertificateDAO::CertificateDAO(::certificate *cert, QString password)
{
    if (!cert)
        return;
    readX509(cert->cert.get());
    pkey = X509Manager::getInstace()->pkey(cert->pkey.get(), password);
    // Only the address is taken, so the key held by cert must outlive this value and its copies.
    privateKey = cert->pkey.get();
    type = QStringLiteral("A1");
}

CertificateDAO::CertificateDAO(pscCertificate cloudCertificate, QString legalIdentifier,
                               QString provider)
{
    certificate = cloudCertificate.certificate;
    common_name = commonNameOf(cloudCertificate.subject_dn);
    nameFormat(common_name);
    identifier = legalIdentifier;
    serial = cloudCertificate.serial_number;
    // A malformed date does not stop construction; it leaves validity invalid.
    validity = utcFromStoredText(cloudCertificate.not_after);
    subject = cloudCertificate.subject_dn;
    issuer = commonNameOf(cloudCertificate.issuer_dn);
    psc = provider;
    type = QStringLiteral("HSM");
}

#if !defined(SIGNER_OZM_BUILD)
CertificateDAO::CertificateDAO(x509_st *x509)
{
    readX509(x509);
    type = QStringLiteral("A1");
}
#endif

void CertificateDAO::readX509(x509_st *x509)
{
    if (!x509)
        return;
    X509Manager *manager = X509Manager::getInstace();
    certificate = manager->pem(x509);
    QString name = beforeColon(manager->subject(x509).value(QStringLiteral("CN")));
    nameFormat(name);
    common_name = name;
    identifier = manager->legalIdentifier(x509);
    serial = manager->serial(x509);
    validity = manager->notAfter(x509);
    subject = manager->subject_one_line(x509);
    issuer = manager->issuer(x509).value(QStringLiteral("CN"));
}

// Rewrites the name in place: "MARIA DA SILVA" becomes "Maria da Silva".
void CertificateDAO::nameFormat(QString &name)
{
    static const QStringList keptLower = {QStringLiteral("da"), QStringLiteral("de"),
                                          QStringLiteral("do")};
    QString result;
    const QStringList words = name.toLower().split(QLatin1Char(' '));
    for (QString word : words) {
        // Consecutive spaces split into empty words, which have no first character to raise; they
        // are kept, so the spacing survives.
        if (!word.isEmpty() && !keptLower.contains(word))
            word[0] = word[0].toUpper();
        result += word + QLatin1Char(' ');
    }
    // Drops the space added after the last word. An empty name is one empty word, so it becomes a
    // single space here and ends up empty again.
    result.chop(1);
    name = result;
}

QString CertificateDAO::getValiditAsString() const
{
    qDebug() << "validity" << validity;
    // The Z in the format is plain text, not a conversion, so the time must be turned into UTC
    // first: 12:00 at UTC-3 is written as 15:00:00Z.
    return validity.toUTC().toString(CertificateTransaction::DATE_STRING);
}

QString CertificateDAO::getValidityForVisualization() const
{
    return validity.toLocalTime().toString(CertificateTransaction::DATE_STRING_FOR_VISUALIZATION);
}

CertificateDAO getCertDAO()
{
    return CertificateDAO();
}
