#pragma once

#include "dao/CertificateDAO.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class QDateTime;
class QTimer;
class SignatureController;

// The certificates a screen or a flow shows, copied as display rows from the
// lists of the certificate table. Each instance is an independent list.
// GUI thread only.
class CertificadoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct Certificado
    {
        QString serial;
        QString name;
        QString issuer;
        QString identifier;
        QString type;
        QString validity;
        bool valid = false;
        QString psc;
        bool connection = false;
        QString statusDescription;
    };

    enum CertificadoRole {
        NameRole = 0,
        IdentifierRole = Qt::UserRole,
        IssuerRole,
        TypeRole,
        SerialRole,
        ValidityRole,
        ValidRole,
#if !defined(SIGNER_OZM_BUILD)
        PscRole,
        CertificateConnection,
        StatusDescriptionRole,
#endif
    };
    Q_ENUM(CertificadoRole)

#if !defined(SIGNER_OZM_BUILD)
    static constexpr int REFRESH_INTERVAL_MS = 3000;
#endif

    explicit CertificadoModel(QObject *parent = nullptr);
    ~CertificadoModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QVariantMap get(int row) const;
    Q_INVOKABLE void append(QString serial, QString name, QString identifier, QString type,
                            QString issuer, QString validity, bool valid);
    Q_INVOKABLE void set(int row, QString serial, QString name, QString identifier, QString type,
                         QString issuer, QString validity, bool valid);
    // Deletes the row's certificate from the table, then removes the row.
    Q_INVOKABLE void remove(int row);
#if !defined(SIGNER_OZM_BUILD)
    Q_INVOKABLE void removeConnectionCertificate();
#endif
    // Empties the list only.
    Q_INVOKABLE void removeAll();
#if !defined(SIGNER_OZM_BUILD)
    // Deletes every listed certificate from the table and empties the list.
    Q_INVOKABLE void deleteAll();
    Q_INVOKABLE void startTimer();
    Q_INVOKABLE void stopTimer();
#endif
    Q_INVOKABLE int onClicked(int row, bool isChosen);
#if !defined(SIGNER_OZM_BUILD)
    // True when NO connected certificate is present.
    Q_INVOKABLE bool connectionCertificateExists();
#endif
    Q_INVOKABLE void loadAll();
    // As loadAll(), from records already read: start-up reads them once for
    // every list.
    void loadFrom(const QList<CertificateDAO> &certs);
    // Fills every list from one reading of the certificates, then calls
    // filled. Valmorinde lists the keychain off the window's thread first, so
    // the window keeps drawing meanwhile; the lists must live until then (the
    // first one stands for them all).
    static void loadAllOnce(const QList<CertificadoModel *> &lists, std::function<void()> filled);
#if !defined(SIGNER_OZM_BUILD)
    Q_INVOKABLE void loadA1AndHSM();
#endif

    void append(const CertificateDAO &cert);
    void appendList(const QList<CertificateDAO> &certs);
    void loadAllValid();
    void loadAllByLegalIdentifier(const QString &identifier);
    void loadSoonToExpire();
    // Drops the row from the list; the table keeps the certificate.
    void popOnlyFromMemory(int row);
    int getLength() const;
    QString getFirstSerial() const;
#if !defined(SIGNER_OZM_BUILD)
    // The user's removal: the first row with the serial, also deleted from the table.
    void removeBySerial(const QString &serial);
#endif
    // Leaves the first row with the serial out of the list; the table keeps it.
    void removeFromListBySerial(const QString &serial);
    QString getIdentifierFromSerial(const QString &serial) const;
#if defined(SIGNER_OZM_BUILD)
    // Reloads the valid certificates and hands the chosen serial to the
    // controller's signLocalDocStep4.
    void chooseCert(SignatureController *controller);
#endif

#if !defined(SIGNER_OZM_BUILD)
    bool refreshTimerActive() const;
#endif

public slots:
#if !defined(SIGNER_OZM_BUILD)
    // Periodic reload while the refresh timer runs; when the keychain changed,
    // once its listing (off the window's thread) is in.
    void tokenVerificationSlot();
#endif

private:
    static Certificado rowFromRecord(const CertificateDAO &cert);
    static Certificado rowFromRecord(const CertificateDAO &cert, const QString &validityText);
    void appendRow(const Certificado &row);
    void removeRow(int row);
    int rowOfSerial(const QString &serial) const;
    void emptyList();
#if !defined(SIGNER_OZM_BUILD)
    void reload();
    // The rows of the records, in the order they are shown.
    QList<Certificado> rowsOf(const QList<CertificateDAO> &certs);
    void loadRows(const QList<Certificado> &rows);
    void mergeRows(const QList<Certificado> &fresh);
    QString validityText(const QDateTime &validity);
#endif

    QList<Certificado> m_rows;
#if !defined(SIGNER_OZM_BUILD)
    QTimer *m_timer = nullptr;
    // A reload waits for the keychain's listing.
    bool m_reloadPending = false;
    // Shown validity texts by date (msecs since the epoch).
    QHash<qint64, QString> m_validityTexts;
    // What the last reload read and made: while the rows are untouched since,
    // the records read the same and no validity was reached (msecs since the
    // epoch), a reload has nothing to change (bench/idle_certificates at 2000
    // identities: 0.53 % of a core on the page, 0.93 % before, under load).
    struct Reloaded
    {
        QList<CertificateDAO> records;
        QList<Certificado> rows;
        qint64 since = 0;
        qint64 until = 0;
    };
    Reloaded m_reloaded;
#endif
};
