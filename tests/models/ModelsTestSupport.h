/*
 * Lets a test decide what the certificate sources return and look at the tables without going
 * through the model. The SQL helpers use Qt's default database connection, so it has to be open
 * before they are called.
 */
#pragma once

#include "dao/CertificateDAO.h"
#if !defined(SIGNER_OZM_BUILD)
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#endif

#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Certificate records, the keychain and card sources, and direct looks at the
// tables for the model tests.
namespace ModelsTestSupport {

#if !defined(SIGNER_OZM_BUILD)
// One object stands in for both sources; a changed list shows up at the next read.
class ListedSources : public KeychainCertificateSource, public SmartCardCertificateSource
{
public:
    QList<CertificateDAO> keychain;
    QList<CertificateDAO> cards;

    QList<CertificateDAO> findSOCertificates() override { return keychain; }
    QList<CertificateDAO> getCertListSC() override { return cards; }
};
#endif

inline void emptyTable(const QString &table)
{
    QSqlQuery query;
    query.exec(QStringLiteral("DELETE FROM ") + table);
}

// The condition is pasted straight after the table name, so it needs its leading space, as in "
// WHERE serial = ?"; values fill the placeholders in order. A failed query gives -1, which no real
// count can equal.
inline int rowsOf(const QString &table, const QString &condition = QString(),
                  const QVariantList &values = {})
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table + condition);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

inline CertificateDAO record(const QString &serial, const QDateTime &validity,
                             const QString &type = QStringLiteral("A1"),
                             const QString &name = QStringLiteral("Fulano de Tal"))
{
    CertificateDAO cert;
    cert.serial = serial;
    // The serial takes the place of the encoded body, so this text can't be parsed as a real
    // certificate.
    cert.certificate = QStringLiteral("-----BEGIN CERTIFICATE-----\n") + serial
                       + QStringLiteral("\n-----END CERTIFICATE-----\n");
    cert.common_name = name;
    cert.identifier = QStringLiteral("52998224725");
    cert.subject = QStringLiteral("CN=") + name;
    cert.issuer = QStringLiteral("AC TESTE");
    cert.validity = validity.toUTC();
    cert.type = type;
    return cert;
}

inline QDateTime inDays(int days)
{
    return QDateTime::currentDateTimeUtc().addDays(days);
}

} // namespace ModelsTestSupport
