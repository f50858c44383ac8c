/*
 * Drives a PKCS#11 module through its function table, both to read certificates and to sign.
 * load() has to succeed first, because it fills the table that the later module calls go through.
 * Signing also needs openSigningSession(), which leaves the session and key handles that sign()
 * uses, while certificates() needs only load(). Both paths find their tokens through tokenSlots()
 * and their objects through find().
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <vector>

namespace Bench {

// A PKCS#11 module reached the way a bare program reaches it: dlopen, the
// function list and direct calls, none of the client's classes. The module
// may already be initialised by the client in this process; it is never
// finalised here.
class BarePkcs11
{
public:
    ~BarePkcs11()
    {
        // The session goes first, since the function table belongs to the module and must not be
        // used after dlclose.
        if (m_session)
            m_functions->C_CloseSession(m_session);
        if (m_handle)
            dlclose(m_handle);
    }

    bool load(const QString &module)
    {
        m_handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
        auto getList =
            m_handle ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(m_handle, "C_GetFunctionList"))
                     : nullptr;
        // The order matters: getList fills m_functions, which initialize() then calls through.
        return getList && getList(&m_functions) == CKR_OK && initialize();
    }

    // The slot of the initialised token with that label; -1 when none.
    CK_SLOT_ID slotOf(const QString &label)
    {
        for (CK_SLOT_ID slot : tokenSlots()) {
            CK_TOKEN_INFO info{};
            // The label field is 32 bytes padded with blanks and has no terminating null, hence
            // the fixed length and the trim: "A3TEST" arrives followed by 26 spaces.
            if (m_functions->C_GetTokenInfo(slot, &info) == CKR_OK
                && QString::fromLatin1(reinterpret_cast<const char *>(info.label), 32).trimmed()
                       == label)
                return slot;
        }
        return CK_SLOT_ID(-1);
    }

    // A logged-in session on the token and its private key with id 01.
    bool openSigningSession(const QString &label, const QString &pin)
    {
        const CK_SLOT_ID slot = slotOf(label);
        if (slot == CK_SLOT_ID(-1)
            || m_functions->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &m_session)
                   != CKR_OK)
            return false;
        QByteArray pinBytes = pin.toUtf8();
        const CK_RV login = m_functions->C_Login(m_session, CKU_USER,
                                                 reinterpret_cast<CK_UTF8CHAR *>(pinBytes.data()),
                                                 CK_ULONG(pinBytes.size()));
        // Login state is shared by all of the process's sessions with a token, so a login made
        // elsewhere in the process serves this session too. It has to come before the search,
        // because private objects are hidden until the user is logged in.
        if (login != CKR_OK && login != CKR_USER_ALREADY_LOGGED_IN)
            return false;
        CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
        CK_BYTE id = 0x01;
        CK_ATTRIBUTE wanted[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, &id, sizeof id}};
        const QList<CK_OBJECT_HANDLE> keys = find(m_session, wanted, 2);
        m_key = keys.isEmpty() ? 0 : keys.first();
        // Exactly one match is required: with two keys under the same id the choice would be
        // ambiguous, so that fails just as no key does.
        return keys.size() == 1;
    }

    // Raw PKCS#1 v1.5 signature over the SHA-256 DigestInfo of the digest.
    QByteArray sign(const QByteArray &digest)
    {
        // CKM_RSA_PKCS only pads and signs what it gets, so the hash algorithm has to be named in
        // the input. The 19 bytes here plus a 32-byte digest make 51 bytes to sign.
        static const QByteArray prefix =
            QByteArray::fromHex("3031300d060960864801650304020105000420");
        QByteArray info = prefix + digest;
        CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
        // Room for RSA keys up to 4096 bits; with a larger one C_Sign reports the buffer as too
        // small and the result is empty. A 2048-bit key sets length to 256, and the truncate below
        // cuts the rest.
        QByteArray signature(512, Qt::Uninitialized);
        CK_ULONG length = CK_ULONG(signature.size());
        // C_Sign ends the operation, so each signature needs its own C_SignInit.
        if (m_functions->C_SignInit(m_session, &mechanism, m_key) != CKR_OK
            || m_functions->C_Sign(m_session, reinterpret_cast<CK_BYTE *>(info.data()),
                                   CK_ULONG(info.size()),
                                   reinterpret_cast<CK_BYTE *>(signature.data()), &length)
                   != CKR_OK)
            return QByteArray();
        signature.truncate(qsizetype(length));
        return signature;
    }

    // The DER of every certificate on every token, read in a session of its own.
    QList<QByteArray> certificates()
    {
        QList<QByteArray> found;
        for (CK_SLOT_ID slot : tokenSlots()) {
            CK_SESSION_HANDLE session = 0;
            // Without CKF_RW_SESSION the session is read-only, which is enough to search and read.
            // A token that refuses one is skipped and the others are still listed.
            if (m_functions->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session)
                != CKR_OK)
                continue;
            CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
            CK_ATTRIBUTE wanted[] = {{CKA_CLASS, &certClass, sizeof certClass}};
            for (CK_OBJECT_HANDLE object : find(session, wanted, 1))
                found << value(session, object);
            m_functions->C_CloseSession(session);
        }
        return found;
    }

private:
    bool initialize()
    {
        CK_C_INITIALIZE_ARGS args{};
        // Lets the module use the system's own locks, as more than one thread of the process may
        // call it.
        args.flags = CKF_OS_LOCKING_OK;
        const CK_RV rv = m_functions->C_Initialize(&args);
        return rv == CKR_OK || rv == CKR_CRYPTOKI_ALREADY_INITIALIZED;
    }

    std::vector<CK_SLOT_ID> tokenSlots()
    {
        CK_ULONG count = 0;
        CK_RV rv = m_functions->C_GetSlotList(CK_TRUE, nullptr, &count);
        // The client's driver release may have finalised the module meanwhile.
        if (rv == CKR_CRYPTOKI_NOT_INITIALIZED && initialize())
            rv = m_functions->C_GetSlotList(CK_TRUE, nullptr, &count);
        std::vector<CK_SLOT_ID> ids(count);
        // The first call gave only the number of slots, this one fills the list. If a token
        // appeared in between, the buffer is too small and the result is empty; if one went away,
        // the resize below drops the unused tail.
        if (rv != CKR_OK || m_functions->C_GetSlotList(CK_TRUE, ids.data(), &count) != CKR_OK)
            return {};
        ids.resize(count);
        return ids;
    }

    QList<CK_OBJECT_HANDLE> find(CK_SESSION_HANDLE session, CK_ATTRIBUTE *wanted, CK_ULONG count)
    {
        QList<CK_OBJECT_HANDLE> found;
        if (m_functions->C_FindObjectsInit(session, wanted, count) != CKR_OK)
            return found;
        CK_OBJECT_HANDLE objects[16];
        CK_ULONG got = 0;
        // Handles come in batches of up to 16 until a batch is empty: 20 matches arrive as 16, 4
        // and 0.
        while (m_functions->C_FindObjects(session, objects, 16, &got) == CKR_OK && got > 0) {
            for (CK_ULONG i = 0; i < got; ++i)
                found << objects[i];
        }
        // A session allows one search at a time, so without this the next C_FindObjectsInit on it
        // would fail.
        m_functions->C_FindObjectsFinal(session);
        return found;
    }

    QByteArray value(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
    {
        // With a null pValue the first call only reports the length; the second copies the value
        // into a buffer of that size.
        CK_ATTRIBUTE attribute{CKA_VALUE, nullptr, 0};
        if (m_functions->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK)
            return QByteArray();
        QByteArray bytes(qsizetype(attribute.ulValueLen), Qt::Uninitialized);
        attribute.pValue = bytes.data();
        return m_functions->C_GetAttributeValue(session, object, &attribute, 1) == CKR_OK
                   ? bytes
                   : QByteArray();
    }

    void *m_handle = nullptr;
    // Owned by the module and valid only while m_handle is open.
    CK_FUNCTION_LIST_PTR m_functions = nullptr;
    // Zero means no session is open, and the destructor then has none to close.
    CK_SESSION_HANDLE m_session = 0;
    CK_OBJECT_HANDLE m_key = 0;
};

} // namespace Bench
