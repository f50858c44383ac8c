#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One running instance per user and program. The first process to construct it
// becomes the primary and receives the messages that later launches send; a
// later launch is secondary, sends its message and exits. Not thread-safe: use
// it from the GUI thread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    virtual ~SingleInstance() = default;

    virtual bool isPrimary() const = 0;
    bool isSecondary() const { return !isPrimary(); }

    // Sends one message to the primary; false when it did not arrive in time.
    virtual bool sendMessage(const QByteArray& message, int timeoutMs) = 0;

    // The platform's implementation, keyed by the program's name.
    static SingleInstance* create(const QString& programKey, QObject* parent = nullptr);

Q_SIGNALS:
    void receivedMessage(quint32 instanceId, QByteArray message);

protected:
    using QObject::QObject;
};
