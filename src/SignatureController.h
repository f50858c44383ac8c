#pragma once

#include "dao/CertificateDAO.h"
#include "webclient/OzmRecords.h"

#include <QByteArray>
#include <QObject>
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
class SignatureController : public QObject
{
    Q_OBJECT

public:
    // Who asked and where: the request code, the flow's server host and the
    // title of the flow's dialogs.
    struct Signer
    {
        QString code;
        QString host;
        QString company;
    };

    explicit SignatureController(CertificadoModel *model, QObject *parent = nullptr);
    ~SignatureController() override;

    SignerFlow *currentFlow() const { return flow; }
    OzmClient *serverClient() const { return client; }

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
    void error(int httpCode, Status status);
    void useSignerCertificate();
    void useSOCertificate();
    CertificateDAO getAndroidCertificate();

private slots:
    void pdfSaved();
    void downloadFailed(int httpCode, Status status);

private:
    void chooseLocalCertificate();
    void chooseCertificate(const QString &title, const char *slot,
                           const std::function<void(QString)> &single);
    SignerFlow *createFlow(bool sync);
    void releaseFlow();
    void watchDownload(OzmClient *downloadClient);
    QString documentBaseName() const;

    OzmClient *client = nullptr;
    QUrl documentUrl;
    CertificadoModel *model = nullptr;
    CertificateDAO certificate;
    QString signatureStandard;
    bool soCertificate = false;
    std::unique_ptr<Signer> signer;
    SignerFlow *flow = nullptr;
};
