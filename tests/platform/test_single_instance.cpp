#include "platform/LocalSocketSingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The test executable doubles as the "other launch": started with
// --send <runtimeDir> <message> it tries to be an instance and sends the message.
static int runChild(const QStringList& args)
{
    const QString runtimeDir = args.value(2);
    const QByteArray message = args.value(3).toUtf8();
    LocalSocketSingleInstance instance(QStringLiteral("signer-test"), runtimeDir);
    if (instance.isPrimary())
        return 3;
    return instance.sendMessage(message, 2000) ? 0 : 4;
}

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    int runSecondLaunch(const QString& runtimeDir, const QString& message,
                        const QStringList& prefix = {})
    {
        QProcess child;
        QStringList args = prefix;
        QString program = QCoreApplication::applicationFilePath();
        if (!prefix.isEmpty()) {
            args << program;
            program = args.takeFirst();
        }
        args << QStringLiteral("--send") << runtimeDir << message;
        child.start(program, args);
        // Keep our event loop running so the primary can answer.
        QElapsedTimer timer;
        timer.start();
        while (child.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            child.waitForFinished(20);
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

private Q_SLOTS:
    void firstIsPrimarySecondForwards()
    {
        QTemporaryDir runtime;
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path());
        QVERIFY(primary.isPrimary());
        QSignalSpy received(&primary, &SingleInstance::receivedMessage);

        const QString link = QStringLiteral("/opt/app ozm://host/path?code=a b");
        QCOMPARE(runSecondLaunch(runtime.path(), link), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray(), link.toUtf8());

        QCOMPARE(runSecondLaunch(runtime.path(), QStringLiteral("again")), 0);
        QTRY_COMPARE(received.count(), 2);
        QVERIFY(received.at(0).at(0).toUInt() != received.at(1).at(0).toUInt());
    }

    void staleLockIsRecovered()
    {
        QTemporaryDir runtime;
        {
            LocalSocketSingleInstance first(QStringLiteral("signer-test"), runtime.path());
            QVERIFY(first.isPrimary());
        }
        // A lock left by a process that no longer runs.
        const QString dir = runtime.path() + QStringLiteral("/signer-test-instance-%1").arg(getuid());
        QFile lock(dir + QStringLiteral("/lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999\nsigner-test\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();

        LocalSocketSingleInstance next(QStringLiteral("signer-test"), runtime.path());
        QVERIFY(next.isPrimary());
    }

    void secondaryWithoutPrimaryFailsInTime()
    {
        QTemporaryDir runtime;
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path());
        LocalSocketSingleInstance secondary(QStringLiteral("signer-test"), runtime.path());
        QVERIFY(secondary.isSecondary());
        QLocalServer::removeServer(primary.socketPath());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!secondary.sendMessage("x", 200));
        QVERIFY(timer.elapsed() < 2000);
    }

    void anotherUserNeverReachesThisInstance()
    {
        if (getuid() != 0)
            QFAIL("this check switches to another account and needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QFAIL("setpriv (util-linux) is needed to launch as another user");
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::WriteOther | QFileDevice::ExeOther);
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path());
        QVERIFY(primary.isPrimary());
        QSignalSpy received(&primary, &SingleInstance::receivedMessage);

        // The executable must be reachable by the other account.
        QTemporaryDir exeDir(QStringLiteral("/tmp/signer-exe-XXXXXX"));
        const QString exe = exeDir.path() + QStringLiteral("/child");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));
        QFile::setPermissions(exeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther);
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadOther | QFileDevice::ExeOther);

        QProcess child;
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), exe, QStringLiteral("--send"),
                     runtime.path(), QStringLiteral("from another user")});
        QVERIFY(child.waitForFinished(10000));
        // The other account gets its own instance: it is primary there (exit 3).
        QCOMPARE(child.exitCode(), 3);

        // Even aimed at this user's socket, the other account cannot get in.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), exe, QStringLiteral("--connect"),
                     primary.socketPath(), QStringLiteral("from another user")});
        while (child.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            child.waitForFinished(20);
        }
        QVERIFY(child.exitCode() != 0);
        QTest::qWait(100);
        QCOMPARE(received.count(), 0);
    }
};

// --connect <socketPath> <message>: talks to a given socket directly.
static int connectDirectly(const QStringList& args)
{
    QLocalSocket socket;
    socket.connectToServer(args.value(2));
    if (!socket.waitForConnected(1000))
        return 5;
    const QByteArray message = args.value(3).toUtf8();
    const quint32 size = static_cast<quint32>(message.size());
    socket.write(reinterpret_cast<const char*>(&size), sizeof(size));
    socket.write(message);
    socket.waitForBytesWritten(1000);
    return socket.waitForReadyRead(1000) ? 0 : 6;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--send"))
        return runChild(args);
    if (args.value(1) == QStringLiteral("--connect"))
        return connectDirectly(args);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance.moc"
