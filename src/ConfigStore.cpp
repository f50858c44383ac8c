#include "Config.h"

#include "KeychainValues.h"
#include "platform/Keychain.h"

#include <QDebug>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

QVariant Config::getConfigValue(const QString &key)
{
    if (isKeptInKeychain(key))
        return readKeychainValue(key);
    return readTableValue(key);
}

bool Config::deleteConfig(const QString &key)
{
    if (isKeptInKeychain(key)) {
        storeInKeychain(key, QString());
        return true;
    }
    QSqlQuery query;
    query.prepare("DELETE FROM configuration WHERE configuration_name = ?");
    query.addBindValue(key);
    return query.exec();
}

bool Config::setConfigValue(const QString &key, const QString &value)
{
#if !defined(SIGNER_OZM_BUILD)
    if (isSecret(key))
        qDebug().noquote() << "Set config value: " + key;
    else
        qDebug().noquote() << "Set config value: " + key + " - " + value;
#endif
    if (isKeptInKeychain(key))
        return storeInKeychain(key, value);
    return replaceRow(key, value);
}

QVariant Config::readTableValue(const QString &key)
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
bool Config::rowHolds(const QString &key, const QString &value)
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
bool Config::replaceRow(const QString &key, const QString &value)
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
    insert.prepare(
        "INSERT INTO configuration (configuration_name, configuration_value) VALUES (?, ?)");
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

bool Config::updateExistingRow(const QString &key, const QString &value)
{
    QSqlQuery query;
    query.prepare("UPDATE configuration SET configuration_value = ? WHERE configuration_name = ?");
    query.addBindValue(value);
    query.addBindValue(key);
    return query.exec();
}

namespace {
// The keychain values of the settings object, also while it is being made
// (its constructor reads settings before getInstance() knows it).
QPointer<KeychainValues> currentKeychainValues;
} // namespace

// A value an earlier version left in the table in the clear moves into the
// keychain once the keychain answers; until then, and while the keychain
// cannot take it, it stays readable from the table, so nothing is lost.
// Nothing here waits for the keychain: a value it has not given yet reads
// as the table's (usually none) and arrives later (keychainValueArrived).
QVariant Config::readKeychainValue(const QString &key)
{
    KeychainValues *values = currentKeychainValues;
    if (values && values->known(key)) {
        const QString value = values->value(key);
        return value.isEmpty() ? QVariant() : QVariant(value);
    }
    if (values)
        values->fetch(key);
    const QString inTable = readTableValue(key).toString();
    return inTable.isEmpty() ? QVariant() : QVariant(inTable);
}

// An empty value removes the entry, and any copy an earlier version left in
// the table goes with it. A value the keychain took leaves no copy in the
// table. False when it is known at once that the keychain cannot take the
// value; a failure found later is shown to the user then.
bool Config::storeInKeychain(const QString &key, const QString &value)
{
#if !defined(SIGNER_OZM_BUILD)
    waitingKeychainRemovals.removeAll(key);
    if (keychainWaitsForWindow && value.isEmpty()) {
        waitingKeychainRemovals.append(key);
        if (currentKeychainValues)
            currentKeychainValues->remember(key, QString());
        deleteTableRow(key);
        return true;
    }
#endif
    KeychainValues *values = currentKeychainValues;
    const bool unreachable = Keychain::system().knownProblem() != Keychain::Problem::None;
    if (value.isEmpty())
        deleteTableRow(key);
    if (!values || unreachable) {
        if (values)
            values->remember(key, value);
        if (!value.isEmpty())
            qWarning().noquote() << "Config: the keychain could not keep " + key;
        return false;
    }
    values->store(key, value);
    return true;
}

void Config::deleteTableRow(const QString &key)
{
    QSqlQuery query;
    query.prepare("DELETE FROM configuration WHERE configuration_name = ?");
    query.addBindValue(key);
    query.exec();
}

QString Config::keychainFailureText(const QString &key, Keychain::Problem problem)
{
    const bool otp = key == TOTP_SEED;
    return (otp ? QStringLiteral("Não foi possível guardar o OTP no chaveiro do sistema. ")
                : QStringLiteral("Não foi possível guardar a senha do proxy no chaveiro do "
                                 "sistema. "))
           + Keychain::problemText(problem)
           + (otp ? QStringLiteral(" O OTP vale apenas até o assinador ser fechado.")
                  : QStringLiteral(" A senha vale apenas até o assinador ser fechado."));
}

void Config::watchKeychain()
{
    m_keychainValues = new KeychainValues(Keychain::system(), this);
    currentKeychainValues = m_keychainValues;
    connect(m_keychainValues, &KeychainValues::fetched, this, &Config::keychainValueArrived);
    connect(m_keychainValues, &KeychainValues::stored, this,
            [](const QString &key) { deleteTableRow(key); });
    connect(m_keychainValues, &KeychainValues::notStored, this,
            [](const QString &key, Keychain::Problem problem) {
                qWarning().noquote() << "Config: the keychain could not keep " + key;
#if !defined(SIGNER_OZM_BUILD)
                warnUser(keychainFailureText(key, problem));
#else
                Q_UNUSED(problem)
#endif
            });
}

void Config::keychainValueArrived(const QString &key, const Keychain::Entry &entry)
{
    const QString inTable = readTableValue(key).toString();
    QString value = entry.value;
    if (!entry.found() && !inTable.isEmpty()) {
        value = inTable;
        m_keychainValues->remember(key, inTable);
        if (entry.status == Keychain::Status::Absent)
            moveIntoKeychain(key, inTable);
        else
            qWarning().noquote() << "Config: keychain unavailable, " + key + " stays where it was";
    }
#if !defined(SIGNER_OZM_BUILD)
    if (key == TOTP_SEED) {
        if (entry.problem == Keychain::Problem::Locked && !m_totpLifetime.isEmpty())
            warnUser(QStringLiteral("Não foi possível ler o OTP do chaveiro do sistema. ")
                     + Keychain::problemText(entry.problem));
        m_totpSeed = value;
        emit OTPChanged();
    }
    if (key == USER_PASSWORD)
        proxyPasswordArrived(value, entry.problem);
#endif
}

void Config::moveIntoKeychain(const QString &key, const QString &value)
{
    Keychain::system().writeLater(key, value, this, [key](const Keychain::Entry &written) {
        if (written.found()) {
            updateExistingRow(key, QString());
            qInfo().noquote() << "Config: moved " + key + " into the keychain";
        } else {
            qWarning().noquote() << "Config: keychain unavailable, " + key + " stays where it was";
        }
    });
}

#if !defined(SIGNER_OZM_BUILD)
void Config::startKeychainWork()
{
    if (!keychainWaitsForWindow)
        return;
    keychainWaitsForWindow = false;
    for (const QString &key : std::exchange(waitingKeychainRemovals, {}))
        storeInKeychain(key, QString());
    loadTOTPFromTable();
    loadProxyPassword();
}
#endif
