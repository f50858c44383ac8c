#pragma once

#include "signer_flows/valmorinde/CertificateManager.h"

#include <memory>

class P11Core;
class SmartCardReader;
struct p11certificate;

// A certificate on a token, unlocked by its PIN. The module context stays
// loaded with the manager, because keys taken from it sign through it.
class A3Manager : public CertificateManager
{
    Q_OBJECT

public:
    A3Manager(CertificateDAO certificate, QString title, QObject *parent = nullptr);
    ~A3Manager() override;

    // Keeps the PIN for the next authenticate(), which then asks nothing.
    void setPassword(const QString &pin);
    // Logs in and returns the token's key, or null for a wrong PIN. Throws P11Error.
    EVP_PKEY *loadPkey(QString pin) override;

public slots:
    // Loads the module and finds the token and certificate; throws P11Error.
    void authenticate() override;
    void loadPassword(QString pin) override;
    void closeConnection();

private:
    // Finds reader and certificate on the loaded module; throws P11Error.
    void findTokenCertificate();
    void openModule();

    std::unique_ptr<P11Core> m_core;
    SmartCardReader *m_reader = nullptr;
    std::unique_ptr<p11certificate> m_tokenCertificate;
    QString m_pin;
};
