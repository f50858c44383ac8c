#pragma once

#include <libp11.h>

#include <QHash>
#include <QString>

// One loaded PKCS#11 module: its libp11 context and its slot list, shared by
// every user in the process and counted. Loading a second context on the same
// module and unloading it would end Cryptoki for the whole process, and
// releasing a second slot list would close every session of those slots (and
// with them the login), so both exist once per module file. GUI thread only.
class P11Module
{
public:
    // Loads the module file (an absolute path) or takes one more reference to
    // it. Null when it does not load; *rc gets libp11's result either way.
    static P11Module *acquire(const QString &path, int *rc);
    // Drops one reference; the last one releases the slots and unloads.
    void release();

    // Enumerates the slots anew when no other user holds the module; with
    // other users the shared list stays as it is. False when enumeration fails.
    bool refreshSlots();
    unsigned int slotCount() const { return m_slotCount; }
    PKCS11_SLOT *slotAt(unsigned int index) const;
    // The slot with that PKCS#11 slot id in the current list, or null.
    PKCS11_SLOT *slotById(unsigned long id) const;

    QString path() const { return m_path; }
    PKCS11_CTX *context() const { return m_context; }
    int references() const { return m_references; }
    // References held on the module file now (0 when it is not loaded).
    static int referencesTo(const QString &path);

private:
    P11Module(const QString &path, PKCS11_CTX *context);
    ~P11Module();
    bool enumerateSlots();
    void releaseSlots();

    static QHash<QString, P11Module *> &loaded();

    QString m_path;
    PKCS11_CTX *m_context = nullptr;
    PKCS11_SLOT *m_slots = nullptr;
    unsigned int m_slotCount = 0;
    bool m_enumerated = false;
    int m_references = 0;
};
