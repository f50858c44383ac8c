#pragma once

#include "signer_flows/DeviceSignerFlow.h"

#include <QPointer>

class P11Core;
class P11Error;
class P11Module;
class SmartCardReader;
struct p11certificate;

// Signs with an A3 certificate on a smart card or USB token. A context logged
// in recently comes from the key cache and needs no PIN; otherwise the flow
// loads the token's driver, finds the reader and the certificate and asks for
// the PIN. While it holds a token key the flow keeps the driver module loaded,
// so the key stays safe to use even when the cache drops the context.
// In signer-ozm a wrong PIN ends the request ("Senha inválida.", no retry).
class A3SignerFlow : public DeviceSignerFlow
{
    Q_OBJECT

public:
    A3SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent = nullptr);
    ~A3SignerFlow() override;

    // These throw P11Error.
    void startFlowNotTokenized(CertificateDAO chosen);
    void loadReader();
    void loadP11Cert();
    // Shows its own dialog and emits erroSigning on failure.
    bool readPkey();

    static const QString cardNotFoundText;
    static const QString certificateNotFoundText;

public slots:
    void startFlow(CertificateDAO chosen, bool startFlag) override;
    void loadPrivateKey(QString pass) override;
#if !defined(SIGNER_OZM_BUILD)
    void openPasswordDialog();
#endif

private:
    void askPin();
    void wrongPin();
    void startFlowTokenized(P11Core *cached);
    void restartWithoutCache();
    void forgetCachedContext();
    bool tokenLoggedIn() const;
    bool cardPresent() const;
    void useContext(P11Core *context, bool owned);
    void dropContext();
    void cacheContext();
    void holdModule();
    void fail(const P11Error &error);

    p11certificate *m_p11Certificate = nullptr;
    QPointer<SmartCardReader> m_reader;
    QPointer<P11Core> m_p11Core;
    bool m_ownsContext = false;
    P11Module *m_keyModule = nullptr;
};
