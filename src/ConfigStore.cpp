#include "Config.h"

#include "platform/Keychain.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

QVariant Config::getConfigValue(const QString& key)
{
    if (isKeptInKeychain(key))
        return readKeychainValue(key);
    return readTableValue(key);
}

bool Config::deleteConfig(const QString& key)
{
    if (isKeptInKeychain(key))
        Keychain::system().remove(key);
    QSqlQuery query;
    query.prepare("DELETE FROM configuration WHERE configuration_name = ?");
    query.addBindValue(key);
    return query.exec();
}

bool Config::setConfigValue(const QString& key, const QString& value)
{
#if !defined(SIGNER_EARLIER_BUILD)
    if (isSecret(key))
        qDebug().noquote() << "Set config value: " + key;
    else
        qDebug().noquote() << "Set config value: " + key + " - " + value;
#endif
    if (isKeptInKeychain(key))
        return storeInKeychain(key, value);
    return replaceRow(key, value);
}

QVariant Config::readTableValue(const QString& key)
{
    QSqlQuery query;
    query.prepare("SELECT configuration_value FROM configuration WHERE configuration_name = ?");
    query.addBindValue(key);
    if (query.exec() && query.next())
        return query.value(0);
    return {};
}

// True when the key has exactly one row and it holds the value already (a
// null text is stored as NULL).
bool Config::rowHolds(const QString& key, const QString& value)
{
    QSqlQuery query;
    query.prepare("SELECT configuration_value FROM configuration WHERE configuration_name = ?");
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return false;
    const QVariant stored = query.value(0);
    if (stored.isNull() != value.isNull() || stored.toString() != value)
        return false;
    return !query.next();
}

// The delete and the insert commit together, so a failed insert keeps the old
// row. A row that holds the value already is left alone: rewriting it would
// only cost a disk sync.
bool Config::replaceRow(const QString& key, const QString& value)
{
    if (rowHolds(key, value))
        return true;
    QSqlDatabase db = QSqlDatabase::database();
    const bool ownTransaction = db.transaction();
    if (!deleteConfig(key)) {
        if (ownTransaction)
            db.rollback();
        return false;
    }
    QSqlQuery insert;
    insert.prepare("INSERT INTO configuration (configuration_name, configuration_value) VALUES (?, ?)");
    insert.addBindValue(key);
    insert.addBindValue(value);
    if (!insert.exec()) {
        qWarning().noquote() << "Config: cannot write" << key << "-" << insert.lastError().text();
        if (ownTransaction)
            db.rollback();
        return false;
    }
    return !ownTransaction || db.commit();
}

bool Config::updateExistingRow(const QString& key, const QString& value)
{
    QSqlQuery query;
    query.prepare("UPDATE configuration SET configuration_value = ? WHERE configuration_name = ?");
    query.addBindValue(value);
    query.addBindValue(key);
    return query.exec();
}

// A value an earlier version left in the table in the clear moves into the
// keychain on first read; it stays readable from the table while the keychain
// cannot take it, so nothing is lost.
QVariant Config::readKeychainValue(const QString& key)
{
    Keychain& keychain = Keychain::system();
    const Keychain::Entry entry = keychain.read(key);
    if (entry.found())
        return entry.value;
    const QString inTable = readTableValue(key).toString();
    if (inTable.isEmpty())
        return {};
    if (entry.status == Keychain::Status::Absent && keychain.write(key, inTable)) {
        updateExistingRow(key, QString());
        qInfo().noquote() << "Config: moved " + key + " into the keychain";
    } else {
        qWarning().noquote() << "Config: keychain unavailable, " + key + " stays where it was";
    }
    return inTable;
}

// An empty value removes the entry, and any copy an earlier version left in
// the table goes with it. A value the keychain took leaves no copy in the table.
bool Config::storeInKeychain(const QString& key, const QString& value)
{
#if !defined(SIGNER_EARLIER_BUILD)
    waitingKeychainRemovals.removeAll(key);
    if (keychainWaitsForWindow && value.isEmpty()) {
        waitingKeychainRemovals.append(key);
        QSqlQuery query;
        query.prepare("DELETE FROM configuration WHERE configuration_name = ?");
        query.addBindValue(key);
        query.exec();
        return true;
    }
#endif
    Keychain& keychain = Keychain::system();
    const bool stored = value.isEmpty() ? keychain.remove(key) : keychain.write(key, value);
    if (!stored)
        qWarning().noquote() << "Config: the keychain could not keep " + key;
    if (stored || value.isEmpty()) {
        QSqlQuery query;
        query.prepare("DELETE FROM configuration WHERE configuration_name = ?");
        query.addBindValue(key);
        query.exec();
    }
    return stored;
}

#if !defined(SIGNER_EARLIER_BUILD)
void Config::startKeychainWork()
{
    if (!keychainWaitsForWindow)
        return;
    keychainWaitsForWindow = false;
    for (const QString& key : std::exchange(waitingKeychainRemovals, {}))
        storeInKeychain(key, QString());
    loadTOTPFromTable();
}
#endif
