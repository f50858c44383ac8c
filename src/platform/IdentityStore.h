#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The user's own store of identities (certificates with their private keys),
// shared with the other programs of the desktop. Private keys never leave it:
// the store signs digests itself. GUI thread only, but for identities() where
// an implementation says otherwise.
class IdentityStore
{
public:
    enum class SignResult { Signed, NoKey, Unsupported, Failed };
    enum class ImportResult { Imported, WrongPassword, Locked, Failed };

    virtual ~IdentityStore() = default;

    // False when the store could not be opened; every operation then finds nothing.
    virtual bool isOpen() const = 0;

    // DER of the certificates that have a private key in the store, in the store's order.
    virtual QList<QByteArray> identities() = 0;
    // Whether identities() would answer from its last listing, without listing again.
    virtual bool identitiesCurrent() { return false; }
    // The DER of the identity whose certificate carries that serial number
    // (its content bytes, big-endian); empty when there is none.
    virtual QList<QByteArray> findBySerial(const QByteArray &serialNumber) = 0;
    virtual bool contains(const QByteArray &certificateDer) = 0;

    // Signs a SHA-256 digest with the key of the identity whose certificate
    // has these DER bytes: RSA PKCS#1 v1.5 over the digest's DigestInfo.
    virtual SignResult signDigest(const QByteArray &certificateDer, const QByteArray &sha256,
                                  QByteArray *signature) = 0;

    // One identity's key, looked up once, signing many digests as signDigest does.
    class Key
    {
    public:
        virtual ~Key() = default;
        virtual SignResult sign(const QByteArray &sha256, QByteArray *signature) = 0;
    };
    // The key of the identity with these DER bytes; by default each digest
    // goes through signDigest.
    virtual std::unique_ptr<Key> keyOf(const QByteArray &certificateDer);

    // Adds the certificate and key of a PKCS#12 file. Importing the same file
    // again leaves one copy. A wrong password adds nothing.
    virtual ImportResult importPkcs12(const QByteArray &pkcs12, const QString &password) = 0;

    // Whether the store is protected by a password of its own and still locked.
    virtual bool needsLogin() = 0;
    virtual bool login(const QString &password) = 0;

    // The store of this platform, shared by the whole program.
    static IdentityStore &system();
    // What the system store is, as the log names it.
    static QString systemName();
};
