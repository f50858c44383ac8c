#pragma once

#include "signer_flows/SignerFlow.h"

#include "dao/TokenResponse.h"

// Signs with a cloud certificate: the provider keeps the key and the server
// signs with the provider's access token. The token comes from the token
// table, else (Valmorinde) from the connected certificate or a browser
// authorisation, or (signer-ozm) from a password grant with the one-time
// code the user types.
class HSMSignerFlow : public SignerFlow
{
    Q_OBJECT

public:
    HSMSignerFlow(QString code, QString host, QString company, bool sync,
                  QObject *parent = nullptr);

public slots:
    void startFlow(CertificateDAO certificate, bool startFlag) override;
    void error(int httpStatus, Status status) override;
    void sign(QString accessToken);
#if defined(SIGNER_OZM_BUILD)
    void startFlow(CertificateDAO certificate);
    void getAccessToken(QString pass);
    void pwdAuthorizeFinished(PWDResponse pwdResponse);
#else
    void getAccessToken();
    void authorizeFinished(TokenResponse token);
    void sign(QString accessToken, bool driverSign);
    bool isPscSuported(CertificateDAO certificate);

private:
    void handOverForCredit();
#endif
};
