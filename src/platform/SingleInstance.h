#pragma once

#include "platform/HandOverProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One running instance per user and program. The first process to construct it
// becomes the primary and receives the messages that later launches send; a
// later launch is secondary, sends its message and exits. When neither can be
// decided (the lock cannot be taken) the instance has failed and says why. Not
// thread-safe: use it from the GUI thread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    ~SingleInstance() override = default;

    virtual bool isPrimary() const = 0;
    bool isSecondary() const { return !isPrimary() && !hasFailed(); }
    bool hasFailed() const { return !failure().isEmpty(); }
    // Why this process could be neither primary nor secondary; empty otherwise.
    virtual QString failure() const = 0;

    // The hand-over's limits (HandOverProtocol).
    static constexpr qint64 maximumMessageBytes = HandOverProtocol::maximumMessageBytes;
    static constexpr int handOverWaitMs = HandOverProtocol::waitMs;

    // Sends one message to the primary; false when it did not arrive in time.
    virtual bool sendMessage(const QByteArray &message, int timeoutMs) = 0;

    // The primary starts receiving messages; needs the application object.
    // Does nothing in a secondary or after the first call.
    virtual void listen() = 0;

    // The platform's implementation, keyed by the program's name. homeDir is the
    // program's private folder: it holds the lock, so two launches that share
    // it never both become primary. The primary listens at once.
    static SingleInstance *create(const QString &programKey, const QString &homeDir,
                                  QObject *parent = nullptr);
    // The same decision taken before any application object exists, so a later
    // launch can hand over and end without setting anything else up; the
    // primary calls listen() once its application object exists.
    static SingleInstance *claim(const QString &programKey, const QString &homeDir);

Q_SIGNALS:
    void receivedMessage(quint32 instanceId, QByteArray message);

protected:
    using QObject::QObject;
};
