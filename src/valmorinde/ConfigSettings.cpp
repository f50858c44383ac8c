/*
 * Moves the general settings between stored config values and the members read by the interface.
 * loadFromTable fills them in one pass, and setters such as setSOPass and setMachineId change the
 * member, persist it and emit a signal. The two duration setters do not write:
 * persistTempoConexaoValue and persistTempoOTPValue have to be called for that. Setting a duration
 * also rebuilds the sentence shown for it.
 */
#include "Config.h"

#include "ConfigTexts.h"
#include "dialogs/UtilsFactory.h"

#include <QDebug>
#include <QStandardPaths>
#include <QUrl>

namespace {
QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
} // namespace

// Reads every mirrored key in a fixed order; the values read are written back,
// so each key has exactly one row after every start.
void Config::loadFromTable()
{
    definePoliticaSenhaValueFromDB(getConfigValue(SAVE_PASSWORD).toInt());
    setHistoricoValue(getConfigValue(N_HISTORICO).toInt());
    setTempoConexaoValue(getConfigValue(N_TEMPOCONEXAO).toInt());
    setTempoOTPValue(getConfigValue(N_TEMPOOTP).toInt());
    setHost(storedHost());
    setUpdateOption(getConfigValue(UPDATE_OPTION).toString());
    setOnboardingSavePoint(getConfigValue(ONBOARDING_SAVE_POINT).toString());
    // The position matters: a false value runs resetProxy, which stores an empty host, port 443
    // and no credentials before the lines below read those keys. Old proxy data thus does not
    // survive a start without manual proxy.
    setManualProxy(getConfigValue(MANUAL_PROXY).toBool());

    m_proxyHost = getConfigValue(PROXY_HOST).toString();
    persistProxyHost();
    emit proxyHostChanged();
    setApplicationProxy();

    m_machineId = getConfigValue(MACHINE_ID).toString();
    persistMachineId();
    emit machineIdChanged();

    setProxyPort(getConfigValue(PROXY_PORT).toString());

    m_soPass = getConfigValue(SO_PASS).toString();
    persistSOPass();
    emit SOPassChanged();

    m_otpEnable = getConfigValue(OTP_ENABLE).toString();
    persistOtpEnable();

    // Has to come before loadProxyUsername, which returns at once unless the flag is on.
    setAnonymousUser(getConfigValue(ANONYMOUS_USER).toBool());
    loadProxyUsername();

    m_logDebug = getConfigValue(LOG_DEBUG).toBool();
    persistLogDebug();
    emit logDebugChanged();

    setSignatureFolder(getConfigValue(SIGNATURE_FOLDER).toString());
    // When keychainWaitsForWindow is set, OTP data and proxy password are not loaded here, and
    // their members stay as they were until another call loads them.
    if (!keychainWaitsForWindow) {
        loadTOTPFromTable();
        loadProxyPassword();
    }
}

void Config::warnUser(const QString &message)
{
    UtilsFactory::getUtils()->showWarningDialog(message, true, QString());
}

QString Config::tempoConexaoText() const
{
    return m_tempoConexaoText;
}

void Config::setTempoConexaoText(const QString &text)
{
    m_tempoConexaoText = text;
    emit tempoConexaoTextChanged();
}

int Config::tempoConexaoValue() const
{
    return m_tempoConexaoValue;
}

void Config::setTempoConexaoValue(int value)
{
    // The member holds the converted code, not the input, and the sentence is built from that
    // code, so both agree.
    m_tempoConexaoValue = timeCode(value);
    setTempoConexaoText("A conexão de certificado durará "
                        + ConfigTexts::timeAmount(m_tempoConexaoValue));
    emit tempoConexaoValueChanged();
}

QString Config::tempoOTPText() const
{
    return m_tempoOTPText;
}

void Config::setTempoOTPText(const QString &text)
{
    m_tempoOTPText = text;
    emit tempoOTPTextChanged();
}

int Config::tempoOTPValue() const
{
    return m_tempoOTPValue;
}

void Config::setTempoOTPValue(int value)
{
    m_tempoOTPValue = timeCode(value);
    setTempoOTPText("O OTP durará " + ConfigTexts::timeAmount(m_tempoOTPValue));
    emit tempoOTPValueChanged();
}

// Reduces any input to 0, 1, 2, 4, 8 or 10. For example 3 gives 4, 5 gives 8 and 6 gives 10, while
// -1 or 12 is outside the table and gives 4. A result passed in again comes out unchanged, so
// loading a stored code does not shift it.
int Config::timeCode(int input)
{
    static constexpr int codes[] = {0, 1, 2, 4, 4, 8, 10, 4, 8, 4, 10};
    return input >= 0 && input <= 10 ? codes[input] : 4;
}

QString Config::otpEnable() const
{
    return m_otpEnable;
}

void Config::setOtpEnable(const QString &enable)
{
    m_otpEnable = enable;
    persistOtpEnable();
}

QString Config::signatureFolder()
{
    QString folder = getConfigValue(SIGNATURE_FOLDER).toString();
    if (folder.isEmpty()) {
        folder = documentsFolder();
        m_signatureFolder = folder;
        persistSignatureFolder();
    }
    return QUrl::fromLocalFile(folder).toString();
}

void Config::setSignatureFolder(const QString &folder)
{
    // An empty folder stands for the documents folder, so choosing nothing still stores a usable
    // path.
    m_signatureFolder = folder.isEmpty() ? documentsFolder() : folder;
    persistSignatureFolder();
    emit signatureFolderChanged();
}

QString Config::onboardingSavePoint() const
{
    return m_onboardingSavePoint;
}

void Config::setOnboardingSavePoint(const QString &url)
{
    // The same address again causes no write.
    if (url == m_onboardingSavePoint)
        return;
    m_onboardingSavePoint = url;
    persistOnboardingSavePoint();
}

QString Config::SOPass() const
{
    return m_soPass;
}

void Config::setSOPass(const QString &value)
{
    m_soPass = value;
    persistSOPass();
    emit SOPassChanged();
}

QString Config::machineId() const
{
    return m_machineId;
}

void Config::setMachineId(const QString &id)
{
    m_machineId = id;
    persistMachineId();
    emit machineIdChanged();
}

void Config::setLogDebug(bool enabled)
{
    m_logDebug = enabled;
    persistLogDebug();
    emit logDebugChanged();
}

void Config::persistTempoConexaoValue()
{
    setConfigValue(N_TEMPOCONEXAO, QString::number(m_tempoConexaoValue));
}

void Config::persistTempoOTPValue()
{
    setConfigValue(N_TEMPOOTP, QString::number(m_tempoOTPValue));
}

void Config::persistOnboardingSavePoint()
{
    qInfo().noquote() << "Persisting Save point";
    setConfigValue(ONBOARDING_SAVE_POINT, m_onboardingSavePoint);
}

void Config::persistSOPass()
{
    setConfigValue(SO_PASS, m_soPass);
}

void Config::persistOtpEnable()
{
    setConfigValue(OTP_ENABLE, m_otpEnable);
    // Emitted here and not in setOtpEnable, so loadFromTable, which sets the member directly,
    // announces the change too.
    emit otpEnableChanged();
}

void Config::persistSignatureFolder()
{
    setConfigValue(SIGNATURE_FOLDER, m_signatureFolder);
}

void Config::persistMachineId()
{
    setConfigValue(MACHINE_ID, m_machineId);
}

void Config::persistLogDebug()
{
    // Stored as text; reading it back with toBool turns "false" into false.
    setConfigValue(LOG_DEBUG, m_logDebug ? "true" : "false");
}
