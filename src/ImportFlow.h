#pragma once

#include "dao/CertificateDAO.h"
#include "webclient/OzmRecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class CertificadoModel;
class OzmClient;
struct certificate;

// Brings certificates into the client: A1 identities from PKCS#12 files into
// the keychain (or into the table under the master password) and cloud
// certificates from a provider, either stored or connected for a while.
// One instance per process; GUI thread only.
class ImportFlow : public QObject
{
    Q_OBJECT

public:
    ImportFlow(CertificadoModel *chooseModel, CertificadoModel *certificateModel,
               QObject *parent = nullptr);
    ~ImportFlow() override;

    static ImportFlow *getInstance();
    // Writes a new master-password checker and salt for the password.
    static void writeMasterKeyChecker(const QString &password);

public slots:
    void importA1Certificate(QUrl file);
    void importA1Certificate(QString file);
    void importA1Certificate(QString file, QString masterPass);
    void importA1Certificate(QUrl file, bool certificateConnection);
    void importA1Certificate(QString file, bool certificateConnection);
    void openA1PasswordDialog();
    void importA1CertificateStep2(QString password);

    void masterKeyDecider();
    void requestMasterKey();
    void openMKPasswordDialog();
    void masterKeyCallback(QString password, bool useBiometry);
    void masterKeyCallback(QString password);
    void registerMasterKey(QString password);
    void checkKey(QString password);
    void importA1CertificateStep3(QString password);
    void resetPasswordDialog();
    void resetPassword();

    void importHsmCertificate(QString psc, bool certificateConnection, bool saveTokenForSign);
    void importHsmCertificate(QString psc, bool certificateConnection);
    void importHsmCertificateStep2(TokenResponse token);
    void importHsmCertificateStep3(QList<PSCCertificate> certList);
    void importHsmCertificateStep4(int index, QString serial);
    void removeInvalidCerts();

    void openChooseCertTypeConnection();
    void openChooseHSMConnection();

    void error(int httpCode, Status status);

signals:
    void importFinished();
    void finished();
    void started();

private:
    void startA1Import(const QString &file, bool connection);
    QString title() const;
    void finishImport(CertificateDAO record, bool a1, const QString &password);
    void connectCertificate(CertificateDAO record, const QString &password, bool keepPassword);

    CertificadoModel *chooseModel = nullptr;
    CertificadoModel *certificateModel = nullptr;
    QString a1File;
    std::unique_ptr<certificate> p12;
    OzmClient *client = nullptr;
    QString identifier;
    QString psc;
    bool certificateConnection = false;
    bool saveTokenForSign = false;
    TokenResponse token;
    QList<CertificateDAO> certificates;

    static inline ImportFlow *instance = nullptr;
};
