#include "platform/LocalSocketSingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool peerIsSameUser(qintptr descriptor)
{
    struct ucred cred
    {};
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

// The instance's folder, this user's alone (0700). Others may write to the
// folder it sits in, so nothing here follows a link or touches what another
// user owns: a link, anything but a folder, or another user's folder is
// refused and left as it is.
bool preparePrivateDir(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // A folder an earlier run left open is closed; the call itself refuses a link.
    return (st.st_mode & 077) == 0
           || ::fchmodat(AT_FDCWD, name.constData(), 0700, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// The lock of one folder: flock on its lock file, held through the open file.
// The kernel drops it when the process ends, however it ends, so no stale
// lock is ever left; taking it writes nothing to the disk. The file is QFile's
// to close: a close() called from here would bind to the one the web engine's
// library exports and load that library at every start.
class FileLock
{
public:
    enum class State { Taken, HeldByAnother, Failed };

    explicit FileLock(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadWrite))
            return;
        if (::flock(m_file.handle(), LOCK_EX | LOCK_NB) == 0) {
            m_state = State::Taken;
            return;
        }
        if (errno == EWOULDBLOCK)
            m_state = State::HeldByAnother;
        m_file.close();
    }

    State state() const { return m_state; }

private:
    QFile m_file;
    State m_state = State::Failed;
};

SingleInstance *SingleInstance::create(const QString &programKey, const QString &homeDir,
                                       QObject *parent)
{
    return new LocalSocketSingleInstance(programKey, homeDir, {}, parent);
}

SingleInstance *SingleInstance::claim(const QString &programKey, const QString &homeDir)
{
    return new LocalSocketSingleInstance(programKey, homeDir, {}, nullptr,
                                         LocalSocketSingleInstance::Start::Deferred);
}

QString LocalSocketSingleInstance::defaultRuntimeDir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime);
    return {};
}

LocalSocketSingleInstance::LocalSocketSingleInstance(const QString &programKey,
                                                     const QString &homeDir,
                                                     const QString &runtimeDir, QObject *parent,
                                                     Start start)
    : SingleInstance(parent)
{
    const QString folder =
        QString::fromStdString(HandOverProtocol::folderName(programKey.toStdString(), getuid()));
    QStringList dirs;
    const QString runtime = runtimeDir.isEmpty() ? defaultRuntimeDir() : runtimeDir;
    if (!runtime.isEmpty())
        dirs << runtime + folder;
    if (!homeDir.isEmpty() && !dirs.contains(homeDir + folder))
        dirs << homeDir + folder;
    takeLocks(dirs);
    if (start == Start::Listening)
        listen();
}

void LocalSocketSingleInstance::listen()
{
    if (!m_primary || m_listening)
        return;
    m_listening = true;
    for (Place &place : m_places)
        startServer(place);
    m_socketPath = m_places.front().dir + QLatin1String(HandOverProtocol::socketName);
}

// A folder that cannot be kept private, or whose lock cannot be written, is
// skipped; one lock held by another process makes this launch secondary.
void LocalSocketSingleInstance::takeLocks(const QStringList &dirs)
{
    QStringList problems;
    for (const QString &dir : dirs) {
        if (!preparePrivateDir(dir)) {
            problems
                << QStringLiteral("a pasta %1 não pôde ser criada só para este usuário").arg(dir);
            continue;
        }
        const QString path = dir + QStringLiteral("/lock");
        auto lock = std::make_unique<FileLock>(path);
        if (lock->state() == FileLock::State::Taken) {
            m_places.push_back(Place{dir, std::move(lock)});
        } else if (lock->state() == FileLock::State::HeldByAnother) {
            m_places.clear();
            m_socketPath = dir + QLatin1String(HandOverProtocol::socketName);
            return;
        } else {
            problems << QStringLiteral("a trava %1 não pôde ser criada").arg(path);
        }
    }
    m_primary = !m_places.empty();
    if (!m_primary)
        m_failure = problems.join(QStringLiteral("; "));
}

LocalSocketSingleInstance::~LocalSocketSingleInstance()
{
    for (Place &place : m_places) {
        if (place.server) {
            place.server->close();
            QLocalServer::removeServer(place.dir + QLatin1String(HandOverProtocol::socketName));
        }
    }
}

void LocalSocketSingleInstance::startServer(Place &place)
{
    const QString path = place.dir + QLatin1String(HandOverProtocol::socketName);
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qCritical("Single instance server could not listen: %s", qPrintable(server->errorString()));
        delete server;
        return;
    }
    place.server = server;
    connect(server, &QLocalServer::newConnection, this,
            [this, server] { acceptConnection(server); });
}

void LocalSocketSingleInstance::acceptConnection(QLocalServer *server)
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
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

void LocalSocketSingleInstance::readMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(HandOverProtocol::Length)))
        return;
    HandOverProtocol::Length size = 0;
    socket->peek(reinterpret_cast<char *>(&size), sizeof(size));
    if (size > maximumMessageBytes) {
        qInfo("Mensagem de outra instância recusada: %u bytes, acima do limite de %lld", size,
              maximumMessageBytes);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(size)) + size)
        return;
    socket->skip(sizeof(size));
    const QByteArray message = socket->read(size);
    socket->write(&HandOverProtocol::receipt, 1);
    socket->flush();
    Q_EMIT receivedMessage(m_nextInstanceId++, message);
}

bool LocalSocketSingleInstance::sendMessage(const QByteArray &message, int timeoutMs)
{
    if (m_primary || m_socketPath.isEmpty() || message.size() > maximumMessageBytes)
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
    const auto size = static_cast<HandOverProtocol::Length>(message.size());
    socket.write(reinterpret_cast<const char *>(&size), sizeof(size));
    socket.write(message);
    if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    const bool acknowledged =
        socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    socket.disconnectFromServer();
    return acknowledged;
}
