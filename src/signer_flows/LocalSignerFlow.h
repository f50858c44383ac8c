#pragma once

#include "SignerFlow.h"

#include <QList>

// Two-phase signing with a key the client holds: phase 1 hands out the
// hashes, the flow signs each one with its key, phase 2 returns them.
// Subclasses obtain the key, then call sign(). The flow keeps its own
// reference to the key.
class LocalSignerFlow : public SignerFlow
{
    Q_OBJECT

public:
    LocalSignerFlow(QString code, QString host, QString company, bool sync,
                    QObject *parent = nullptr);
    ~LocalSignerFlow() override;

    void sign();
    static QString errorText(int code);

public slots:
    void error(int httpStatus, Status status) override;
    virtual void loadPrivateKey(QString pass) = 0;
    void phase1Finished(QList<Hash> hashes, Status status);

protected:
    void setKey(EVP_PKEY *key);

    EVP_PKEY *pkey = nullptr;
};
