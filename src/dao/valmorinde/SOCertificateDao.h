#pragma once

#include "dao/CertificateDAO.h"
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/KeychainSigner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <openssl/types.h>

class IdentityStore;

// The operating system's keychain as a second home for A1 certificates: its
// ICP-Brasil identities are listed as A1 records and sign digests themselves,
// so their keys never leave it. Plain class; create one where needed. Its
// listing can run on a thread of its own (whenCurrent); everything else runs
// on the window's thread.
class SOCertificateDao : public KeychainCertificateSource, public KeychainSigner
{
public:
    // The store is not owned; by default the platform's own.
    explicit SOCertificateDao(IdentityStore *store = nullptr);
    ~SOCertificateDao() override;
    SOCertificateDao(const SOCertificateDao &) = delete;
    SOCertificateDao &operator=(const SOCertificateDao &) = delete;

    QList<CertificateDAO> findSOCertificates() override;
    // Lists the store and parses the identities not met before on a thread
    // of its own, then calls done; at once when nothing changed.
    void whenCurrent(QObject *context, std::function<void()> done) override;
    // The unexpired ICP-Brasil keychain certificate with that serial, or an empty record.
    CertificateDAO findCertificateBySerial(const QString &serial) override;
    // Base64 signature of a Base64 SHA-256 digest; empty on failure, or
    // Config::keyUnavailableText when the identity's key cannot be used.
    QString SOSign(const QString &base64Hash, const QString &serial);
    QString sign(const QString &base64Hash, const QString &serial) override;
    std::unique_ptr<Signing> signingWith(const QString &serial) override;
    // Places the identity of a PKCS#12 file (given as a URL text) in the keychain.
    bool saveCertificateInKeyStore(const QString &fileUrl, const QString &password);

    // The keychain's own password, when it has one and is still locked.
    bool needsLogin();
    bool login(const QString &password);

    static CertificateDAO getCertificateDetails(X509 *cert);
    static QString getOrganizationName(X509 *cert);
    // An ICP-Brasil end-user certificate: the only kind the lists show.
    static bool isListedKind(X509 *cert);

private:
    // What the lists and the search by serial need of one identity's certificate.
    struct Parsed
    {
        bool icpBrasil = false;
        bool listed = false; // an ICP-Brasil end-user certificate
        CertificateDAO record;
    };
    // One listing of the store: its identities, each one's parsing, and the
    // records of the listed kind in the store's order.
    struct Listing
    {
        QList<QByteArray> identities;
        QHash<QByteArray, Parsed> parsed;
        QList<CertificateDAO> records;
    };
    static Parsed readIdentity(const QByteArray &der);
    static Listing listingOf(const QList<QByteArray> &identities,
                             const QHash<QByteArray, Parsed> &known);
    const Parsed &parsedOf(const QByteArray &der);
    // DER of the first identity that the search by serial accepts; empty if none.
    QByteArray certificateBySerial(const QString &serial);
    void listOffThread();
    void listed(const Listing &listing);

    IdentityStore *m_store;
    // The identities met so far by DER, so an unchanged keychain is not parsed again.
    QHash<QByteArray, Parsed> m_parsed;
    Listing m_listing;
    // The last listing's answer and what it depends on: the store's listing,
    // the valid cards' serials (read when something was listed), and the
    // time it was made and the first expiry still to come (msecs since the
    // epoch).
    struct Answer
    {
        QList<QByteArray> identities;
        QStringList cardSerials;
        bool anyListed = false;
        qint64 since = 0;
        qint64 until = std::numeric_limits<qint64>::max();
        QList<CertificateDAO> records;
    };
    Answer m_answer;
    // The listing thread, the object its result is handed to on the window's
    // thread, and who waits for it.
    std::thread m_worker;
    std::unique_ptr<QObject> m_receiver;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_waiting;
};
