/*
 * Describes a new database as data: the table names, the SQL that creates each table and the first
 * rows of the configuration table. Nothing here opens or changes a database; the caller has to run
 * the statements, creating the configuration table before inserting its rows. The build flag
 * decides which tables are listed and which rows are seeded.
 */
#include "DatabaseSchema.h"

#include "ConfigKeys.h"
#include "signer_build_settings.h"

#include <QStandardPaths>

namespace DatabaseSchema {

QStringList tableNames()
{
#if defined(SIGNER_OZM_BUILD)
    return {"certificate", "configuration", "signature", "token"};
#else
    return {"certificate", "configuration", "signature", "token", "connection"};
#endif
}

// Matches the exact lower-case name and returns an empty text for an unknown one, so each name in
// tableNames() needs a branch here. The statements have no IF NOT EXISTS, so running one against a
// table that is already there fails.
QString createStatement(const QString &table)
{
    if (table == "certificate")
        return QStringLiteral("CREATE TABLE 'certificate' ( id INTEGER NOT NULL PRIMARY KEY "
                              "AUTOINCREMENT UNIQUE,serial "
                              "TEXT NOT NULL UNIQUE,certificate TEXT NOT NULL,identifier TEXT NOT "
                              "NULL,common_name TEXT "
                              "NOT NULL,validity DATE NOT NULL,subject TEXT NOT NULL,type TEXT NOT "
                              "NULL,issuer TEXT NOT "
                              "NULL,token_serial TEXT NOT NULL,token_driver TEXT NOT NULL,psc TEXT "
                              "NOT NULL,warnexpiring "
                              "BOOL,pkey TEXT)");
    // No constraint keeps configuration_name unique. Config::replaceRow keeps one row per key by
    // deleting before it inserts, and the value may be NULL.
    if (table == "configuration")
        return QStringLiteral(
            "create table configuration (configuration_name varchar(256), configuration_value "
            "varchar(256))");
    if (table == "signature")
        return QStringLiteral("CREATE TABLE signature ( id INTEGER NOT NULL PRIMARY KEY "
                              "AUTOINCREMENT UNIQUE,file_type "
                              "TEXT NOT NULL, sign_date DATE NOT NULL, company TEXT NOT NULL, "
                              "details TEXT NOT NULL)");
    if (table == "token")
        return QStringLiteral("CREATE TABLE token ( created DATE NOT NULL, validity DATE NOT NULL, "
                              "serial TEXT NOT NULL, "
                              "access_token TEXT, PRIMARY KEY(serial) )");
    // Answered in both builds, though tableNames() lists this table only without SIGNER_OZM_BUILD.
    if (table == "connection")
        return QStringLiteral("CREATE TABLE connection ( created DATE NOT NULL, validity DATE NOT "
                              "NULL, code TEXT NOT "
                              "NULL, access_token TEXT, PRIMARY KEY(code) )");
    return {};
}

// Walks the key table in order and turns each seed into a name and value pair. With
// SIGNER_OZM_BUILD this gives 4 rows, otherwise 9.
QList<QPair<QString, QString>> defaultRows()
{
#if defined(SIGNER_OZM_BUILD)
    constexpr bool signerOzm = true;
    const QString serverHost = QStringLiteral(SIGNER_DEVELOPMENT_HOST);
#else
    constexpr bool signerOzm = false;
    const QString serverHost = QStringLiteral(SIGNER_PRODUCTION_HOST);
#endif
    QList<QPair<QString, QString>> rows;
    for (const ConfigKeys::Key &key : ConfigKeys::allKeys()) {
        const ConfigKeys::Seed &seed = key.seed;
        // A key left out here has no row until something writes it. For example, manual_proxy
        // starts as "false" in one build and is absent in the signer-ozm one.
        if (seed.kind == ConfigKeys::Seed::None || (signerOzm && !seed.inSignerOzm))
            continue;
        // None was skipped above, so the last branch sees only Text seeds. The documents folder is
        // looked up when this runs, so the row holds the path for the current user.
        if (seed.kind == ConfigKeys::Seed::ServerHost)
            rows.append({key.name, serverHost});
        else if (seed.kind == ConfigKeys::Seed::DocumentsFolder)
            rows.append(
                {key.name, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)});
        else
            rows.append({key.name, QString::fromUtf8(seed.value)});
    }
    return rows;
}

} // namespace DatabaseSchema
