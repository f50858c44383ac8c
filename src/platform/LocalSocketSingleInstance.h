#pragma once

#include "platform/SingleInstance.h"

#include <QStringList>
#include <memory>
#include <vector>

class FileLock;
class QLocalServer;
class QLocalSocket;

// Linux form: a lock file and a local socket inside a folder only this user can
// enter. Two such folders may serve: one in the user's runtime folder and one in
// the program's home. The primary holds the lock of each it can and listens in
// each; a launch that finds either lock held is secondary. So launches that
// share the home never both become primary, whichever runtime folder each sees,
// and a read-only home still runs from the runtime folder. Connections from
// another user are refused by peer credentials too.
class LocalSocketSingleInstance : public SingleInstance
{
    Q_OBJECT
public:
    enum class Start { Listening, Deferred };

    // runtimeDir: the first folder; empty means the user's runtime folder when
    // there is one. homeDir: the second folder, always tried. With
    // Start::Deferred the primary listens from listen() on.
    LocalSocketSingleInstance(const QString &programKey, const QString &homeDir,
                              const QString &runtimeDir = {}, QObject *parent = nullptr,
                              Start start = Start::Listening);
    ~LocalSocketSingleInstance() override;

    bool isPrimary() const override { return m_primary; }
    QString failure() const override { return m_failure; }
    bool sendMessage(const QByteArray &message, int timeoutMs) override;
    void listen() override;

    // The socket the primary listens on first, or the one a secondary sends to.
    QString socketPath() const { return m_socketPath; }
    static QString defaultRuntimeDir();

private:
    struct Place
    {
        QString dir;
        std::unique_ptr<FileLock> lock;
        QLocalServer *server = nullptr;
    };

    void takeLocks(const QStringList &dirs);
    void startServer(Place &place);
    void acceptConnection(QLocalServer *server);
    void readMessage(QLocalSocket *socket);

    std::vector<Place> m_places;
    QString m_socketPath;
    QString m_failure;
    bool m_primary = false;
    bool m_listening = false;
    quint32 m_nextInstanceId = 1;
};
