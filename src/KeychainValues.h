#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QObject>
#include <QString>

// The settings Config keeps in the keychain, held in memory so that reading
// or writing one never waits for the keychain: the first read of a key asks
// the keychain in the background and the value arrives later; a write is
// known at once and goes out in the background, which tells how it ended.
// Lives on the GUI thread; answers come back there.
class KeychainValues : public QObject
{
    Q_OBJECT

public:
    explicit KeychainValues(Keychain &keychain, QObject *parent = nullptr);

    bool known(const QString &key) const;
    // The known value; empty when unknown or absent.
    QString value(const QString &key) const;
    // Asks the keychain for the key once, at the next turn of the event loop,
    // unless its value is known or already asked for.
    void fetch(const QString &key);
    // Known from now on, without asking or telling the keychain.
    void remember(const QString &key, const QString &value);
    // Known from now on; stored in the keychain in the background (an empty
    // value removes the entry). A read still under way no longer counts.
    void store(const QString &key, const QString &value);

signals:
    // The keychain answered a read that nothing has overtaken since.
    void fetched(const QString &key, const Keychain::Entry &entry);
    // A write (never a removal) ended.
    void stored(const QString &key);
    void notStored(const QString &key, Keychain::Problem problem);

private:
    struct Slot
    {
        bool known = false;
        bool asked = false;
        int generation = 0;
        QString value;
    };

    void ask(const QString &key);

    Keychain &m_keychain;
    QHash<QString, Slot> m_slots;
};
