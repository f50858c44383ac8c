#pragma once

#include "signer_flows/DeviceSignerFlow.h"
#include "signer_flows/OtpPageGate.h"

// Gate of the one-time-password page. It opens when the keychain still holds
// the secret the settings remember, or when the user gives the OTP password;
// on first use the user chooses that password. Signing members do nothing.
class tokenizarBiometric : public DeviceSignerFlow, public OtpPageGate
{
    Q_OBJECT

public:
    explicit tokenizarBiometric(QObject *parent = nullptr);

    // The system edition the gate decides by; tests set one, empty means
    // the running system's.
    static inline QString editionOverride;
    // Only editions with a keychain ("windows", "mac") open by its secret.
    static bool keychainOpensGate(const QString &edition);

    bool isAuthenticated() const override { return m_authenticated; }
    void startAuthentication() override;
    void deAuthenticate() override { m_authenticated = false; }

public slots:
    void authenticate(bool errorFirst);
    void authenticate();
    void requestPassword();
    void masterKeyCallback(QString password, bool useBiometry);
    void masterKeyCallback(QString password);
    void registerMasterKey(QString password);
    void checkMasterKey(QString password);
    void resetPasswordDialog();
    void resetPassword();
    void closeConnection();
    void emitFinishedAuthentication();
    void loadPrivateKey(QString pass) override;
    void startFlow(CertificateDAO certificate, bool startFlag) override;

signals:
    void finishedAuthentication();
    void cancel();

private:
    bool openWithKeychainSecret();
    void openGate();

    bool m_authenticated = false;
};
