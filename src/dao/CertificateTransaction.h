/*
 * Declares a purely static interface, so callers share one database table and, outside
 * SIGNER_OZM_BUILD, one connected certificate without creating an object. The column names and
 * date formats are kept here because both the row reader and CertificateDAO's text conversions
 * depend on them. Lookups return values rather than pointers, and a miss is a default certificate
 * with an empty serial.
 */
#pragma once

#include "dao/CertificateDAO.h"

#include <QList>
#include <QString>

class QSqlQuery;
class QSqlRecord;
#if !defined(SIGNER_OZM_BUILD)
#include "dao/TokenResponse.h"
#endif

// Single-certificate operations on the certificate table, and the connected
// certificate that lives in memory only. GUI thread only.
class CertificateTransaction
{
public:
    // makeCertificate finds columns by these names, while the SQL statements spell them out
    // literally, so renaming a column means changing both.
    static inline const QString ID = QStringLiteral("id");
    static inline const QString SERIAL = QStringLiteral("serial");
    static inline const QString CERTIFICATE = QStringLiteral("certificate");
    static inline const QString IDENTIFIER = QStringLiteral("identifier");
    static inline const QString CN = QStringLiteral("common_name");
    static inline const QString VALIDITY = QStringLiteral("validity");
    static inline const QString SUBJECT = QStringLiteral("subject");
    static inline const QString PKEY = QStringLiteral("pkey");
    static inline const QString TYPE = QStringLiteral("type");
    static inline const QString WARNEXPIRING = QStringLiteral("warnexpiring");
    static inline const QString ISSUER = QStringLiteral("issuer");
    static inline const QString TOKEN_SERIAL = QStringLiteral("token_serial");
    static inline const QString TOKEN_DRIVER = QStringLiteral("token_driver");
    static inline const QString PSC = QStringLiteral("psc");

    // Used for writing validity and for reading it back; with another format, rows already stored
    // would no longer parse.
    static inline const QString DATE_STRING = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");
    static inline const QString DATE_STRING_FOR_VISUALIZATION =
        QStringLiteral("dd/MM/yyyy hh:mm:ss");

    // False means nothing was inserted and the user has already been shown a warning.
    static bool insertCertificate(const CertificateDAO &cert);
    static bool removeBySerial(const QString &serial);
    static bool dontShowExpiringWaring(const QString &serial);
    static CertificateDAO getCertBySerial(const QString &serial);
    static QList<CertificateDAO> getCertListSoonToExpire();
    static CertificateDAO makeCertificate(const QSqlQuery &query, const QSqlRecord &record);

    // Fresh lists assembled from the table, the connected certificate, the
    // keychain and the inserted cards.
    static QList<CertificateDAO> getCertList();
    // Leaves out expired certificates and, outside SIGNER_OZM_BUILD, those with a
    // statusDescription.
    static QList<CertificateDAO> getValidCertList();
    // Checks expiry and identifier but, unlike getValidCertList, keeps certificates that carry a
    // statusDescription.
    static QList<CertificateDAO> getValidCertListByIdentifier(const QString &identifier);
    // Expired certificates are included.
    static QList<CertificateDAO> getCertListByIdentifier(const QString &identifier);

#if !defined(SIGNER_OZM_BUILD)
    static bool existsCertificate(const QString &serial);

    static void setConnectionCertificate(const CertificateDAO &cert);
    static CertificateDAO getConnectionCertificate();
    static void setConnectionCertificatePassword(const QString &password);
    static QString getConnectionCertificatePassword();
    static void setConnectionCertificateToken(const tokenResponse &token);
    static tokenResponse getConnectionCertificateToken();
    // Use this to disconnect, rather than setting an empty certificate, since it also clears the
    // password and token and stops the timer.
    static void cleanConnectionCertificate();

    static CertificateDAO connectionCertificate;
    static QString connectionCertificatePassword;
    static tokenResponse tokenResponseConnectionCertificate;
#endif

private:
    // Searches the table alone; getCertBySerial adds the other sources around it.
    static CertificateDAO findInTable(const QString &serial);
#if !defined(SIGNER_OZM_BUILD)
    static bool hasConnectionCertificate();
#endif
};
