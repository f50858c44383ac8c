#pragma once

#include "signer_flows/DeviceSignerFlow.h"

// Signs with an A1 (software) certificate whose key the certificate row
// stores under the master password. A key from the key cache signs at once;
// an unlocked key stays there for the minutes the settings allow.
// Valmorinde also signs with the keychain identity and with the connected
// certificate's password, and a wrong master password offers retry and
// reset; in signer-ozm a wrong one ends the request.
class A1SignerFlow : public DeviceSignerFlow
{
    Q_OBJECT

public:
    A1SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent = nullptr);

public slots:
    void startFlow(CertificateDAO certificate, bool startFlag) override;
    void loadPrivateKey(QString pass) override;
    void requestPassword();

#if !defined(SIGNER_OZM_BUILD)
public:
    void authenticate();

public slots:
    void resetPasswordDialog();
    void resetPassword();

private:
    bool useKeychain(const CertificateDAO &chosen);
#endif

private:
    // The cached key of the flow's certificate, if any, signs now.
    bool signWithCachedKey();
    void cacheKey(EVP_PKEY *key) const;
    static QString passwordPrompt();
};
