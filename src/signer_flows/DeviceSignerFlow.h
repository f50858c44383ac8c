#pragma once

#include "crypto/OpenSslPtr.h"
#include "signer_flows/SignerFlow.h"

#include <QList>

#if !defined(SIGNER_OZM_BUILD)
#include "dao/valmorinde/KeychainSigner.h"
#endif

class RSAEncryption;

// Two-phase signing with a key the client holds: phase 1 hands out the hashes,
// the flow signs each one, phase 2 returns the signatures. Subclasses decide
// where the key comes from and then call sign(). A hash that cannot be signed
// ends the request with an error: phase 2 never goes out with fewer
// signatures than hashes. signer-ozm (its LocalSignerFlow) has no keychain
// signing, no retry and no credit request.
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
#if !defined(SIGNER_OZM_BUILD)
    void callRetry();
#endif
    virtual void loadPrivateKey(QString pass) = 0;
    void phase1Finished(QList<Hash> hashes, Status status);

protected:
    // The flow keeps a reference of its own; the caller keeps theirs.
    void setKey(EVP_PKEY *key);
    // The flow takes over the caller's reference.
    void takeKey(EvpPkeyPtr key);
    void failWithoutDialog();

    EvpPkeyPtr pkey;
#if !defined(SIGNER_OZM_BUILD)
    bool keychainMode = false;
#endif

private:
    bool signWithKey(RSAEncryption &rsa, const Hash &hash, QList<signature> &signatures);
    void sendPhase2(const QList<signature> &signatures);
#if !defined(SIGNER_OZM_BUILD)
    bool signWithKeychain(KeychainSigner::Signing &keychain, const Hash &hash,
                          QList<signature> &signatures);
    void handOverForCredit();
#endif
};
