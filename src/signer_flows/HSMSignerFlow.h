#pragma once

#include "SignerFlow.h"

#include "dao/TokenResponse.h"

// Signs with a cloud certificate: the provider keeps the key and the server
// signs with the provider's access token. The token comes from the token
// table, from the connected certificate or from a browser authorisation.
class HSMSignerFlow : public SignerFlow
{
    Q_OBJECT

public:
    HSMSignerFlow(QString code, QString host, QString company, bool sync, QObject *parent = nullptr);

public slots:
    void startFlow(CertificateDAO certificate, bool startFlag) override;
    void error(int httpStatus, Status status) override;
    void getAccessToken();
    void authorizeFinished(TokenResponse token);
    void sign(QString accessToken, bool driverSign);
    void sign(QString accessToken);
    bool isPscSuported(CertificateDAO certificate);

private:
    void handOverForCredit();
};
