#pragma once

#include "crypto/OpenSslPtr.h"
#include "dao/valmorinde/KeychainSigner.h"
#include "gateway/GatewayCertificateChoice.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>

class CertificateManager;

// The certificate choice of a gateway session: lists the valid A1 and A3
// certificates, lets the user choose one (or picks it for a session the
// one-time-password page started), obtains the password or PIN that unlocks
// it and later opens its key. Passwords and PINs never reach the log.
class SlotCertificateToken : public GatewayCertificateChoice
{
    Q_OBJECT

public:
    explicit SlotCertificateToken(QObject *parent = nullptr);
    ~SlotCertificateToken() override;

    void start(const GatewayChoiceRequest &request) override;
    bool hasCertificate() const override;
    CertificateDAO certificate() const override;
    EVP_PKEY *loadPkey(CertificateDAO &certificate) override;
    void releaseKey() override;
    QString keychainSign(const QString &base64Hash, const CertificateDAO &certificate) override;

    void loadSlot(bool restrictNoA1, bool);
    void openCertificateSession();
    // Throws CertificateError* when the list is empty.
    CertificateDAO getCertificate(const QString &alias) const;

    QList<CertificateDAO> certificates() const { return m_certificates; }
    int position() const { return m_position; }

    static QString title() { return QStringLiteral("Conexão"); }
    // The valid certificates a session may use: no cloud (HSM) certificates.
    static QList<CertificateDAO> validA1A3();
    // The entries of the choice dialog, one per certificate, as shown.
    static QVector<QString> shownNames(const QList<CertificateDAO> &certificates);
    // The question of the choice dialog, naming who asks for access.
    static QString requesterText(const QString &company, const QString &host);

public slots:
    void selectCert(int selectedCert);
    void cancelSelection();
    void receivePassword(QString pass);
    void canceled();
    void wrongPasswordInserted();
    void wrongPasswordInsertedAction();
    void wrongPasswordInsertedCancelAction();
    void returnToChoice();

private:
    bool isNamed(const CertificateDAO &certificate) const;
    void showChoice();
    void openA1(const CertificateDAO &certificate);
    void openA3(const CertificateDAO &certificate);
    void tokenFailed(const QString &message);
    void replaceManager(CertificateManager *manager);
    EvpPkeyPtr cachedKey(const CertificateDAO &certificate);

    GatewayChoiceRequest m_request;
    QList<CertificateDAO> m_certificates;
    QString m_masterPassword;
    QMap<QString, QString> m_pins;
    int m_position = 0;
    int m_a1Count = 0;
    bool m_loaded = false;
    bool m_a3Only = false;
    bool m_forceChoice = false;
    QPointer<CertificateManager> m_manager;
    CertificateManager *m_keyManager = nullptr;
    EvpPkeyPtr m_key;
    // A keychain certificate's signing, begun at the first hash of a request
    // and ended with the request (releaseKey).
    std::unique_ptr<KeychainSigner::Signing> m_keychainSigning;
    QString m_keychainSerial;
    EvpPkeyPtr m_cachedKey;
};
