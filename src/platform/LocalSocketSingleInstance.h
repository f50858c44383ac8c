#pragma once

#include "platform/SingleInstance.h"

#include <QLockFile>
#include <memory>

class QLocalServer;
class QLocalSocket;

// Linux form: a lock file and a local socket inside a folder only this user can
// enter. Connections from another user are refused by peer credentials too.
class LocalSocketSingleInstance : public SingleInstance
{
    Q_OBJECT
public:
    // runtimeDir: folder for the lock and socket; empty means the user's default.
    LocalSocketSingleInstance(const QString& programKey, const QString& runtimeDir = {},
                              QObject* parent = nullptr);
    ~LocalSocketSingleInstance() override;

    bool isPrimary() const override { return m_primary; }
    bool sendMessage(const QByteArray& message, int timeoutMs) override;

    QString socketPath() const { return m_socketPath; }
    static QString defaultRuntimeDir();

private:
    void startServer();
    void acceptConnection();
    void readMessage(QLocalSocket* socket);

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_primary = false;
    quint32 m_nextInstanceId = 1;
};
