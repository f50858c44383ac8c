#pragma once

#include "signer_flows/valmorinde/CertificateManager.h"

// An A1 certificate of the certificate table, unlocked by the master password
// (or by the connected certificate's own password).
class A1Manager : public CertificateManager
{
    Q_OBJECT

public:
    A1Manager(CertificateDAO certificate, QString title, QObject *parent = nullptr);

    // Throws PasswordError for a wrong password.
    EVP_PKEY *loadPkey(QString password) override;

public slots:
    void authenticate() override;
    void loadPassword(QString pass) override;
    void requestPassword();
    void closeConnection();
    void resetPasswordDialog();
    void resetPassword();
};
