#include "dao/CertificateTransaction.h"

#include "base/Clock.h"
#include "base/ListLog.h"
#include "dao/Sql.h"

#if !defined(SIGNER_OZM_BUILD)
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#endif

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace {

using Accept = std::function<bool(const CertificateDAO &)>;

bool isValid(const CertificateDAO &cert)
{
    return Clock::currentDateTimeUtc() < cert.validity;
}

QString serials(const QList<CertificateDAO> &certs)
{
    QString text;
    for (const CertificateDAO &cert : certs)
        text += QLatin1Char(' ') + cert.serial;
    return text;
}

[[maybe_unused]] QList<CertificateDAO> filtered(const QList<CertificateDAO> &certs,
                                                const Accept &accept)
{
    QList<CertificateDAO> kept;
    for (const CertificateDAO &cert : certs) {
        if (accept(cert))
            kept.append(cert);
    }
    return kept;
}

// Table rows selected by the statement, then the connected certificate and the
// keychain identities that pass the same conditions, then the cards'.
QList<CertificateDAO> assemble(const QString &condition, const QVariantList &values,
                               const Accept &accept)
{
    QList<CertificateDAO> list;
    QSqlQuery query;
    if (Sql::run(query, QStringLiteral("SELECT * FROM certificate") + condition, values)) {
        while (query.next())
            list.append(CertificateTransaction::makeCertificate(query, query.record()));
    } else {
        qDebug().noquote() << query.lastError().text();
    }
#if !defined(SIGNER_OZM_BUILD)
    const CertificateDAO connected = CertificateTransaction::getConnectionCertificate();
    if (!connected.certificate.isEmpty() && accept(connected))
        list.append(connected);
    logListWhenChanged("Database certs:", serials(list));
    const QList<CertificateDAO> keychain =
        filtered(KeychainCertificateSource::certificates(), accept);
    list.append(keychain);
    logListWhenChanged("SO certs:", serials(keychain));
    list.append(filtered(SmartCardCertificateSource::certificates(), accept));
#else
    Q_UNUSED(accept)
    logListWhenChanged("Database certs:", serials(list));
#endif
    qDebug().noquote() << "certlist Lenth: " + QString::number(list.size());
    return list;
}

QList<CertificateDAO> withoutStatus(const QList<CertificateDAO> &certs)
{
#if !defined(SIGNER_OZM_BUILD)
    return filtered(certs,
                    [](const CertificateDAO &cert) { return cert.statusDescription.isEmpty(); });
#else
    return certs;
#endif
}

} // namespace

QList<CertificateDAO> CertificateTransaction::getCertList()
{
    return assemble(QString(), {}, [](const CertificateDAO &) { return true; });
}

QList<CertificateDAO> CertificateTransaction::getValidCertList()
{
    return withoutStatus(assemble(QStringLiteral(" WHERE validity > ?"), {Sql::nowUtc()}, isValid));
}

QList<CertificateDAO>
CertificateTransaction::getValidCertListByIdentifier(const QString &identifier)
{
    return assemble(QStringLiteral(" WHERE identifier = ? AND validity > ?"),
                    {Sql::text(identifier), Sql::nowUtc()}, [&](const CertificateDAO &cert) {
                        return cert.identifier == identifier && isValid(cert);
                    });
}

QList<CertificateDAO> CertificateTransaction::getCertListByIdentifier(const QString &identifier)
{
    return assemble(QStringLiteral(" WHERE identifier = ?"), {Sql::text(identifier)},
                    [&](const CertificateDAO &cert) { return cert.identifier == identifier; });
}
