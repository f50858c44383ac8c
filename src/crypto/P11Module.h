#pragma once

#include <libp11.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

// One loaded PKCS#11 module: its libp11 context and its slot list, shared by
// every user in the process and counted. Loading a second context on the same
// module and unloading it would end Cryptoki for the whole process, and
// releasing a slot list closes every session of those slots (and with them the
// login) and frees what keys taken from it still point at. So the context
// exists once per module file, and a list another user may still be using is
// kept until the module unloads. GUI thread only.
class P11Module
{
public:
    // Loads the module file (an absolute path) or takes one more reference to
    // it. Null when it does not load; *rc gets libp11's result either way.
    static P11Module *acquire(const QString &path, int *rc);
    // Drops one reference; the last one releases the slots and unloads.
    void release();

    // Brings the slot list up to date with the driver. The only user gets a
    // fresh list; with other users a list is read anew only when the driver
    // shows other tokens than it holds, and the old one is kept, not freed.
    // False when enumeration fails.
    bool refreshSlots();
    // Slot id to token serial of every slot holding a token, as listed now.
    QMap<unsigned long, QString> listedTokens() const;
    // The same, asked of a loaded driver itself at this moment (libp11 only
    // knows what it read when it listed the slots). Empty when not loaded.
    static QMap<unsigned long, QString> presentTokens(const QString &path);
    // Slot lists read before the current one and kept for other users.
    int keptLists() const { return int(m_kept.size()); }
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
    void releaseKept();

    struct SlotList
    {
        PKCS11_SLOT *entries = nullptr;
        unsigned int count = 0;
    };

    static QHash<QString, P11Module *> &loaded();

    QString m_path;
    PKCS11_CTX *m_context = nullptr;
    PKCS11_SLOT *m_slots = nullptr;
    unsigned int m_slotCount = 0;
    bool m_enumerated = false;
    QList<SlotList> m_kept;
    int m_references = 0;
};
