/*
 * Keeps one slot per key, filled either by a background read or by a write, with the write
 * winning. fetch lets one read per key run at a time and ask carries it out; store goes through
 * remember, so the value is readable before the keychain has answered.
 */
#include "KeychainValues.h"

#include <QDebug>
#include <QTimer>

KeychainValues::KeychainValues(Keychain &keychain, QObject *parent)
    : QObject(parent), m_keychain(keychain)
{
}

bool KeychainValues::known(const QString &key) const
{
    return m_slots.value(key).known;
}

QString KeychainValues::value(const QString &key) const
{
    return m_slots.value(key).value;
}

void KeychainValues::fetch(const QString &key)
{
    Slot &slot = m_slots[key];
    if (slot.known || slot.asked)
        return;
    slot.asked = true;
    QTimer::singleShot(0, this, [this, key] { ask(key); });
}

void KeychainValues::ask(const QString &key)
{
    const int generation = m_slots.value(key).generation;
    m_keychain.readLater(key, this, [this, key, generation](const Keychain::Entry &entry) {
        // Looked up again because the hash may have moved its slots since the read began.
        Slot &slot = m_slots[key];
        slot.asked = false;
        // A store during the read raises generation from 0 to 1, so the late answer for 0 is
        // dropped; one made before ask runs is caught by known.
        if (slot.generation != generation || slot.known)
            return;
        slot.known = true;
        slot.value = entry.value;
        emit fetched(key, entry);
    });
}

void KeychainValues::remember(const QString &key, const QString &value)
{
    Slot &slot = m_slots[key];
    ++slot.generation;
    slot.known = true;
    slot.value = value;
}

void KeychainValues::store(const QString &key, const QString &value)
{
    remember(key, value);
    if (value.isEmpty()) {
        m_keychain.removeLater(key, this, [key](const Keychain::Entry &entry) {
            // For a removal, Absent is the success.
            if (entry.status != Keychain::Status::Absent)
                qDebug().noquote() << "Keychain did not remove " + key;
        });
        return;
    }
    m_keychain.writeLater(key, value, this, [this, key](const Keychain::Entry &entry) {
        if (entry.found())
            emit stored(key);
        else
            emit notStored(key, entry.problem);
    });
}
