#pragma once

#include "dao/CertificateDAO.h"

#include <QObject>
#include <QString>

#include <openssl/types.h>

// What a session asks of the certificate choice.
struct GatewayChoiceRequest
{
    bool a3Only = false;         // the requester excluded A1 certificates
    bool confirmWithUser = true; // the user confirms company and host even for one certificate
    QString company;
    QString host;
};

// The choice of the one certificate that serves a gateway session, and the
// loading of its key. Exactly one of the four signals ends the choice.
class GatewayCertificateChoice : public QObject
{
    Q_OBJECT

public:
    explicit GatewayCertificateChoice(QObject *parent = nullptr);
    ~GatewayCertificateChoice() override;

    virtual void start(const GatewayChoiceRequest &request) = 0;
    // True once loaded() was emitted for a certificate that is ready.
    virtual bool hasCertificate() const = 0;
    virtual CertificateDAO certificate() const = 0;
    // The certificate's private key, kept by the choice until releaseKey();
    // null when there is none. May throw PasswordError, CertificateError* and
    // P11Error.
    virtual EVP_PKEY *loadPkey(CertificateDAO &certificate) = 0;
    virtual void releaseKey();
    // Base64 signature through the system keychain for a certificate without
    // a key of its own; empty when that fails.
    virtual QString keychainSign(const QString &base64Hash, const CertificateDAO &certificate);

signals:
    void loaded();
    void noA1A3();
    void onlyA1();
    void cancel();
};
