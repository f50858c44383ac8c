/*
 * Keeps the OTP data in members and mirrors it in stored config values. loadTOTPFromTable and
 * loadTOTPInfos fill the members without writing anything, while setTOTPInfos takes new data,
 * stamps the creation time and persists all six values. The getters read the members alone, so
 * they show stored data just after a load.
 */
#include "Config.h"

#include "base/Clock.h"

#include <QDateTime>
#include <QDebug>

void Config::loadTOTPFromTable()
{
    loadTOTPInfos(
        getConfigValue(TOTP_SEED).toString(), getConfigValue(TOTP_TIME_CREATED).toString(),
        getConfigValue(TOTP_LIFETIME).toString(), getConfigValue(TOTP_CERTIFICATE).toString(),
        getConfigValue(TOTP_TYPE).toString(), getConfigValue(TOTP_CODE).toString());
}

void Config::setTOTPInfos(const QString &seed, const QString &lifetime, const QString &certificate,
                          const QString &type, const QString &code)
{
    m_totpSeed = seed;
    m_totpLifetime = lifetime;
    m_totpCertificate = certificate;
    m_totpType = type;
    m_totpCode = code;
    // The expiry is later computed by parsing this text, so the format has to stay the one
    // otpExpiry expects.
    m_totpTimeCreated = Clock::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    persistTOTPInfos();
}

void Config::persistTOTPInfos()
{
    qInfo().noquote() << "Persistindo informações do TOTP";
    // All six keys are deleted before the first write, so a failed write does not leave a value of
    // the previous OTP beside the new ones.
    for (const QString &key :
         {TOTP_SEED, TOTP_TIME_CREATED, TOTP_LIFETIME, TOTP_CERTIFICATE, TOTP_CODE, TOTP_TYPE})
        deleteConfig(key);
    const bool seedKept = setConfigValue(TOTP_SEED, m_totpSeed);
    setConfigValue(TOTP_TIME_CREATED, m_totpTimeCreated);
    setConfigValue(TOTP_LIFETIME, m_totpLifetime);
    setConfigValue(TOTP_CERTIFICATE, m_totpCertificate);
    setConfigValue(TOTP_CODE, m_totpCode);
    setConfigValue(TOTP_TYPE, m_totpType);
    // Failing to store an empty seed loses nothing, so clearing the OTP brings no warning.
    if (!seedKept && !m_totpSeed.isEmpty())
        warnUser(keychainFailureText(TOTP_SEED, Keychain::system().knownProblem()));
}

// Replaces the code alone; creation time and lifetime stay, so the expiry does not move.
void Config::setTOTPCode(const QString &code)
{
    m_totpCode = code;
    deleteConfig(TOTP_CODE);
    setConfigValue(TOTP_CODE, m_totpCode);
}

// The second argument is the creation time, unlike in setTOTPInfos. With text for all of them, the
// compiler does not notice a swap.
void Config::loadTOTPInfos(const QString &seed, const QString &created, const QString &lifetime,
                           const QString &certificate, const QString &type, const QString &code)
{
    qInfo().noquote() << "Carregando informações de OTP";
    m_totpSeed = seed;
    m_totpTimeCreated = created;
    m_totpLifetime = lifetime;
    m_totpCertificate = certificate;
    m_totpType = type;
    m_totpCode = code;
}

QString Config::totpSeed() const
{
    return m_totpSeed;
}

QString Config::totpTimeCreated() const
{
    return m_totpTimeCreated;
}

QString Config::totpLifetime() const
{
    return m_totpLifetime;
}

QString Config::totpCertificate() const
{
    return m_totpCertificate;
}

QString Config::totpType() const
{
    return m_totpType;
}

QString Config::getTOTPCode() const
{
    return m_totpCode;
}
