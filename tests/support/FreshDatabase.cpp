/*
 * Gives one test its own settings and database. The constructor drops any earlier Config and
 * installs the fake utilities, then opens the database and creates Config over it as far as the
 * start mode asks. The row readers are static and name no connection in QSqlQuery, so they use
 * Qt's default one and need it to be open.
 */
#include "FreshDatabase.h"

#include "Config.h"
#include "ConfigTestAccess.h"

#include <QSqlQuery>

FreshDatabase::FreshDatabase(Start start) : m_connector(SQLiteConnector::getInstance())
{
    ConfigTestAccess::destroy();
    m_utils.install();
    if (start != Start::Nothing)
        open();
    if (start == Start::WithConfig)
        startConfig();
}

FreshDatabase::~FreshDatabase()
{
    // Config goes before the connection it was created over is closed.
    ConfigTestAccess::destroy();
    m_connector.close();
}

bool FreshDatabase::open()
{
    m_firstRun = m_connector.open();
    return m_firstRun;
}

Config *FreshDatabase::startConfig()
{
    ConfigTestAccess::destroy();
    return Config::getInstance();
}

Config *FreshDatabase::config() const
{
    return Config::instanceIfCreated();
}

QList<QPair<QString, QString>> FreshDatabase::configurationRows()
{
    QList<QPair<QString, QString>> rows;
    QSqlQuery query(
        "SELECT configuration_name, configuration_value FROM configuration ORDER BY rowid");
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString()});
    return rows;
}

QStringList FreshDatabase::valuesOf(const QString &key)
{
    QStringList values;
    QSqlQuery query;
    query.prepare("SELECT configuration_value FROM configuration WHERE configuration_name = ? "
                  "ORDER BY rowid");
    query.addBindValue(key);
    query.exec();
    while (query.next())
        values << query.value(0).toString();
    return values;
}

bool FreshDatabase::tableHolds(const QString &text)
{
    for (const auto &row : configurationRows()) {
        // Looks for a case-sensitive piece of the value, so an empty text matches any row.
        if (row.second.contains(text))
            return true;
    }
    return false;
}
