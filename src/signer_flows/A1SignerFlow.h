#pragma once

#include "DeviceSignerFlow.h"

// Signs with an A1 (software) certificate. The key comes from the keychain
// identity, the key cache, the connected certificate's password or the master
// password, tried in that order.
class A1SignerFlow : public DeviceSignerFlow
{
    Q_OBJECT

public:
    A1SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent = nullptr);

    void authenticate();

public slots:
    void startFlow(CertificateDAO certificate, bool startFlag) override;
    void loadPrivateKey(QString pass) override;
    void requestPassword();
    void resetPasswordDialog();
    void resetPassword();

private:
    bool useKeychain(const CertificateDAO &chosen);
    void cacheKey(EVP_PKEY *key) const;
};
