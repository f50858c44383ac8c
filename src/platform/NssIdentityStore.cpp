// NSS headers first: one of their structures has a member named like a Qt keyword.
#include <cert.h>
#include <cryptohi.h>
#include <keyhi.h>
#include <nss.h>
#include <p12.h>
#include <pk11pub.h>
#include <prerror.h>
#include <secerr.h>
#include <secoid.h>

#include "NssIdentityStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSet>

#include <memory>

#include <sys/stat.h>

namespace {

// Token label of the database when this process opens it first.
const char kTokenDescription[] = "Valmorinde Identities";

// The deleters here let unique_ptr end what NSS hands out, each with the call NSS pairs with that
// kind of object. unique_ptr skips a null pointer, so none of them tests for one. Certificates are
// reference counted: this one gives back a single reference.
struct CertDeleter
{
    void operator()(CERTCertificate *cert) const { CERT_DestroyCertificate(cert); }
};
struct CertListDeleter
{
    void operator()(CERTCertList *list) const { CERT_DestroyCertList(list); }
};
struct KeyDeleter
{
    void operator()(SECKEYPrivateKey *key) const { SECKEY_DestroyPrivateKey(key); }
};
struct DecoderDeleter
{
    void operator()(SEC_PKCS12DecoderContext *context) const { SEC_PKCS12DecoderFinish(context); }
};
using CertPtr = std::unique_ptr<CERTCertificate, CertDeleter>;
using CertListPtr = std::unique_ptr<CERTCertList, CertListDeleter>;
using KeyPtr = std::unique_ptr<SECKEYPrivateKey, KeyDeleter>;
using DecoderPtr = std::unique_ptr<SEC_PKCS12DecoderContext, DecoderDeleter>;
struct KeyListDeleter
{
    void operator()(SECKEYPrivateKeyList *list) const { SECKEY_DestroyPrivateKeyList(list); }
};
// PK11_FindGenericObjects returns a chain, and this call frees the whole chain. An ObjectsPtr must
// therefore hold the head alone, not an object reached by stepping along it.
struct ObjectsDeleter
{
    void operator()(PK11GenericObject *objects) const { PK11_DestroyGenericObjects(objects); }
};
// PR_FALSE frees the memory without zeroing it first. The listing puts only certificate IDs and
// certificates in its arena, nothing secret.
struct ArenaDeleter
{
    void operator()(PLArenaPool *arena) const { PORT_FreeArena(arena, PR_FALSE); }
};
using KeyListPtr = std::unique_ptr<SECKEYPrivateKeyList, KeyListDeleter>;
using ObjectsPtr = std::unique_ptr<PK11GenericObject, ObjectsDeleter>;
using ArenaPtr = std::unique_ptr<PLArenaPool, ArenaDeleter>;

// The item borrows the bytes and copies nothing: the array must outlive the item and stay
// unchanged meanwhile. SECItem has no const form, hence the const_cast; use the item only for
// calls that read it.
SECItem itemOf(const QByteArray &bytes)
{
    SECItem item;
    item.type = siBuffer;
    item.data = reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.constData()));
    item.len = static_cast<unsigned int>(bytes.size());
    return item;
}

// Copies the bytes, so the NSS item may be freed right after, as the key listing and the signing
// do.
QByteArray bytesOf(const SECItem &item)
{
    return QByteArray(reinterpret_cast<const char *>(item.data), int(item.len));
}

QByteArray bytesOf(const CK_ATTRIBUTE &attribute)
{
    return QByteArray(static_cast<const char *>(attribute.pValue), int(attribute.ulValueLen));
}

// DER puts a zero byte before a positive integer whose top bit is set, so 00 9A 3F and 9A 3F are
// the same serial number; both come out as 9A 3F. The last byte is kept, so a lone 00 stays 00.
QByteArray withoutLeadingZeros(QByteArray number)
{
    while (number.size() > 1 && number.at(0) == '\0')
        number.remove(0, 1);
    return number;
}

// The PKCS#12 password as the decoder takes it: UCS-2 big-endian with a
// terminating zero character.
QByteArray ucs2Password(const QString &password)
{
    // "aé" becomes 00 61 00 E9 00 00: two bytes for each UTF-16 unit, high byte first, then the
    // terminator. That is (2 + 1) * 2 = 6 bytes, reserved at once: growing step by step could
    // leave pieces of the password in freed memory, out of reach of wipe().
    QByteArray bytes;
    bytes.reserve((password.size() + 1) * 2);
    for (const QChar c : password) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    bytes.append('\0');
    bytes.append('\0');
    return bytes;
}

// Overwrites the buffer before letting go of it; clear() alone would give it back with the content
// still there. If a copy shares the buffer, fill() detaches first and the copy keeps the text, so
// do not copy a secret that is to be wiped.
void wipe(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

// A nickname for a certificate the file names none for, or one already taken.
SECItem *nicknameCollision(SECItem *oldNickname, PRBool *cancel, void *arg)
{
    auto *cert = static_cast<CERTCertificate *>(arg);
    if (!cancel || !cert)
        return nullptr;
    *cancel = PR_FALSE;
    char *nickname = CERT_MakeCANickname(cert);
    if (!nickname)
        return nullptr;
    const size_t length = strlen(nickname);
    // The new name has to differ from the refused one. When NSS makes the same name again there is
    // no other to offer: null is returned, with an error code set for nssError() to report.
    if (oldNickname && oldNickname->data && oldNickname->len == length
        && strncmp(reinterpret_cast<const char *>(oldNickname->data), nickname, length) == 0) {
        PORT_Free(nickname);
        PORT_SetError(SEC_ERROR_IO);
        return nullptr;
    }
    SECItem *result = PORT_ZNew(SECItem);
    if (!result) {
        PORT_Free(nickname);
        return nullptr;
    }
    // The item takes over the string, so it is not freed here, and both pass to the caller. The
    // length leaves out the terminating zero, as the comparison above does.
    result->data = reinterpret_cast<unsigned char *>(nickname);
    result->len = static_cast<unsigned int>(length);
    return result;
}

// Reads the calling thread's last NSS error, so call it straight after the failure, before another
// NSS call replaces the code. The text is number and name, such as "-8192 SEC_ERROR_IO"; a code
// without a name leaves the number and a space.
QString nssError()
{
    const PRErrorCode code = PORT_GetError();
    const char *name = PR_ErrorToName(code);
    return QString::number(code) + QLatin1Char(' ') + QString::fromLatin1(name ? name : "");
}

// Only a folder made here is closed to other users (0700); one that exists already keeps its
// permissions.
bool ensureFolder(const QString &path)
{
    if (QDir(path).exists())
        return true;
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner);
}

} // namespace

// A failed open throws nothing: the object stays without a slot, isOpen() says false, listings are
// empty and imports fail.
NssIdentityStore::NssIdentityStore(const QString &databaseDir)
{
    if (!open(databaseDir.isEmpty() ? defaultDirectory() : databaseDir))
        qWarning().noquote() << "Identity store unavailable:" << nssError();
}

NssIdentityStore::~NssIdentityStore()
{
    // The slot reference goes first, because NSS reports a context as busy while references to its
    // objects are held.
    if (m_slot)
        PK11_FreeSlot(m_slot);
    if (m_context && NSS_ShutdownContext(m_context) != SECSuccess)
        qDebug().noquote() << "Identity store still in use at shutdown:" << nssError();
}

QString NssIdentityStore::defaultDirectory()
{
    return QDir::homePath() + QStringLiteral("/.pki/nssdb");
}

bool NssIdentityStore::open(const QString &databaseDir)
{
    if (!ensureFolder(databaseDir))
        return false;
    m_databaseDir = databaseDir;
    NSSInitParameters parameters = {};
    parameters.length = sizeof(parameters);
    parameters.dbTokenDescription = const_cast<char *>(kTokenDescription);
    // The sql: prefix selects the SQLite form of the database, whose files cert9.db and key4.db
    // databaseStamp() watches.
    const QByteArray config = QStringLiteral("sql:%1").arg(databaseDir).toUtf8();
    m_context = NSS_InitContext(config.constData(), "", "", "", &parameters, NSS_INIT_NOROOTINIT);
    if (!m_context)
        return false;
    // The label applies only when this call is the one that opened the database. If NSS was
    // already running in the process, no slot may carry it, and the internal key slot is taken
    // instead.
    m_slot = PK11_FindSlotByName(kTokenDescription);
    if (!m_slot)
        m_slot = PK11_GetInternalKeySlot();
    // A new database has no user password set; the empty one lets it be used without a login. A
    // failure here is only logged, and the store still counts as open.
    if (m_slot && PK11_NeedUserInit(m_slot) && PK11_InitPin(m_slot, nullptr, "") != SECSuccess)
        qDebug().noquote() << "Identity store password not set:" << nssError();
    return m_slot != nullptr;
}

bool NssIdentityStore::isOpen() const
{
    return m_slot != nullptr;
}

// True only for a database that has a password not yet given. Without a slot it is false, so it
// does not tell whether the store can be used; isOpen() does.
bool NssIdentityStore::needsLogin()
{
    return m_slot && PK11_NeedLogin(m_slot) && !PK11_IsLoggedIn(m_slot, nullptr);
}

// A correct password leaves the token logged in. That turns the first word of databaseStamp() from
// "locked" to "open", so the next identities() lists again, this time by the keys themselves.
bool NssIdentityStore::login(const QString &password)
{
    if (!m_slot)
        return false;
    QByteArray utf8 = password.toUtf8();
    const bool ok = PK11_CheckUserPassword(m_slot, utf8.constData()) == SECSuccess;
    wipe(utf8);
    return ok;
}

// A locked token hides its private keys, so a key search would find none; the certificate's trust
// flags answer instead.
bool NssIdentityStore::hasKey(CERTCertificate *cert)
{
    if (needsLogin())
        return CERT_IsUserCert(cert);
    KeyPtr key(PK11_FindPrivateKeyFromCert(m_slot, cert, nullptr));
    return key != nullptr;
}

// Listing reads every certificate object of the database; while the database
// files and the login are as the last listing saw them, that listing still
// holds. The stamp is taken first, so a change made during a listing is seen
// by the next one. One listing at a time: a caller on another thread waits
// for it and takes its result.
QList<QByteArray> NssIdentityStore::identities()
{
    if (!m_slot)
        return {};
    const QMutexLocker lock(&m_listing);
    const QByteArray stamp = databaseStamp();
    if (stamp != m_listedStamp) {
        m_listed = listIdentities();
        m_listedStamp = stamp;
    }
    return m_listed;
}

// A stamp starts with "locked" or "open" and so is never empty: after clearing, no stamp can match
// and the next identities() must read the database.
void NssIdentityStore::forgetListing()
{
    const QMutexLocker lock(&m_listing);
    m_listedStamp.clear();
}

bool NssIdentityStore::identitiesCurrent()
{
    const QMutexLocker lock(&m_listing);
    // Without a slot identities() returns an empty list at once, so there is nothing to refresh
    // and the answer is true.
    return !m_slot || databaseStamp() == m_listedStamp;
}

// Size, inode, change and modification times (in nanoseconds) of the files
// any writer of the database touches, and whether a login is still needed.
QByteArray NssIdentityStore::databaseStamp()
{
    QByteArray stamp = needsLogin() ? "locked" : "open";
    for (const char *name : {"cert9.db", "cert9.db-journal", "cert9.db-wal", "key4.db",
                             "key4.db-journal", "key4.db-wal", "pkcs11.txt"}) {
        struct stat info = {};
        const QByteArray path = QFile::encodeName(m_databaseDir) + '/' + name;
        // The separator is added even for a missing file, which adds nothing more. A journal that
        // appears or goes therefore changes the stamp, and each file keeps its place in it.
        stamp += ' ';
        if (::stat(path.constData(), &info) != 0)
            continue;
        // Size alone would miss a rewrite of equal length. The inode shows a file replaced by
        // another, and the nanoseconds tell apart two writes within one second.
        for (const qint64 value : {qint64(info.st_size), qint64(info.st_ino),
                                   qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                                   qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)})
            stamp += QByteArray::number(value) + ':';
    }
    return stamp;
}

// Before login the keys are hidden: the certificates' trust says which are
// the user's.
QList<QByteArray> NssIdentityStore::listUserCertificates()
{
    QList<QByteArray> result;
    CertListPtr list(PK11_ListCertsInSlot(m_slot));
    if (!list)
        return result;
    for (CERTCertListNode *node = CERT_LIST_HEAD(list.get()); !CERT_LIST_END(node, list.get());
         node = CERT_LIST_NEXT(node)) {
        if (CERT_IsUserCert(node->cert))
            result.append(bytesOf(node->cert->derCert));
    }
    return result;
}

// The key IDs (CKA_ID) of the slot's private keys.
QSet<QByteArray> NssIdentityStore::privateKeyIds()
{
    QSet<QByteArray> ids;
    KeyListPtr keys(PK11_ListPrivKeysInSlot(m_slot, nullptr, nullptr));
    if (!keys)
        return ids;
    for (SECKEYPrivateKeyListNode *node = PRIVKEY_LIST_HEAD(keys.get());
         !PRIVKEY_LIST_END(node, keys.get()); node = PRIVKEY_LIST_NEXT(node)) {
        if (SECItem *id = PK11_GetLowLevelKeyIDForPrivateKey(node->key)) {
            ids.insert(bytesOf(*id));
            // NSS allocated the item itself for the caller, so PR_TRUE frees the structure along
            // with its data.
            SECITEM_FreeItem(id, PR_TRUE);
        }
    }
    return ids;
}

// A certificate is an identity when a private key shares its key ID, the
// match PK11_FindPrivateKeyFromCert makes. The keys are listed once and each
// certificate object is read once (ID and DER together): no key search and
// no trust lookup per certificate, which NSS makes by scanning the database.
// bench/list_certificates at 200 identities: 0.52 of a bare PK11_ListCerts
// listing with parsing (the per-certificate key search made it 1.6 at 2000).
QList<QByteArray> NssIdentityStore::listIdentities()
{
    if (needsLogin())
        return listUserCertificates();
    QList<QByteArray> result;
    const QSet<QByteArray> keyIds = privateKeyIds();
    // Without private keys no certificate can be an identity, so the certificate objects are not
    // read at all.
    if (keyIds.isEmpty())
        return result;
    ObjectsPtr objects(PK11_FindGenericObjects(m_slot, CKO_CERTIFICATE));
    ArenaPtr arena(PORT_NewArena(DER_DEFAULT_CHUNKSIZE));
    for (PK11GenericObject *object = objects.get(); object && arena;
         object = PK11_GetNextGenericObject(object)) {
        // Null pointers and zero lengths ask NSS to allocate the values in the arena. They stay
        // there until the listing ends, which is why the results are copied out with bytesOf(). If
        // the arena could not be made, the loop does not run and the list is empty.
        CK_ATTRIBUTE attributes[] = {{CKA_ID, nullptr, 0}, {CKA_VALUE, nullptr, 0}};
        if (PK11_ReadRawAttributes(arena.get(), PK11_TypeGeneric, object, attributes, 2)
                == SECSuccess
            && keyIds.contains(bytesOf(attributes[0])))
            result.append(bytesOf(attributes[1]));
    }
    return result;
}

// Serial numbers are unique only within one issuer, so several certificates may match. Both sides
// lose their leading zeros: a caller may pass 9A 3F for a certificate that stores 00 9A 3F.
QList<QByteArray> NssIdentityStore::findBySerial(const QByteArray &serialNumber)
{
    QList<QByteArray> result;
    const QByteArray wanted = withoutLeadingZeros(serialNumber);
    for (const QByteArray &der : identities()) {
        CertPtr cert(findCertificate(der));
        if (cert && withoutLeadingZeros(bytesOf(cert->serialNumber)) == wanted)
            result.append(der);
    }
    return result;
}

bool NssIdentityStore::contains(const QByteArray &certificateDer)
{
    CertPtr cert(findCertificate(certificateDer));
    return cert && hasKey(cert.get());
}

// The caller owns the returned reference and should put it in a CertPtr at once. Null means no
// slot, an empty DER or no such certificate in the slot.
CERTCertificate *NssIdentityStore::findCertificate(const QByteArray &der)
{
    if (!m_slot || der.isEmpty())
        return nullptr;
    const SECItem item = itemOf(der);
    return PK11_FindCertFromDERCertItem(m_slot, &item, nullptr);
}

namespace {

// A key found in the database, or why there is none to sign with.
class NssKey : public IdentityStore::Key
{
public:
    explicit NssKey(IdentityStore::SignResult missing) : m_missing(missing) {}
    explicit NssKey(KeyPtr key) : m_key(std::move(key)) {}

    IdentityStore::SignResult sign(const QByteArray &sha256, QByteArray *signature) override
    {
        // A keyless object carries the reason found by keyOf(), so the caller learns it at the
        // first signature instead of from a null key.
        if (!m_key)
            return m_missing;
        if (sha256.size() != 32)
            return IdentityStore::SignResult::Failed;
        SECItem digest = itemOf(sha256);
        SECItem result = {siBuffer, nullptr, 0};
        // SGN_Digest takes a finished digest and does not hash again; the algorithm ID goes into
        // the signed data, so it must match the digest. That is why other lengths than SHA-256's
        // 32 bytes are turned away above.
        if (SGN_Digest(m_key.get(), SEC_OID_SHA256, &result, &digest) != SECSuccess) {
            qDebug().noquote() << "error:" << nssError();
            return IdentityStore::SignResult::Failed;
        }
        if (signature)
            *signature = bytesOf(result);
        // NSS allocated only the data; the item itself is on the stack, hence PR_FALSE, unlike in
        // privateKeyIds().
        SECITEM_FreeItem(&result, PR_FALSE);
        return IdentityStore::SignResult::Signed;
    }

private:
    KeyPtr m_key;
    IdentityStore::SignResult m_missing = IdentityStore::SignResult::NoKey;
};

// Each digest signed through the store, which finds the key every time.
class StoreKey : public IdentityStore::Key
{
public:
    // Keeps a reference to the store, which must outlive this key, and its own copy of the
    // certificate.
    StoreKey(IdentityStore &store, const QByteArray &der) : m_store(store), m_der(der) {}
    IdentityStore::SignResult sign(const QByteArray &sha256, QByteArray *signature) override
    {
        return m_store.signDigest(m_der, sha256, signature);
    }

private:
    IdentityStore &m_store;
    QByteArray m_der;
};

} // namespace

// The default for stores that implement only signDigest(). A store whose signDigest() goes through
// keyOf(), as the NSS one does, must override keyOf() too, or the two would call each other
// without end.
std::unique_ptr<IdentityStore::Key> IdentityStore::keyOf(const QByteArray &certificateDer)
{
    return std::make_unique<StoreKey>(*this, certificateDer);
}

// Finds the key once, so a caller with several digests pays for one search. Never returns null: a
// missing certificate, a locked database and a missing key all give NoKey, and a key that is not
// RSA gives Unsupported.
std::unique_ptr<IdentityStore::Key> NssIdentityStore::keyOf(const QByteArray &certificateDer)
{
    CertPtr cert(findCertificate(certificateDer));
    if (!cert || needsLogin())
        return std::make_unique<NssKey>(SignResult::NoKey);
    KeyPtr key(PK11_FindPrivateKeyFromCert(m_slot, cert.get(), nullptr));
    if (!key)
        return std::make_unique<NssKey>(SignResult::NoKey);
    if (SECKEY_GetPrivateKeyType(key.get()) != rsaKey)
        return std::make_unique<NssKey>(SignResult::Unsupported);
    return std::make_unique<NssKey>(std::move(key));
}

IdentityStore::SignResult NssIdentityStore::signDigest(const QByteArray &certificateDer,
                                                       const QByteArray &sha256,
                                                       QByteArray *signature)
{
    return keyOf(certificateDer)->sign(sha256, signature);
}

IdentityStore::ImportResult NssIdentityStore::importPkcs12(const QByteArray &pkcs12,
                                                           const QString &password)
{
    if (!m_slot || pkcs12.isEmpty())
        return ImportResult::Failed;
    if (needsLogin())
        return ImportResult::Locked;
    forgetListing();
    QByteArray secret = ucs2Password(password);
    // The item points into secret, so secret must stay whole until the decoder is finished; only
    // then is it wiped, at the end.
    SECItem passwordItem = itemOf(secret);
    DecoderPtr decoder(SEC_PKCS12DecoderStart(&passwordItem, m_slot, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr));
    ImportResult result = ImportResult::Failed;
    if (decoder) {
        SECItem data = itemOf(pkcs12);
        // The whole file is fed in one piece, then its integrity code is checked with the
        // password. The error code is read before any other NSS call, to tell a wrong password
        // from a damaged file.
        if (SEC_PKCS12DecoderUpdate(decoder.get(), data.data, data.len) != SECSuccess
            || SEC_PKCS12DecoderVerify(decoder.get()) != SECSuccess) {
            if (PORT_GetError() == SEC_ERROR_BAD_PASSWORD)
                result = ImportResult::WrongPassword;
        } else if (SEC_PKCS12DecoderValidateBags(decoder.get(), nicknameCollision) == SECSuccess
                   && SEC_PKCS12DecoderImportBags(decoder.get()) == SECSuccess) {
            // Reached only after ValidateBags has settled the nicknames, through nicknameCollision
            // where needed, and ImportBags has written to the database.
            result = ImportResult::Imported;
        }
        if (result != ImportResult::Imported)
            qDebug().noquote() << "PKCS#12 import failed:" << nssError();
    }
    decoder.reset();
    wipe(secret);
    return result;
}

IdentityStore &IdentityStore::system()
{
    static NssIdentityStore store;
    return store;
}

QString IdentityStore::systemName()
{
    return QStringLiteral("Linux NSS database");
}
