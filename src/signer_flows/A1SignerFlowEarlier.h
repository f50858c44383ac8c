#pragma once

// signer-ozm only: its A1 signer flow.

#include "LocalSignerFlow.h"

// Signs with an A1 certificate whose key the certificate row stores under the
// master password: the key cache first, else the master password.
class A1SignerFlow : public LocalSignerFlow
{
    Q_OBJECT

public:
    A1SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent = nullptr);

public slots:
    void startFlow(CertificateDAO certificate, bool startFlag) override;
    void loadPrivateKey(QString pass) override;
    void requestPassword();
};
