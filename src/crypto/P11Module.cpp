/*
 * Shares one libp11 context per path string among its users and counts them. acquire and release
 * keep the table of loaded modules in step with the count, and the last release deletes the
 * object. refreshSlots chooses between keeping the slot list, setting it aside and freeing it, by
 * comparing what libp11 listed with what the driver reports now. Pointers from slotAt and slotById
 * point into the current list.
 */
#include "crypto/P11Module.h"

#include <QFile>

#include <p11-kit/pkcs11.h>

#include <dlfcn.h>

#include <vector>

namespace {

QString tokenSerial(const unsigned char *field, size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(field), qsizetype(size)).trimmed();
}

} // namespace

QHash<QString, P11Module *> &P11Module::loaded()
{
    static QHash<QString, P11Module *> modules;
    return modules;
}

P11Module::P11Module(const QString &path, PKCS11_CTX *context) : m_path(path), m_context(context) {}

P11Module::~P11Module()
{
    // Both kinds of slot list are released through the context, so they go before it is unloaded
    // and freed.
    releaseSlots();
    releaseKept();
    PKCS11_CTX_unload(m_context);
    PKCS11_CTX_free(m_context);
}

P11Module *P11Module::acquire(const QString &path, int *rc)
{
    if (P11Module *module = loaded().value(path)) {
        ++module->m_references;
        *rc = 0;
        return module;
    }
    PKCS11_CTX *context = PKCS11_CTX_new();
    if (!context) {
        *rc = -1;
        return nullptr;
    }
    *rc = PKCS11_CTX_load(context, path.toLocal8Bit().constData());
    // A module enters the table only after a successful load, so a failed path can be tried again
    // with a new context.
    if (*rc != 0) {
        PKCS11_CTX_free(context);
        return nullptr;
    }
    auto *module = new P11Module(path, context);
    module->m_references = 1;
    loaded().insert(path, module);
    return module;
}

void P11Module::release()
{
    if (--m_references > 0)
        return;
    loaded().remove(m_path);
    delete this;
}

int P11Module::referencesTo(const QString &path)
{
    const P11Module *module = loaded().value(path);
    return module ? module->m_references : 0;
}

bool P11Module::refreshSlots()
{
    // A sole user, or a module without a current list, takes the path below that frees and reads
    // again. Otherwise the tokens decide: slot 0 with serial A1 on both sides keeps the list,
    // while A2 in the driver sets it aside.
    if (m_enumerated && m_references > 1) {
        if (presentTokens(m_path) == listedTokens())
            return true;
        // The list moves to m_kept with its count, which its later release needs. Clearing the
        // members keeps releaseSlots from freeing it too, even if the new enumeration fails.
        m_kept.append({m_slots, m_slotCount});
        m_slots = nullptr;
        m_slotCount = 0;
        m_enumerated = false;
        return enumerateSlots();
    }
    releaseSlots();
    return enumerateSlots();
}

QMap<unsigned long, QString> P11Module::listedTokens() const
{
    QMap<unsigned long, QString> tokens;
    for (unsigned int i = 0; i < m_slotCount; ++i) {
        if (m_slots[i].token)
            tokens.insert(PKCS11_get_slotid_from_slot(&m_slots[i]),
                          QString::fromUtf8(m_slots[i].token->serialnr).trimmed());
    }
    return tokens;
}

QMap<unsigned long, QString> P11Module::presentTokens(const QString &path)
{
    QMap<unsigned long, QString> tokens;
    // RTLD_NOLOAD yields a handle only if the driver is already in the process. It still adds a
    // reference, which dlclose gives back.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return tokens;
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR functions = nullptr;
    CK_ULONG count = 0;
    if (getList && getList(&functions) == CKR_OK && functions
        && functions->C_GetSlotList(CK_TRUE, nullptr, &count) == CKR_OK) {
        // The first call gave the count, the second fills the ids. If a token arrives in between,
        // the buffer is too small and the map stays empty; if one leaves, the lowered count ends
        // the loop earlier.
        std::vector<CK_SLOT_ID> ids(count);
        if (count > 0 && functions->C_GetSlotList(CK_TRUE, ids.data(), &count) == CKR_OK) {
            for (CK_ULONG i = 0; i < count && i < ids.size(); ++i) {
                CK_TOKEN_INFO info;
                if (functions->C_GetTokenInfo(ids[i], &info) == CKR_OK)
                    tokens.insert(ids[i], tokenSerial(info.serialNumber, sizeof info.serialNumber));
            }
        }
    }
    dlclose(handle);
    return tokens;
}

bool P11Module::enumerateSlots()
{
    PKCS11_SLOT *list = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_slots(m_context, &list, &count) != 0)
        return false;
    // The members change only on success.
    m_slots = list;
    m_slotCount = count;
    m_enumerated = true;
    return true;
}

void P11Module::releaseKept()
{
    for (const SlotList &list : std::as_const(m_kept))
        PKCS11_release_all_slots(m_context, list.entries, list.count);
    m_kept.clear();
}

void P11Module::releaseSlots()
{
    if (m_slots)
        PKCS11_release_all_slots(m_context, m_slots, m_slotCount);
    m_slots = nullptr;
    m_slotCount = 0;
    m_enumerated = false;
}

PKCS11_SLOT *P11Module::slotAt(unsigned int index) const
{
    return index < m_slotCount ? &m_slots[index] : nullptr;
}

PKCS11_SLOT *P11Module::slotById(unsigned long id) const
{
    for (unsigned int i = 0; i < m_slotCount; ++i) {
        if (PKCS11_get_slotid_from_slot(&m_slots[i]) == id)
            return &m_slots[i];
    }
    return nullptr;
}
