#pragma once

#include <QString>

// Generic passwords kept by the operating system's keychain, one secret per
// key name. Calls block until the keychain answers; use them on the GUI thread.
// When no keychain service is reachable, reads give Unavailable and writes
// fail: callers treat that as absent or failed and never keep the value
// anywhere else.
class Keychain
{
public:
    enum class Status { Found, Absent, Unavailable };

    struct Entry
    {
        Status status = Status::Absent;
        QString value;

        bool found() const { return status == Status::Found; }
    };

    virtual ~Keychain() = default;

    virtual Entry read(const QString& key) = 0;
    // Stores the value, replacing an existing one.
    virtual bool write(const QString& key, const QString& value) = 0;
    // True when the entry is gone afterwards (removed or never there).
    virtual bool remove(const QString& key) = 0;
    // Stores only when the key has no entry yet; true when an entry exists afterwards.
    virtual bool writeIfAbsent(const QString& key, const QString& value) = 0;

    // The keychain of this platform, shared by the whole program.
    static Keychain& system();
};
