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

// Empty: every certificate.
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

QList<CertificateDAO> filtered(const QList<CertificateDAO> &certs, const Accept &accept)
{
    if (!accept)
        return certs;
    QList<CertificateDAO> kept;
    for (const CertificateDAO &cert : certs) {
        if (accept(cert))
            kept.append(cert);
    }
    return kept;
}

// What each source answered, in the order the lists show them.
struct Sources
{
    QList<CertificateDAO> table; // with the connected certificate
    QList<CertificateDAO> keychain;
    QList<CertificateDAO> cards;

    bool operator==(const Sources &) const = default;
};

#if !defined(SIGNER_OZM_BUILD)
// The keychain's serials when its answer is not the one logged last; else
// their count only: the page asks every few seconds, and the keychain may
// hold thousands of identities.
void logKeychain(const QList<CertificateDAO> &keychain)
{
    static QList<CertificateDAO> logged;
    if (keychain.isSharedWith(logged)) {
        qDebug().noquote() << "SO certs: the same" << keychain.size();
        return;
    }
    logged = keychain;
    logListWhenChanged("SO certs:", serials(keychain));
}
#endif

// Table rows selected by the statement, then the connected certificate, the
// keychain identities and the cards' certificates, each list as its source
// answered it.
Sources read(const QString &condition, const QVariantList &values, const Accept &accept)
{
    Sources sources;
    QSqlQuery query;
    if (Sql::run(query, QStringLiteral("SELECT * FROM certificate") + condition, values)) {
        while (query.next())
            sources.table.append(CertificateTransaction::makeCertificate(query, query.record()));
    } else {
        qDebug().noquote() << query.lastError().text();
    }
#if !defined(SIGNER_OZM_BUILD)
    const CertificateDAO connected = CertificateTransaction::getConnectionCertificate();
    if (!connected.certificate.isEmpty() && (!accept || accept(connected)))
        sources.table.append(connected);
    logListWhenChanged("Database certs:", serials(sources.table));
    sources.keychain = KeychainCertificateSource::certificates();
    logKeychain(sources.keychain);
    sources.cards = SmartCardCertificateSource::certificates();
#else
    Q_UNUSED(accept)
    logListWhenChanged("Database certs:", serials(sources.table));
#endif
    return sources;
}

// The certificates of every source that pass the conditions.
QList<CertificateDAO> assemble(const QString &condition, const QVariantList &values,
                               const Accept &accept)
{
    const Sources sources = read(condition, values, accept);
    QList<CertificateDAO> list = sources.table;
    list.append(filtered(sources.keychain, accept));
    list.append(filtered(sources.cards, accept));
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

// The page asks for this list every few seconds: while every source answers
// as last time (an unchanged keychain shares its last answer, so comparing it
// costs nothing), the list made then is handed out again, shared, and the
// certificates page compares nothing more (bench/idle_certificates at 2000
// identities: 0.23 % of a core on the page, 0.33 % before; the default page
// 0.18 %; load average 6 to 9).
QList<CertificateDAO> CertificateTransaction::getCertList()
{
    static Sources last;
    static QList<CertificateDAO> lastList;
    const Sources sources = read(QString(), {}, {});
    if (sources != last) {
        QList<CertificateDAO> list;
        list.reserve(sources.table.size() + sources.keychain.size() + sources.cards.size());
        list << sources.table << sources.keychain << sources.cards;
        last = sources;
        lastList = list;
    }
    qDebug().noquote() << "certlist Lenth: " + QString::number(lastList.size());
    return lastList;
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
