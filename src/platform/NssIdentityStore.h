#pragma once

#include "IdentityStore.h"

#include <QMutex>
#include <QSet>

struct NSSInitContextStr;
struct PK11SlotInfoStr;
struct CERTCertificateStr;

// Identities in the user's NSS shared database (sql:$HOME/.pki/nssdb), the
// store that browsers and document tools of the desktop read for signing
// certificates. One NSS context stays open while the object lives; NSS counts
// its users, so other users in the process (the web engine) keep working.
// Listing may run on another thread than the other operations.
class NssIdentityStore : public IdentityStore
{
public:
    // The database folder; empty means $HOME/.pki/nssdb. A missing folder is
    // created (0700) with a database without password.
    explicit NssIdentityStore(const QString &databaseDir = QString());
    ~NssIdentityStore() override;
    NssIdentityStore(const NssIdentityStore &) = delete;
    NssIdentityStore &operator=(const NssIdentityStore &) = delete;

    static QString defaultDirectory();

    bool isOpen() const override;
    QList<QByteArray> identities() override;
    bool identitiesCurrent() override;
    QList<QByteArray> findBySerial(const QByteArray &serialNumber) override;
    bool contains(const QByteArray &certificateDer) override;
    SignResult signDigest(const QByteArray &certificateDer, const QByteArray &sha256,
                          QByteArray *signature) override;
    std::unique_ptr<Key> keyOf(const QByteArray &certificateDer) override;
    ImportResult importPkcs12(const QByteArray &pkcs12, const QString &password) override;
    bool needsLogin() override;
    bool login(const QString &password) override;

private:
    bool open(const QString &databaseDir);
    bool hasKey(CERTCertificateStr *cert);
    CERTCertificateStr *findCertificate(const QByteArray &der);
    QList<QByteArray> listIdentities();
    QList<QByteArray> listUserCertificates();
    QSet<QByteArray> privateKeyIds();
    QByteArray databaseStamp();
    void forgetListing();

    NSSInitContextStr *m_context = nullptr;
    PK11SlotInfoStr *m_slot = nullptr;
    QString m_databaseDir;
    // The last listing, and the state of the database files and login it saw.
    QMutex m_listing;
    QList<QByteArray> m_listed;
    QByteArray m_listedStamp;
};
