#pragma once

// signer-ozm only: its signing controller.

#include "SignatureControllerBase.h"
#include "dao/CertificateDAO.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class CertificadoModel;
class OzmClient;

// Signs local documents through the signature server: client token, upload,
// certificate choice, request registration, the signer flow of the chosen
// certificate and the download of the finished signature.
// One chain at a time; a new signLocalDoc replaces the kept values.
// GUI thread only.
class SignatureController : public SignatureControllerBase
{
    Q_OBJECT

public:
    // Makes the signer flow for a certificate, or null when its type has
    // none. The flow emits successfullySigned(SignatureResponse) and
    // erroSigning(), and has the slot startFlow(CertificateDAO, bool).
    // Built in: the A1, A3 and cloud flows; an empty factory restores them.
    using FlowFactory = std::function<QObject *(const CertificateDAO &, const Signer &, bool sync)>;
    static void setFlowFactory(FlowFactory factory);

    explicit SignatureController(CertificadoModel *model, QObject *parent = nullptr);
    ~SignatureController() override;

    OzmClient *serverClient() const { return m_client; }
    QObject *currentFlow() const { return flow; }
    QString requestCode() const { return m_code; }

signals:
    void signatureToSave(QString company, QString signer);

public slots:
    void signLocalDoc(QUrl fileUrl);
    void signLocalDocStep2(QString accessToken);
    void signLocalDocStep3(QString documentHash);
    void signLocalDocStep4(QString serial);
    void signLocalDocStep5(QString registeredLink);
    void urlSelected(QString url, bool sync, QString serial);
    void startSignerFlow(QString serial);
    void syncSignFinished(SignatureResponse signatureResponse);
    void signFinished(SignatureResponse signatureResponse);
    void saveSignatureLocally(QByteArray signatureFile);
    void signerSuccessfullyFinished();
    void signerFailed();

private:
    void signatureSaved() override;
    void signatureNotSaved() override;
    void startFlow(const QString &serial, bool sync);

    OzmClient *m_client = nullptr;
    CertificadoModel *m_model = nullptr;
    QString m_accessToken;
    QString m_documentHash;
    QString m_serial;
    QString m_code;
    Signer m_signer;
    CertificateDAO m_certificate;
};
