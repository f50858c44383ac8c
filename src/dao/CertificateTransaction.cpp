/*
 * Stores, finds and deletes certificates in the SQL table, and outside SIGNER_OZM_BUILD also keeps
 * one connected certificate, with its password and token, in static memory. Rows become values
 * through makeCertificate, which the list functions share. In that fuller build, lookups by serial
 * also consult the keychain and the smart cards. A failed insert is shown to the user, while a
 * failed read gives the same answer as finding no row.
 */
#include "dao/CertificateTransaction.h"

#include "base/Clock.h"
#include "base/UserWarning.h"
#include "dao/Sql.h"

#if !defined(SIGNER_OZM_BUILD)
#include "dao/valmorinde/ConnectionExpiryTimer.h"
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#endif

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString unexpectedPrefix = QStringLiteral("Erro inesperado: ");

QString unexpected(const QSqlError &error)
{
    return unexpectedPrefix + error.text();
}

} // namespace

#if !defined(SIGNER_OZM_BUILD)
// These three are set separately but belong together; cleanConnectionCertificate resets them as
// one.
CertificateDAO CertificateTransaction::connectionCertificate;
QString CertificateTransaction::connectionCertificatePassword = QStringLiteral("");
tokenResponse CertificateTransaction::tokenResponseConnectionCertificate;
#endif

// The thirteen values are bound by position, so their order must follow the column list.
// warnexpiring starts at 1, which makes the new row eligible for getCertListSoonToExpire until
// dontShowExpiringWaring clears it.
bool CertificateTransaction::insertCertificate(const CertificateDAO &cert)
{
    QSqlQuery query;
    if (Sql::run(query,
                 QStringLiteral(
                     "INSERT INTO certificate (serial, certificate, identifier, common_name, "
                     "validity, subject, type, issuer, warnexpiring, token_serial, "
                     "token_driver, psc, pkey) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {Sql::text(cert.serial), Sql::text(cert.certificate), Sql::text(cert.identifier),
                  Sql::text(cert.common_name), Sql::text(cert.getValiditAsString()),
                  Sql::text(cert.subject), Sql::text(cert.type), Sql::text(cert.issuer), 1,
                  Sql::text(cert.token_serial), Sql::text(cert.token_driver), Sql::text(cert.psc),
                  Sql::text(cert.pkey)}))
        return true;

    const QSqlError error = query.lastError();
    qDebug().noquote() << error.text() << error.nativeErrorCode();
    // A duplicate gets its own message because it is an ordinary outcome of importing twice; other
    // errors show the database's text after the prefix.
    const QString message =
        Sql::isDuplicate(error) ? QStringLiteral("Certificado já importado") : unexpected(error);
    UserWarning::show(message, QStringLiteral("Importação"));
    return false;
}

bool CertificateTransaction::removeBySerial(const QString &serial)
{
    return Sql::runWrite(QStringLiteral("DELETE FROM certificate WHERE serial = ?"),
                         {Sql::text(serial)}, unexpectedPrefix);
}

// Setting 0 takes the row out of getCertListSoonToExpire, which asks for warnexpiring = 1. The
// certificate itself stays in the table and in the other lists.
bool CertificateTransaction::dontShowExpiringWaring(const QString &serial)
{
    return Sql::runWrite(QStringLiteral("UPDATE certificate SET warnexpiring = ? WHERE serial = ?"),
                         {0, Sql::text(serial)}, unexpectedPrefix);
}

CertificateDAO CertificateTransaction::getCertBySerial(const QString &serial)
{
    // An empty serial names no certificate.
    if (serial.isEmpty())
        return CertificateDAO();
#if defined(SIGNER_OZM_BUILD)
    return findInTable(serial);
#else
    // The first match wins: the connected certificate, then the keychain, the table and last the
    // smart cards. If a serial exists in several sources, this order decides which copy, with its
    // own key and type fields, the caller receives.
    if (hasConnectionCertificate() && connectionCertificate.serial == serial)
        return connectionCertificate;
    for (const CertificateDAO &cert : KeychainCertificateSource::certificates()) {
        if (cert.serial == serial)
            return cert;
    }
    const CertificateDAO stored = findInTable(serial);
    // findInTable reports a miss as a default certificate, so an empty serial here means to go on
    // to the cards.
    if (!stored.serial.isEmpty())
        return stored;
    return SmartCardCertificateSource::findBySerial(serial);
#endif
}

CertificateDAO CertificateTransaction::findInTable(const QString &serial)
{
#if defined(SIGNER_OZM_BUILD)
    const QString statement = QStringLiteral("SELECT * FROM certificate WHERE serial = ?");
#else
    // NOCASE ignores the case of ASCII letters, so "0a1f" finds a row stored as "0A1F". The
    // comparisons with the connected certificate and the keychain are exact.
    const QString statement =
        QStringLiteral("SELECT * FROM certificate WHERE serial = ? COLLATE NOCASE");
#endif
    QSqlQuery query;
    if (!Sql::run(query, statement, {Sql::text(serial)})) {
        qDebug().noquote() << query.lastError().text();
        return CertificateDAO();
    }
    // A query starts before its first row, so next() must succeed before makeCertificate can read
    // values.
    if (!query.next())
        return CertificateDAO();
    return makeCertificate(query, query.record());
}

QList<CertificateDAO> CertificateTransaction::getCertListSoonToExpire()
{
    // Looks at the table alone. Both bounds are inclusive: at noon on 1 March it returns rows
    // expiring up to noon on 11 March, and leaves out those already expired. insertCertificate
    // writes validity as fixed-width UTC text, which sorts in time order, so the bounds must use
    // the same form.
    QList<CertificateDAO> list;
    const QDateTime now = Clock::currentDateTimeUtc();
    QSqlQuery query;
    if (!Sql::run(query,
                  QStringLiteral("SELECT * FROM certificate WHERE validity >= ? AND validity <= ? "
                                 "AND warnexpiring = 1"),
                  {Sql::utc(now), Sql::utc(now.addDays(10))})) {
        qDebug().noquote() << query.lastError().text();
        return list;
    }
    while (query.next())
        list.append(makeCertificate(query, query.record()));
    return list;
}

// The query must stand on a row. Columns are found by name through the record, so the column order
// behind SELECT * does not matter.
CertificateDAO CertificateTransaction::makeCertificate(const QSqlQuery &query,
                                                       const QSqlRecord &record)
{
    const auto text = [&](const QString &column) {
        return query.value(record.indexOf(column)).toString();
    };
    CertificateDAO cert;
    cert.id = query.value(record.indexOf(ID)).toInt();
    cert.serial = text(SERIAL);
    cert.certificate = text(CERTIFICATE);
    cert.identifier = text(IDENTIFIER);
    cert.common_name = text(CN);
    QDateTime validity = QDateTime::fromString(text(VALIDITY), DATE_STRING);
    // The Z was matched as plain text, so the parsed time counts as local. This relabels it as UTC
    // without shifting the clock: "12:00:00Z" stays 12:00, now in UTC. Converting with toUTC()
    // instead would move it by the local offset.
    validity.setTimeSpec(Qt::UTC);
    cert.validity = validity;
    cert.subject = text(SUBJECT);
    cert.type = text(TYPE);
    cert.issuer = text(ISSUER);
    cert.pkey = text(PKEY);
    cert.token_serial = text(TOKEN_SERIAL);
    cert.token_driver = text(TOKEN_DRIVER);
    cert.psc = text(PSC);
    return cert;
}

#if !defined(SIGNER_OZM_BUILD)
// Asks the table first and returns early on a hit, which spares the keychain and card queries. If
// the statement fails, the search simply goes on with the other sources.
bool CertificateTransaction::existsCertificate(const QString &serial)
{
    QSqlQuery query;
    if (Sql::run(query, QStringLiteral("SELECT serial FROM certificate WHERE serial = ?"),
                 {Sql::text(serial)})
        && query.next())
        return true;
    QList<CertificateDAO> all;
    if (hasConnectionCertificate())
        all.append(connectionCertificate);
    all.append(KeychainCertificateSource::certificates());
    all.append(SmartCardCertificateSource::certificates());
    for (const CertificateDAO &cert : all) {
        if (cert.serial == serial)
            return true;
    }
    return false;
}

// Presence is judged by the certificate text, not by the serial. A certificate set without that
// text counts as none, and getConnectionCertificate then returns a default value.
bool CertificateTransaction::hasConnectionCertificate()
{
    return !connectionCertificate.certificate.isEmpty();
}

void CertificateTransaction::setConnectionCertificate(const CertificateDAO &cert)
{
    connectionCertificate = cert;
}

CertificateDAO CertificateTransaction::getConnectionCertificate()
{
    return hasConnectionCertificate() ? connectionCertificate : CertificateDAO();
}

void CertificateTransaction::setConnectionCertificatePassword(const QString &password)
{
    connectionCertificatePassword = password;
}

// Returned whether or not a certificate is connected; it is empty until set and again after
// cleanConnectionCertificate.
QString CertificateTransaction::getConnectionCertificatePassword()
{
    return connectionCertificatePassword;
}

void CertificateTransaction::setConnectionCertificateToken(const tokenResponse &token)
{
    tokenResponseConnectionCertificate = token;
}

tokenResponse CertificateTransaction::getConnectionCertificateToken()
{
    return tokenResponseConnectionCertificate;
}

// Ends the connection as a whole. Emptying the certificate alone would make
// hasConnectionCertificate answer false, but would leave the password and token in memory and the
// expiry timer not stopped.
void CertificateTransaction::cleanConnectionCertificate()
{
    connectionCertificate = CertificateDAO();
    connectionCertificatePassword = QStringLiteral("");
    tokenResponseConnectionCertificate = tokenResponse();
    ConnectionExpiryTimer::stop();
}
#endif
