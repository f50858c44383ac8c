#pragma once

#include "SignatureControllerBase.h"
#include "dao/CertificateDAO.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class CertificadoModel;
class OzmClient;
class SignerFlow;

// Signs local documents: chooses the certificate, obtains a client token,
// hashes or uploads the file, has the server prepare the request, runs the
// signer flow of the certificate's type and saves what comes back.
// One request at a time. GUI thread only.
class SignatureController : public SignatureControllerBase
{
    Q_OBJECT

public:
    explicit SignatureController(CertificadoModel *model, QObject *parent = nullptr);
    ~SignatureController() override;

    SignerFlow *currentFlow() const;
    OzmClient *serverClient() const { return m_client; }

signals:
    void signatureToSave(QString company, QString signer);

public slots:
    void signLocalDoc(QUrl fileUrl, bool removeSerial);
    void signLocalDoc(QUrl fileUrl);
    void startLocalSignatureFlow(QString serial);
    void receiveClientToken(QString accessToken);
    void receiveRegisteredLink(QString link);
    void startSignerFlow(QString serial, bool sync);
    void startSignerFlow(QString serial);
    void urlSelected(QString url);
    void signFinished(SignatureResponse signatureResponse);
    void syncSignFinished(SignatureResponse signatureResponse);
    void saveSignatureLocally(QByteArray signatureFile);
    void signerSuccessfullyFinished();
    void signerFailed();
    void cancelWait();
    void useSignerCertificate();
    void useSOCertificate();
    CertificateDAO getAndroidCertificate();

private slots:
    void downloadFailed(int httpCode, Status status);

private:
    void signatureSaved() override;
    void signatureNotSaved() override;
    void awaitSignedPdf();
    // Ends the request on the PDF road with the message and no wait left.
    void endWithoutPdf(const QString &message);
    void chooseLocalCertificate();
    void chooseCertificate(const QString &title, const char *slot,
                           const std::function<void(QString)> &single);
    SignerFlow *createFlow(bool sync);
    void watchDownload(OzmClient *downloadClient);

    OzmClient *m_client = nullptr;
    CertificadoModel *m_model = nullptr;
    CertificateDAO m_certificate;
    QString m_signatureStandard;
    bool m_soCertificate = false;
    std::unique_ptr<Signer> m_signer;
};
