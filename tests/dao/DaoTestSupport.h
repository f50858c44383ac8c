#pragma once

#include "dao/CertificateDAO.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small helpers for the table tests: emptied tables, direct looks at stored
// rows and plain certificate records.
namespace DaoTestSupport {

inline void emptyTable(const QString &table)
{
    QSqlQuery query;
    query.exec(QStringLiteral("DELETE FROM ") + table);
}

// The single column value of the first row a statement gives, bound values in order.
inline QVariant scalar(const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query;
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

inline CertificateDAO record(const QString &serial, const QDateTime &validity,
                             const QString &type = QStringLiteral("A1"))
{
    CertificateDAO cert;
    cert.serial = serial;
    cert.certificate = QStringLiteral("-----BEGIN CERTIFICATE-----\n") + serial
                       + QStringLiteral("\n-----END CERTIFICATE-----\n");
    cert.common_name = QStringLiteral("Fulano de Tal");
    cert.identifier = QStringLiteral("52998224725");
    cert.subject = QStringLiteral("CN=FULANO DE TAL:52998224725");
    cert.issuer = QStringLiteral("AC TESTE");
    cert.validity = validity;
    cert.type = type;
    return cert;
}

} // namespace DaoTestSupport
