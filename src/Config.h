#pragma once

#include "ConfigKeys.h"
#include "platform/Keychain.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>

class OzmClient;
class ConexaoModel;
class OtpPageGate;
class KeychainValues;
class QNetworkReply;

// The settings singleton over the configuration table. Created by the first
// getInstance() on the GUI thread and never destroyed. The sections below
// follow the source files that implement them; the keys are in ConfigKeys.h.
class Config : public QObject, public ConfigKeys
{
    Q_OBJECT

    // Config.cpp: the instance and the settings both programs show.
    Q_PROPERTY(QString politicaSenhaText READ politicaSenhaText WRITE setPoliticaSenhaText NOTIFY
                   politicaSenhaTextChanged)
    Q_PROPERTY(int politicaSenhaValue READ politicaSenhaValue WRITE setPoliticaSenhaValue NOTIFY
                   politicaSenhaValueChanged)
    Q_PROPERTY(
        QString historicoText READ historicoText WRITE setHistoricoText NOTIFY historicoTextChanged)
    Q_PROPERTY(
        int historicoValue READ historicoValue WRITE setHistoricoValue NOTIFY historicoValueChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(
        QString updateOption READ updateOption WRITE setUpdateOption NOTIFY updateOptionChanged)
    Q_PROPERTY(QString updateOptionText READ updateOptionText WRITE setUpdateOptionText NOTIFY
                   updateOptionTextChanged)
#if !defined(SIGNER_OZM_BUILD)
    Q_PROPERTY(QString defaultHost READ defaultHost CONSTANT)
#endif

public:
    enum UpdateOption { Disabled = 0, Confirmation = 1, Automatic = 2 };
    Q_ENUM(UpdateOption)

    static Config *getInstance();
    // The instance when getInstance() has already created it, else null; never
    // creates it. Safe from any thread (the log handler uses it).
    static Config *instanceIfCreated();

    static UpdateOption stringToEnum(const QString &option);
    static QString enumToString(UpdateOption option);

    // Debug logging switch; read by the log handler from any thread.
    Q_INVOKABLE bool logDebug() const;

    QString politicaSenhaText() const;
    void setPoliticaSenhaText(const QString &text);
    int politicaSenhaValue() const;
    void setPoliticaSenhaValue(int index);
    void definePoliticaSenhaValueFromDB(int minutes);
    int savePasswordDurationInMinutes() const;

    QString historicoText() const;
    void setHistoricoText(const QString &text);
    int historicoValue() const;
    void setHistoricoValue(int value);

    QString host() const;
    // The server address a new database is seeded with.
    static QString defaultHost();
    // The address the settings hold; the default one when none can be read.
    static QString storedHost();
    void setHost(const QString &host);

    QString updateOption() const;
    void setUpdateOption(const QString &option);
    QString updateOptionText() const;
    void setUpdateOptionText(const QString &text);

    Q_INVOKABLE void definePoliticaSenhaText(int value);
    Q_INVOKABLE void persistPasswordDurationValue();
    Q_INVOKABLE void persistHistoricoValue();
    Q_INVOKABLE bool getUsedBiometric();
    void persistHost();
    void persistUpdateOption();

signals:
    void politicaSenhaTextChanged();
    void politicaSenhaValueChanged();
    void historicoTextChanged();
    void historicoValueChanged();
    void hostChanged();
    void updateOptionChanged();
    void updateOptionTextChanged();

private:
    friend class ConfigTestAccess;

    Config();
    void defineUpdateOptionText(const QString &option);

    static inline std::atomic<Config *> instance{nullptr};

    QString m_politicaSenhaText;
    int m_politicaSenhaValue = 0;
    int m_savePasswordDurationInMinutes = 0;
    QString m_historicoText;
    int m_historicoValue = 0;
    QString m_host;
    QString m_updateOption;
    QString m_updateOptionText;

    // ConfigStore.cpp: the rows of the configuration table, and the values
    // kept in the keychain.
public:
    // Row access on the default connection.
    static QVariant getConfigValue(const QString &key);
    static bool deleteConfig(const QString &key);
    static bool setConfigValue(const QString &key, const QString &value);

#if !defined(SIGNER_OZM_BUILD)
    // Start-up keeps keychain calls away until the window has drawn: set this
    // before the first getInstance(), then call startKeychainWork(). Until
    // then clearing a kept secret waits and the one-time-password state is
    // not read.
    static inline bool keychainWaitsForWindow = false;
    void startKeychainWork();

signals:
    void OTPChanged();
#endif

private:
    static QVariant readTableValue(const QString &key);
    static bool replaceRow(const QString &key, const QString &value);
    static QVariant readKeychainValue(const QString &key);
    static bool storeInKeychain(const QString &key, const QString &value);
    static bool updateExistingRow(const QString &key, const QString &value);
    static bool rowHolds(const QString &key, const QString &value);
#if !defined(SIGNER_OZM_BUILD)
    static inline QStringList waitingKeychainRemovals;
#endif
    static void deleteTableRow(const QString &key);
    static QString keychainFailureText(const QString &key, Keychain::Problem problem);
    // Keychain values are kept in memory and reach the keychain in the
    // background, so no setting ever waits for it.
    void watchKeychain();
    void keychainValueArrived(const QString &key, const Keychain::Entry &entry);
    void moveIntoKeychain(const QString &key, const QString &value);

    KeychainValues *m_keychainValues = nullptr;

    // ConfigFileName.cpp: the document whose signed PDF is awaited.
public:
    // Base name of the document whose signed PDF is awaited.
    static void setFileName(const QString &name);
    Q_INVOKABLE QString popFileName();

#if !defined(SIGNER_OZM_BUILD)
    // No source: markers and run-time state other parts set and read.
public:
    // Markers compared by the keychain store and the device signer flow.
    static inline const QString expiredStatusText = QStringLiteral("Expirado");
    static inline const QString keyUnavailableText = QStringLiteral("Chave Indisponível");

    // Shared run-time state set and read by other parts of the program.
    static inline QString pendingOtpSerial;
    static inline OzmClient *redirectClient = nullptr;
    static inline ConexaoModel *conexaoModel = nullptr;

    // ConfigSettings.cpp: Valmorinde's other settings, read at start.
    Q_PROPERTY(QString tempoConexaoText READ tempoConexaoText WRITE setTempoConexaoText NOTIFY
                   tempoConexaoTextChanged)
    Q_PROPERTY(int tempoConexaoValue READ tempoConexaoValue WRITE setTempoConexaoValue NOTIFY
                   tempoConexaoValueChanged)
    Q_PROPERTY(
        QString tempoOTPText READ tempoOTPText WRITE setTempoOTPText NOTIFY tempoOTPTextChanged)
    Q_PROPERTY(
        int tempoOTPValue READ tempoOTPValue WRITE setTempoOTPValue NOTIFY tempoOTPValueChanged)
    Q_PROPERTY(QString otpEnable READ otpEnable WRITE setOtpEnable NOTIFY otpEnableChanged)
    Q_PROPERTY(QString signatureFolder READ signatureFolder WRITE setSignatureFolder NOTIFY
                   signatureFolderChanged)
    Q_PROPERTY(QString onboardingSavePoint READ onboardingSavePoint WRITE setOnboardingSavePoint)

public:
    QString tempoConexaoText() const;
    void setTempoConexaoText(const QString &text);
    int tempoConexaoValue() const;
    void setTempoConexaoValue(int value);
    QString tempoOTPText() const;
    void setTempoOTPText(const QString &text);
    int tempoOTPValue() const;
    void setTempoOTPValue(int value);
    // Maps any input to a stored time code: 0, 1, 2, 4, 8 or 10.
    static int timeCode(int input);

    Q_INVOKABLE QString otpEnable() const;
    Q_INVOKABLE void setOtpEnable(const QString &enable);

    // The folder as a file URL text; see the .cpp for the fallback.
    Q_INVOKABLE QString signatureFolder();
    void setSignatureFolder(const QString &folder);

    QString onboardingSavePoint() const;
    Q_INVOKABLE void setOnboardingSavePoint(const QString &url);

    QString SOPass() const;
    void setSOPass(const QString &value);
    QString machineId() const;
    void setMachineId(const QString &id);
    Q_INVOKABLE void setLogDebug(bool enabled);

    Q_INVOKABLE void persistTempoConexaoValue();
    Q_INVOKABLE void persistTempoOTPValue();
    void persistOnboardingSavePoint();
    void persistSOPass();
    void persistOtpEnable();
    void persistSignatureFolder();
    void persistMachineId();
    void persistLogDebug();

signals:
    void tempoConexaoTextChanged();
    void tempoConexaoValueChanged();
    void tempoOTPTextChanged();
    void tempoOTPValueChanged();
    void otpEnableChanged();
    void signatureFolderChanged();
    void machineIdChanged();
    void logDebugChanged();
    void SOPassChanged();

private:
    void loadFromTable();
    static void warnUser(const QString &message);

    QString m_tempoConexaoText;
    int m_tempoConexaoValue = 0;
    QString m_tempoOTPText;
    int m_tempoOTPValue = 0;
    QString m_soPass;
    QString m_otpEnable;
    QString m_signatureFolder;
    QString m_onboardingSavePoint;
    QString m_machineId;
    std::atomic<bool> m_logDebug{false};

    // ConfigProxy.cpp: the proxy settings and the application's proxy.
    Q_PROPERTY(bool manualProxy READ manualProxy WRITE setManualProxy NOTIFY manualProxyChanged)
    Q_PROPERTY(QString proxyHost READ proxyHost WRITE setProxyHost NOTIFY proxyHostChanged)
    Q_PROPERTY(QString proxyPort READ proxyPort WRITE setProxyPort NOTIFY proxyPortChanged)
    Q_PROPERTY(
        bool anonymousUser READ anonymousUser WRITE setAnonymousUser NOTIFY anonymousUserChanged)
    Q_PROPERTY(
        QString proxyUsername READ proxyUsername WRITE setProxyUsername NOTIFY proxyUsernameChanged)

public:
    bool manualProxy() const;
    void setManualProxy(bool manual);
    QString proxyHost() const;
    void setProxyHost(const QString &host);
    QString proxyPort() const;
    void setProxyPort(const QString &port);
    bool anonymousUser() const;
    void setAnonymousUser(bool anonymous);
    QString proxyUsername() const;
    void setProxyUsername(const QString &username);
    QString proxyPassword() const;
    void setProxyPassword(const QString &password);
    Q_INVOKABLE void setProxyUsernameAndPassword(const QString &username, const QString &password);

    void persistManualProxy();
    void persistProxyHost();
    void persistProxyPort();
    void persistAnonymousUser();
    void persistProxyUsername();
    // False when the keychain could not keep the password (the user is told).
    bool persistProxyPassword();
    void persistProxyUsernameAndPassword();

    // Applies the proxy members to the whole application.
    void setApplicationProxy();

#if !defined(SIGNER_OZM_BUILD)
    // Runs then once, on context's thread, when the proxy's password is in
    // effect: at once when the proxy needs none or it is known, else when the
    // keychain gives it, or after waitMs if the keychain never answers. What
    // goes out at start waits on this, so it does not reach the proxy without it.
    void whenProxyReady(QObject *context, std::function<void()> then, int waitMs = 15000);
#endif

signals:
    void manualProxyChanged();
    void proxyHostChanged();
    void proxyPortChanged();
    void anonymousUserChanged();
    void proxyUsernameChanged();
#if !defined(SIGNER_OZM_BUILD)
    // The keychain gave the proxy's password (or said it has none).
    void proxyPasswordKnown();
#endif

private:
    void resetProxy();
    void clearProxyCredentials();
    void loadProxyUsername();
    void loadProxyPassword();
    void proxyPasswordArrived(const QString &password, Keychain::Problem problem);

    bool m_manualProxy = false;
    QString m_proxyHost;
    QString m_proxyPort;
    bool m_anonymousUser = false;
    QString m_proxyUsername;
    QString m_proxyPassword;

    // ConfigOtp.cpp: the one-time-password state and its rows.
public:
    // One-time-password state: seed, creation time, lifetime, certificate, type, code.
    void setTOTPInfos(const QString &seed, const QString &lifetime, const QString &certificate,
                      const QString &type, const QString &code);
    void persistTOTPInfos();
    // Names the gateway session of the one-time password; the rest stays.
    void setTOTPCode(const QString &code);
    void loadTOTPInfos(const QString &seed, const QString &created, const QString &lifetime,
                       const QString &certificate, const QString &type, const QString &code);
    QString totpSeed() const;
    QString totpTimeCreated() const;
    QString totpLifetime() const;
    QString totpCertificate() const;
    QString totpType() const;
    QString getTOTPCode() const;

private:
    void loadTOTPFromTable();

    QString m_totpSeed;
    QString m_totpTimeCreated;
    QString m_totpLifetime;
    QString m_totpCertificate;
    QString m_totpType;
    QString m_totpCode;

    // ConfigConnectionTimer.cpp: connection-expiry timer of the connected
    // certificate.
public:
    void startTimer();
    void stopTimer();
    void connectionVerification();
    static int getSecondsCertificateConnection();
    static int getSecondsOTP();

public slots:
    void connectionVerificationSlot();

    // ConfigMachineId.cpp
public:
    // Made once per database and stable from then on.
    Q_INVOKABLE QString getMachineId();

    // ConfigLogUpload.cpp
public:
    // Uploads the log files of the last days, merged, with the support token.
    void sendLogs(const QString &logsDir, int days, const QString &token);

    // ConfigServicesOtp.cpp: the one-time password as the page shows it.
public:
    Q_INVOKABLE bool getExitsActiveOTP();
    Q_INVOKABLE QString otpValue();
    Q_INVOKABLE QString otpValidity() const;
    Q_INVOKABLE QVariantMap getTotpCertificateAssembled() const;
    // The second of the minute by the program's clock, which the codes follow.
    Q_INVOKABLE int currentSecond() const;

    // ConfigSystemReport.cpp: system information for the advanced-information
    // dialog and the log.
public:
    Q_INVOKABLE QString getValmorindeVersion() const;
    Q_INVOKABLE QString getPkcsVersion() const;
    Q_INVOKABLE QString getCspVersion() const;
    Q_INVOKABLE QString getSystemEdition() const;
    Q_INVOKABLE QString getCpuArchitecture() const;
    Q_INVOKABLE QString getKernelVersion() const;
    Q_INVOKABLE QString getCardDriver() const;
    Q_INVOKABLE QString getTokenCardATR() const;
    Q_INVOKABLE void printAdvancedSettings() const;

    // ConfigServicesGate.cpp: gate of the one-time-password page. The gate is
    // made on first use by gateFactory, with this object as its parent;
    // without a factory the page stays closed.
public:
    static inline std::function<OtpPageGate *(QObject *parent)> gateFactory;
    Q_INVOKABLE void beginTokenBio();
    Q_INVOKABLE bool getAuthenticated();
    Q_INVOKABLE void startAuthentication();
    Q_INVOKABLE void deAuthenticate();
    Q_INVOKABLE bool getAuthenticating() const;
    Q_INVOKABLE void setAuthenticating(bool authenticating);
    Q_INVOKABLE void otpPageStartedLoading();
    Q_INVOKABLE void otpPageDoneLoading();
    Q_INVOKABLE bool isOtpPageLoading() const;

signals:
    // The gate opened, also when a dialog's answer opened it after the page asked.
    void otpGateOpened();

private:
    OtpPageGate *gate();

    OtpPageGate *m_gate = nullptr;
    bool m_authenticated = false;
    bool m_authenticating = false;
    bool m_otpPageLoading = false;

    // ConfigServicesShell.cpp: the system proxy, onboarding, closing and
    // retrying.
    Q_PROPERTY(QString linkHost READ linkHost CONSTANT)
    Q_PROPERTY(QString onboardingDefaultPage READ onboardingDefaultPage CONSTANT)

public:
    // Host and port of the proxy the application uses now.
    Q_INVOKABLE QString getSOProxyHost() const;
    Q_INVOKABLE QString getSOProxyPort() const;
    // Host of the client's own ozm:// links, and the first onboarding page.
    static QString linkHost();
    static QString onboardingDefaultPage();
    Q_INVOKABLE void openOnboarding();

public slots:
    void recievedOnboarding(const QString &url);
    void recievedOnboardingClose();
    void closeApplication();
    void retry();

    // ConfigServicesMobile.cpp: mobile edition; kept, not used on the desktop.
public:
    void fetchAppIOSVersion(const QString &appId);
    void startRetryNotificationIOS();
    void setPushToken(const QString &token);
    QString pushToken() const;
    void handleOldConnections();
    // Whether a dotted version is newer than another; missing items count as 0.
    static bool isNewerVersion(const QString &candidate, const QString &current);

public slots:
    void iOSVersionFinished(QNetworkReply *reply);
    void openAppStoreIOS();
    void notificationIOSCallback();
    void startImportAndroid();

private:
    QString m_pushToken;
#endif

    // ConfigBiometric.cpp: signer-ozm's biometric switch; biometrics are
    // never available on the desktop. Both programs' settings screens handle
    // the signal.
signals:
    void resetBiometricConfig();

#if defined(SIGNER_OZM_BUILD)
public:
    Q_INVOKABLE bool canAuthenticateWithBiometrics();
    Q_INVOKABLE void setUseBiometric(bool value);

public slots:
    // Answer of the biometric registration's master-key dialog.
    void checkMasterKey(QString masterKey);

    // ConfigProductSite.cpp
public:
    // The product's web site, which the menu's "Avalie" opens.
    Q_INVOKABLE QString productSite() const;
#endif
};
