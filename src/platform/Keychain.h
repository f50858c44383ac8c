#pragma once

#include <QString>

#include <functional>

class QObject;

// Generic passwords kept by the operating system's keychain, one secret per
// key name. The plain calls block until the keychain answers, so the window
// waits with them; the "later" calls return at once and answer on the GUI
// thread, unless their context object is gone by then. When no keychain
// service is reachable, reads give Unavailable and writes fail: callers treat
// that as absent or failed and never keep the value anywhere else.
class Keychain
{
public:
    enum class Status { Found, Absent, Unavailable };
    // Why a call gave Unavailable or failed.
    enum class Problem { None, NoService, Locked };

    struct Entry
    {
        Status status = Status::Absent;
        QString value;
        Problem problem = Problem::None;

        bool found() const { return status == Status::Found; }
    };

    // An answer of a later call. A write answers Found when the value was
    // stored; a removal answers Absent when the entry is gone.
    using Answer = std::function<void(const Entry &)>;

    virtual ~Keychain() = default;

    virtual Entry read(const QString &key) = 0;
    // Stores the value, replacing an existing one.
    virtual bool write(const QString &key, const QString &value) = 0;
    // True when the entry is gone afterwards (removed or never there).
    virtual bool remove(const QString &key) = 0;
    // Stores only when the key has no entry yet; true when an entry exists afterwards.
    virtual bool writeIfAbsent(const QString &key, const QString &value) = 0;

    virtual void readLater(const QString &key, QObject *context, Answer answer) = 0;
    virtual void writeLater(const QString &key, const QString &value, QObject *context,
                            Answer answer) = 0;
    virtual void removeLater(const QString &key, QObject *context, Answer answer) = 0;
    // Problem::NoService when it is already known, without asking anyone,
    // that no keychain can answer; else Problem::None.
    virtual Problem knownProblem() const = 0;

    // What the user is told about the problem, in a sentence of its own.
    static QString problemText(Problem problem);

    // The keychain of this platform, shared by the whole program.
    static Keychain &system();
};
