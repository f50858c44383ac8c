#pragma once

#include "SignerFlow.h"

#include <QList>

class RSAEncryption;

// Two-phase signing with a key the client holds: phase 1 hands out the hashes,
// the flow signs each one, phase 2 returns the signatures. Subclasses decide
// where the key comes from and then call sign().
class DeviceSignerFlow : public SignerFlow
{
    Q_OBJECT

public:
    DeviceSignerFlow(QString code, QString host, QString company, bool sync,
                     QObject *parent = nullptr);
    ~DeviceSignerFlow() override;

    void sign();

public slots:
    void error(int httpStatus, Status status) override;
    void callRetry();
    virtual void loadPrivateKey(QString pass) = 0;
    void phase1Finished(QList<Hash> hashes, Status status);

protected:
    // The flow keeps a reference of its own; the caller keeps theirs.
    void setKey(EVP_PKEY *key);
    void failWithoutDialog();

    EVP_PKEY *pkey = nullptr;
    bool keychainMode = false;

private:
    bool signWithKeychain(const Hash &hash, QList<signature> &signatures);
    bool signWithKey(RSAEncryption &rsa, const Hash &hash, QList<signature> &signatures);
    void sendPhase2(const QList<signature> &signatures);
    void handOverForCredit();
    void logUnknownError(const Status &status) const;
};
