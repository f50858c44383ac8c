#pragma once

#include "dao/CertificateDAO.h"
#include "webclient/OzmRecords.h"

#include <QObject>
#include <QString>

class OzmClient;

// One signing request of the signature server, from the chosen certificate to
// the server's answer. The flow owns its server client until it hands it over
// (takeClient): a credit dialog or a pending download may outlive the flow.
class SignerFlow : public QObject
{
    Q_OBJECT

public:
    SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent = nullptr);
    ~SignerFlow() override;

    OzmClient *serverClient() const { return client; }
    // The flow stops listening to its client and no longer releases it.
    OzmClient *takeClient();
    QString getCompany() const { return company; }
    CertificateDAO getCertificate() const { return certificate; }

public slots:
    virtual void startFlow(CertificateDAO certificate, bool startFlag) = 0;
    virtual void error(int httpStatus, Status status) = 0;
    void signFinished(SignatureResponse signatureResponse);
    // The user cancelled the wait: the server's later answers are not heard
    // and the flow ends as a failed one, without a message.
    void cancelWait();

signals:
    void successfullySigned(SignatureResponse signatureResponse);
    void erroSigning();

protected:
    // Ends the request on a failed server exchange: closes the loading
    // dialog, stops listening to the client, logs a status the error table
    // does not name, shows the table's text and emits erroSigning.
    void failWith(const Status &status);

    CertificateDAO certificate;
    QString code;
    QString company;
    OzmClient *client = nullptr;
    bool sync = false;
    bool startFlag = false;

private:
    bool m_ownsClient = true;
};
