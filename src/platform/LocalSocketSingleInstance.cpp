#include "platform/LocalSocketSingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxMessageSize = 64 * 1024;

bool peerIsSameUser(qintptr descriptor)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

// A private folder: created 0700 and refused when another user owns it.
bool preparePrivateDir(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

SingleInstance* SingleInstance::create(const QString& programKey, QObject* parent)
{
    return new LocalSocketSingleInstance(programKey, {}, parent);
}

QString LocalSocketSingleInstance::defaultRuntimeDir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime);
    return QDir::tempPath() + QStringLiteral("/valmorinde-%1").arg(getuid());
}

LocalSocketSingleInstance::LocalSocketSingleInstance(const QString& programKey,
                                                     const QString& runtimeDir, QObject* parent)
    : SingleInstance(parent)
{
    const QString base = runtimeDir.isEmpty() ? defaultRuntimeDir() : runtimeDir;
    const QString dir = base + QStringLiteral("/%1-instance-%2").arg(programKey).arg(getuid());
    if (!preparePrivateDir(dir)) {
        qWarning("Single instance folder is not private; running without single-instance checks");
        m_primary = true;
        return;
    }
    m_socketPath = dir + QStringLiteral("/socket");
    m_lock = std::make_unique<QLockFile>(dir + QStringLiteral("/lock"));
    m_lock->setStaleLockTime(0);
    // tryLock removes a lock left by a process that no longer runs.
    m_primary = m_lock->tryLock(0);
    if (m_primary)
        startServer();
}

LocalSocketSingleInstance::~LocalSocketSingleInstance()
{
    if (m_server) {
        m_server->close();
        QLocalServer::removeServer(m_socketPath);
    }
}

void LocalSocketSingleInstance::startServer()
{
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning("Single instance server could not listen: %s", qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LocalSocketSingleInstance::acceptConnection);
}

void LocalSocketSingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            qWarning("Single instance: refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void LocalSocketSingleInstance::readMessage(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint32)))
        return;
    quint32 size = 0;
    socket->peek(reinterpret_cast<char*>(&size), sizeof(size));
    if (size > kMaxMessageSize) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(size) + size))
        return;
    socket->skip(sizeof(size));
    const QByteArray message = socket->read(size);
    socket->write("\x01", 1);
    socket->flush();
    Q_EMIT receivedMessage(m_nextInstanceId++, message);
}

bool LocalSocketSingleInstance::sendMessage(const QByteArray& message, int timeoutMs)
{
    if (m_primary || m_socketPath.isEmpty() || message.size() > kMaxMessageSize)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The primary may hold the lock but not listen yet: retry until the deadline.
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    const quint32 size = static_cast<quint32>(message.size());
    socket.write(reinterpret_cast<const char*>(&size), sizeof(size));
    socket.write(message);
    if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    const bool acknowledged = socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    socket.disconnectFromServer();
    return acknowledged;
}
