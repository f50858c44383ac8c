#include "crypto/P11Module.h"


QHash<QString, P11Module *> &P11Module::loaded()
{
    static QHash<QString, P11Module *> modules;
    return modules;
}

P11Module::P11Module(const QString &path, PKCS11_CTX *context) : m_path(path), m_context(context)
{
}

P11Module::~P11Module()
{
    releaseSlots();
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
    if (m_enumerated && m_references > 1)
        return true;
    releaseSlots();
    return enumerateSlots();
}

bool P11Module::enumerateSlots()
{
    PKCS11_SLOT *list = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_slots(m_context, &list, &count) != 0)
        return false;
    m_slots = list;
    m_slotCount = count;
    m_enumerated = true;
    return true;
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
