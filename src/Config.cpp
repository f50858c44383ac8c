/*
 * Keeps the settings both programs show in one process-wide object and ties them to rows of the
 * configuration table. Setters update the member and emit change signals, with display texts
 * coming from ConfigTexts. Host and update option are written to the table inside their setters,
 * while password policy and history stay in memory until their persist methods run. At
 * construction signer-ozm passes its stored rows through these same setters; Valmorinde calls
 * loadFromTable() instead.
 */
#include "Config.h"

#include "ConfigTexts.h"
#include "DatabaseSchema.h"
#include "dialogs/Utils.h"

#include <QDebug>

// The pointer is stored once the constructor has returned, so nothing the constructor runs may
// call getInstance(): it would still find null and construct again.
Config *Config::getInstance()
{
    if (!instance.load())
        instance.store(new Config());
    return instance.load();
}

Config *Config::instanceIfCreated()
{
    return instance.load();
}

// The match is exact and case-sensitive; empty or unknown text, including the "Unknown" of
// enumToString(), gives Automatic.
Config::UpdateOption Config::stringToEnum(const QString &option)
{
    if (option == "Automatic")
        return Automatic;
    if (option == "Confirmation")
        return Confirmation;
    if (option == "Disabled")
        return Disabled;
    return Automatic;
}

QString Config::enumToString(UpdateOption option)
{
    switch (option) {
    case Disabled:
        return QStringLiteral("Disabled");
    case Confirmation:
        return QStringLiteral("Confirmation");
    case Automatic:
        return QStringLiteral("Automatic");
    }
    return QStringLiteral("Unknown");
}

#if defined(SIGNER_OZM_BUILD)
Config::Config()
{
    watchKeychain();
    // A missing row reads as an invalid QVariant, whose toInt() is 0, so 0 minutes is then what
    // gets mapped to a policy index.
    definePoliticaSenhaValueFromDB(getConfigValue(SAVE_PASSWORD).toInt());
    setHistoricoValue(getConfigValue(N_HISTORICO).toInt());
    setHost(storedHost());
    setUpdateOption(getConfigValue(UPDATE_OPTION).toString());
}

// signer-ozm writes every log level.
bool Config::logDebug() const
{
    return true;
}
#else
Config::Config()
{
    watchKeychain();
    loadFromTable();
    // Uses instanceIfCreated() because a message may be logged before the instance is stored; with
    // a null instance the answer is false and debug output stays on.
    Utils::setDebugLoggingOff([] {
        const Config *config = Config::instanceIfCreated();
        return config && !config->logDebug();
    });
}

bool Config::logDebug() const
{
    return m_logDebug.load();
}
#endif

QString Config::politicaSenhaText() const
{
    return m_politicaSenhaText;
}

void Config::setPoliticaSenhaText(const QString &text)
{
    m_politicaSenhaText = text;
    emit politicaSenhaTextChanged();
}

int Config::politicaSenhaValue() const
{
    return m_politicaSenhaValue;
}

void Config::setPoliticaSenhaValue(int index)
{
    m_politicaSenhaValue = index;
    definePoliticaSenhaText(index);
    emit politicaSenhaValueChanged();
}

// The table holds minutes while the screen works with an index, so the stored number is mapped
// back to its index here.
void Config::definePoliticaSenhaValueFromDB(int minutes)
{
    setPoliticaSenhaValue(ConfigTexts::passwordPolicyIndex(minutes));
}

int Config::savePasswordDurationInMinutes() const
{
    return m_savePasswordDurationInMinutes;
}

void Config::definePoliticaSenhaText(int value)
{
    m_politicaSenhaText = ConfigTexts::passwordPolicy(value);
    const int minutes = ConfigTexts::passwordPolicyMinutes(value);
    // A negative result means the index has no duration: the text changes but the previous minutes
    // stay, and those are what would be persisted.
    if (minutes >= 0)
        m_savePasswordDurationInMinutes = minutes;
    emit politicaSenhaTextChanged();
}

QString Config::historicoText() const
{
    return m_historicoText;
}

void Config::setHistoricoText(const QString &text)
{
    m_historicoText = text;
    emit historicoTextChanged();
}

int Config::historicoValue() const
{
    return m_historicoValue;
}

void Config::setHistoricoValue(int value)
{
    m_historicoValue = value;
    m_historicoText = ConfigTexts::history(value);
    // Both members are set before either signal, so a slot reading value and text gets a matching
    // pair.
    emit historicoTextChanged();
    emit historicoValueChanged();
}

QString Config::host() const
{
    return m_host;
}

QString Config::defaultHost()
{
    for (const auto &row : DatabaseSchema::defaultRows()) {
        if (row.first == HOST)
            return row.second;
    }
    return {};
}

// A table that cannot be read, or that lost the row, gives no address: the
// default one is shown, without a word about it.
QString Config::storedHost()
{
    const QString host = getConfigValue(HOST).toString();
    return host.isEmpty() ? defaultHost() : host;
}

void Config::setHost(const QString &host)
{
#if !defined(SIGNER_OZM_BUILD)
    // An empty address leaves the old host in place, with no write and no signal.
    if (host.isEmpty()) {
        warnUser(QStringLiteral("O Endereço não pode ser vazio"));
        return;
    }
#endif
    m_host = host;
    persistHost();
    emit hostChanged();
}

QString Config::updateOption() const
{
    return m_updateOption;
}

// The option is kept and stored as given, but its text goes through stringToEnum(): "abc" is saved
// as "abc" and shown with the text for Automatic.
void Config::setUpdateOption(const QString &option)
{
    m_updateOption = option;
    persistUpdateOption();
    defineUpdateOptionText(option);
    emit updateOptionChanged();
}

QString Config::updateOptionText() const
{
    return m_updateOptionText;
}

void Config::setUpdateOptionText(const QString &text)
{
    m_updateOptionText = text;
    emit updateOptionTextChanged();
}

void Config::defineUpdateOptionText(const QString &option)
{
    setUpdateOptionText(ConfigTexts::updateOption(stringToEnum(option)));
}

bool Config::getUsedBiometric()
{
    const QVariant value = getConfigValue(USED_BIOMETRY);
    // Without a stored value the answer is false and nothing is logged.
    if (!value.isValid())
        return false;
    qDebug().noquote() << "Get " + USED_BIOMETRY + ": " + value.toString();
    // For text, toBool() is false when it is empty, "0" or "false", and true otherwise.
    return value.toBool();
}

// signer-ozm only updates rows that exist; Valmorinde keeps one row per
// key.
#if defined(SIGNER_OZM_BUILD)
void Config::persistPasswordDurationValue()
{
    updateExistingRow(SAVE_PASSWORD, QString::number(m_savePasswordDurationInMinutes));
}

void Config::persistHistoricoValue()
{
    updateExistingRow(N_HISTORICO, QString::number(m_historicoValue));
}

void Config::persistHost()
{
    updateExistingRow(HOST, m_host);
}

void Config::persistUpdateOption()
{
    updateExistingRow(UPDATE_OPTION, m_updateOption);
}
#else
void Config::persistPasswordDurationValue()
{
    // Writes the minutes, not the policy index.
    setConfigValue(SAVE_PASSWORD, QString::number(m_savePasswordDurationInMinutes));
}

void Config::persistHistoricoValue()
{
    setConfigValue(N_HISTORICO, QString::number(m_historicoValue));
}

void Config::persistHost()
{
    setConfigValue(HOST, m_host);
}

void Config::persistUpdateOption()
{
    setConfigValue(UPDATE_OPTION, m_updateOption);
}
#endif
