#pragma once

#include "dao/CertificateDAO.h"
#include "webclient/OzmRecords.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class CertificadoModel;
class OzmClient;
class P11Core;
class SmartCardReader;
struct certificate;

// Brings certificates into the client: A1 identities from PKCS#12 files
// (into the keychain, or into the table under the master password) and cloud
// certificates from a provider. Valmorinde reaches the provider through the
// browser and can connect a certificate for a while; signer-ozm uses the
// password grant and also imports smart-card certificates into the table.
// One instance per process; GUI thread only.
class ImportFlow : public QObject
{
    Q_OBJECT

public:
    ImportFlow(CertificadoModel *chooseModel, CertificadoModel *certificateModel,
               QObject *parent = nullptr);
    ~ImportFlow() override;

    static ImportFlow *getInstance();

#if defined(SIGNER_OZM_BUILD)
    // Tried after the ATR table's driver whenever the table knows the card.
    static inline const QString vendorModule = QStringLiteral("libeTPkcs11.dylib");

    Q_INVOKABLE void importA3Certificate();
    QList<CertificateDAO> candidates() const
    {
        return m_certificates;
    }
    // The legal identifier as digits when it has the 11 of a CPF or the 14 of
    // a CNPJ (punctuation allowed); empty otherwise.
    static QString identifierDigits(const QString &typed);
#endif

public slots:
    // The user cancelled the loading indicator: the import stops waiting.
    void cancelWait();
    void importA1Certificate(QUrl file);
    void importA1Certificate(QString file);
    void importA1Certificate(QString file, QString masterPass);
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

    void importHsmCertificateStep3(QList<PSCCertificate> certList);
    void importHsmCertificateStep4(int index, QString serial);
    void removeInvalidCerts();

    void error(int httpCode, Status status);

#if defined(SIGNER_OZM_BUILD)
    // Password grant: the provider, the holder's CPF or CNPJ and the code.
    void importHsmCertificate(QString psc, QString identifier, QString otp);
    void importHsmCertificateStep2(PWDResponse pwdResponse);

    void importA3CertificateStep2(QString password);
    void importA3CertificateStep3(int index, QString serial);
#else
    void importA1Certificate(QUrl file, bool certificateConnection);
    void importA1Certificate(QString file, bool certificateConnection);
    void resetPasswordDialog();
    void resetPassword();

    void importHsmCertificate(QString psc, bool certificateConnection, bool saveTokenForSign);
    void importHsmCertificate(QString psc, bool certificateConnection);
    void importHsmCertificateStep2(TokenResponse token);

    void openChooseCertTypeConnection();
    void openChooseHSMConnection();

    // One-time passwords of the tokenization page.
    int createOTP(QString serial);
    void invalidateOTP();
    int createOTPAndroidSO();
    void createOTPAndroidSOThread();
    void quit();
    // A tokenization failed: the page stops waiting and the user is told.
    void otpFailed(int httpCode, Status status);
#endif

signals:
    void importFinished();
    void finished();
    void started();

private:
    void startA1Import(const QString &file, bool connection);
    QString title() const;
    void storeA1InKeychain(const QString &password);
    void finishImport(CertificateDAO record, bool a1, const QString &password);
    void chooseAmong(const char *slot);
    void discoverCertificates(const QString &accessToken);
    void wrongMasterKey();
#if defined(SIGNER_OZM_BUILD)
    void startA3Import();
    void readCard(const QString &password);
    void newP11Core();
#else
    void connectCertificate(CertificateDAO record, const QString &password, bool keepPassword);
#endif

    CertificadoModel *m_chooseModel = nullptr;
    CertificadoModel *m_certificateModel = nullptr;
    QString m_a1File;
    std::unique_ptr<certificate> m_p12;
    OzmClient *m_client = nullptr;
    QString m_identifier;
    QString m_psc;
    bool m_certificateConnection = false;
    bool m_saveTokenForSign = false;
    TokenResponse m_token;
    QList<CertificateDAO> m_certificates;
#if defined(SIGNER_OZM_BUILD)
    // The module that loaded, the reader holding the card and the PKCS#11
    // layer of the smart-card import under way.
    QString m_moduleName;
    QPointer<SmartCardReader> m_reader;
    P11Core *m_p11Core = nullptr;
#endif

    static inline ImportFlow *instance = nullptr;
};
