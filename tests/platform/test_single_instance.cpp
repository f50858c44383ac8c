/*
 * Checks how launches of one program find each other through LocalSocketSingleInstance: which one
 * becomes primary, how a later one hands over its message, and what keeps other accounts and
 * oversized messages out. The tests hold the primary in this process and start this same
 * executable again as a child, so a real second process takes part. The child reports its outcome
 * as an exit code, while its message shows up in the primary's receivedMessage signal. The primary
 * answers through this thread's event loop, so the helpers that wait for a child keep processing
 * events meanwhile.
 */
#include "LogCapture.h"
#include "Wait.h"
#include "platform/LocalSocketSingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

// The test executable doubles as the "other launch": started with
// --send <folder> <message> it tries to be an instance, with the folder as both
// its home and runtime folder, and sends the message; --send-home <home>
// <message> does the same with the user's runtime folder, if any.
static int runChild(const QStringList &args)
{
    // value() gives an empty string for a missing argument instead of failing, so a short command
    // line still reaches the checks below.
    const QString folder = args.value(2);
    const QByteArray message = args.value(3).toUtf8();
    // An empty runtime folder marks the --send-home mode, where the child's own environment
    // decides what it sees.
    const QString runtimeDir = args.value(1) == QStringLiteral("--send") ? folder : QString();
    LocalSocketSingleInstance instance(QStringLiteral("signer-test"), folder, runtimeDir);
    // The exit codes are what the tests compare: 3 means this launch became primary itself and
    // sent nothing, 6 that it could be neither primary nor secondary, 4 that the hand-over failed,
    // and 0 that it succeeded.
    if (instance.isPrimary())
        return 3;
    if (instance.hasFailed())
        return 6;
    return instance.sendMessage(message, SingleInstance::handOverWaitMs) ? 0 : 4;
}

// Gives the permission bits with the set-id and sticky bits, as in 0755, or 0 when the path cannot
// be read. stat follows links, so for a link this is the mode of its target.
static unsigned modeOf(const QString &path)
{
    struct stat st
    {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. The helpers sit in plain private sections so that they are not run as
// tests.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    // Runs this executable as a child and returns its exit code, or -1 if it crashed. The first
    // argument lands in the child's second position, so it is a folder for --send, a home for
    // --send-home and a socket path for --connect.
    int runSecondLaunch(
        const QString &runtimeDir, const QString &message, const QStringList &prefix = {},
        const QString &mode = QStringLiteral("--send"),
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        int busyMs = 0)
    {
        QProcess child;
        child.setProcessEnvironment(environment);
        QStringList args = prefix;
        QString program = QCoreApplication::applicationFilePath();
        // With a prefix the child is started through another command: the prefix's first word
        // becomes the program, and this executable follows the remaining words. The prefix
        // {unshare, -m} gives the program unshare with the arguments -m, this executable, the
        // mode, the folder and the message.
        if (!prefix.isEmpty()) {
            args << program;
            program = args.takeFirst();
        }
        args << mode << runtimeDir << message;
        child.start(program, args);
        // A primary busy with its own start answers only after that.
        if (busyMs > 0)
            QThread::msleep(static_cast<unsigned long>(busyMs));
        // Keep our event loop running so the primary can answer.
        QElapsedTimer timer;
        timer.start();
        // waitForFinished alone would block this thread for the whole run and the primary could
        // not answer, so short waits of 20 ms alternate with event processing, for at most ten
        // seconds.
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
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path(),
                                          runtime.path());
        QVERIFY(primary.isPrimary());
        QSignalSpy received(&primary, &SingleInstance::receivedMessage);

        // The blank inside the link checks that the text arrives whole, as one message, and is not
        // split like a command line.
        const QString link = QStringLiteral("/opt/app ozm://host/path?code=a b");
        QCOMPARE(runSecondLaunch(runtime.path(), link), 0);
        TRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray(), link.toUtf8());

        QCOMPARE(runSecondLaunch(runtime.path(), QStringLiteral("again")), 0);
        TRY_COMPARE(received.count(), 2);
        // The signal's first argument tells the messages apart, so two launches must not get the
        // same number.
        QVERIFY(received.at(0).at(0).toUInt() != received.at(1).at(0).toUInt());

        // A primary that answers only after two seconds still gets the link
        // and the later launch reports no failure.
        QCOMPARE(runSecondLaunch(runtime.path(), QStringLiteral("late"), {},
                                 QStringLiteral("--send"), QProcessEnvironment::systemEnvironment(),
                                 2000),
                 0);
        // The count must reach exactly 3, one more than before, so the late answer did not cost
        // the message.
        TRY_COMPARE(received.count(), 3);
    }

    // A lock file left behind holds nothing, whatever it says: after a restart
    // its process number may belong to another running program.
    void staleLockIsRecovered_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::newRow("its process is gone") << qint64(999999);
        // The parent of this test is a running program other than the test, so its number would
        // mislead a check that only asks whether the process is alive.
        QTest::newRow("its process number now runs another program") << qint64(getppid());
    }
    void staleLockIsRecovered()
    {
        QFETCH(qint64, pid);
        QTemporaryDir runtime;
        {
            // The inner block ends this instance before the lock file is rewritten. It also leaves
            // behind the instance folder, which the QFile below needs, since opening a file does
            // not create its folder.
            LocalSocketSingleInstance first(QStringLiteral("signer-test"), runtime.path(),
                                            runtime.path());
            QVERIFY(first.isPrimary());
        }
        // The folder name carries the user's number: for user 1000 it is
        // signer-test-instance-1000.
        const QString dir =
            runtime.path() + QStringLiteral("/signer-test-instance-%1").arg(getuid());
        QFile lock(dir + QStringLiteral("/lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The text names a process, the program and this machine's host name, one per line, so the
        // entry looks like one made here by the same program.
        lock.write(QByteArray::number(pid) + "\nsigner-test\n"
                   + QSysInfo::machineHostName().toUtf8() + "\n");
        // Closing writes out the buffered text, so the next instance meets the finished file.
        lock.close();

        LocalSocketSingleInstance next(QStringLiteral("signer-test"), runtime.path(),
                                       runtime.path());
        QVERIFY(next.isPrimary());
    }

    void secondaryWithoutPrimaryFailsInTime()
    {
        QTemporaryDir runtime;
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path(),
                                          runtime.path());
        // Both instances live in this process, so the lock must keep out a second holder even
        // within one process.
        LocalSocketSingleInstance secondary(QStringLiteral("signer-test"), runtime.path(),
                                            runtime.path());
        QVERIFY(secondary.isSecondary());
        // Removing the socket file while the primary still holds its lock leaves the second
        // instance secondary, but with nobody it can connect to.
        QLocalServer::removeServer(primary.socketPath());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!secondary.sendMessage("x", 200));
        // The send was given 200 ms. The check allows ten times that, so a slow machine does not
        // fail it, but an endless wait or a long default would.
        QVERIFY(timer.elapsed() < 2000);
    }

    // Launches that share a home share one instance whatever runtime folder
    // each one sees: none, one they cannot keep private, or another one.
    void launchesSharingAHomeShareOneInstance_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("no runtime folder") << "none";
        QTest::newRow("runtime folder taken by another user") << "taken";
        QTest::newRow("only the first has a runtime folder") << "first only";
        QTest::newRow("only the second has a runtime folder") << "second only";
    }
    void launchesSharingAHomeShareOneInstance()
    {
        QFETCH(QString, runtime);
        QTemporaryDir home;
        QTemporaryDir runtimeDir;
        QTemporaryDir otherTemp;
        const QString instanceFolder = QStringLiteral("/signer-test-instance-%1").arg(getuid());
        // The instance folder is made in advance and given to account 65534, so both launches find
        // a runtime folder whose instance folder they do not own. Only root may give a folder
        // away.
        if (runtime == QStringLiteral("taken")) {
            if (getuid() != 0)
                QFAIL("this check gives a folder to another account and needs root");
            QVERIFY(QDir().mkpath(runtimeDir.path() + instanceFolder));
            QVERIFY(chown(QFile::encodeName(runtimeDir.path() + instanceFolder).constData(), 65534,
                          65534)
                    == 0);
        }
        // The row decides who sees the runtime folder: both launches for "taken", one of them for
        // the two "only" rows and neither for "none".
        const bool firstHasRuntime =
            runtime == QStringLiteral("taken") || runtime == QStringLiteral("first only");
        const bool secondHasRuntime =
            runtime == QStringLiteral("taken") || runtime == QStringLiteral("second only");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child also gets a temporary folder of its own, so the two launches cannot meet there
        // by chance and the home is what they share.
        environment.insert(QStringLiteral("TMPDIR"), otherTemp.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (secondHasRuntime)
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        // The primary is built in this process, so its view of the runtime folder is set through
        // this process's environment; the child gets its view from the separate environment above.
        const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
        if (firstHasRuntime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), home.path());
        // This comes before the first check because a failing QVERIFY leaves the method at once,
        // and the row's folder would then stay in the environment for the later tests.
        qputenv("XDG_RUNTIME_DIR", ownRuntime);
        QVERIFY(primary.isPrimary());
        // Qt's permission flags use one hexadecimal digit for each class of user, unlike the octal
        // mode bits, so 0x0077 covers the group and the others. A result of 0 leaves access to the
        // owner alone.
        QCOMPARE(int(QFileInfo(home.path() + instanceFolder).permissions() & 0x0077), 0);
        QSignalSpy received(&primary, &SingleInstance::receivedMessage);

        QCOMPARE(runSecondLaunch(home.path(), QStringLiteral("second"), {},
                                 QStringLiteral("--send-home"), environment),
                 0);
        TRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("second"));
    }

    // Another user's link where the instance folder belongs in a shared
    // runtime folder is never followed: what it points at keeps its mode and
    // gets no lock, and the instance runs from the home alone.
    void aLinkInTheRuntimeFolderIsNotFollowed_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("link to the user's file") << "file";
        QTest::newRow("link to the user's folder") << "folder";
        QTest::newRow("link to nothing yet") << "missing";
    }
    void aLinkInTheRuntimeFolderIsNotFollowed()
    {
        QFETCH(QString, target);
        QTemporaryDir home;
        QTemporaryDir runtime;
        QTemporaryDir victimDir;
        const QString victim = victimDir.path() + QStringLiteral("/victim");
        // These flags add up to mode 0755, the value the end of the test expects to find
        // unchanged.
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther;
        if (target == QStringLiteral("file")) {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
        } else if (target == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(victim));
        }
        // A missing target has no mode to set, and creating it here would defeat that row.
        if (target != QStringLiteral("missing"))
            QVERIFY(QFile::setPermissions(victim, open));
        const QString link =
            runtime.path() + QStringLiteral("/signer-test-instance-%1").arg(getuid());
        // The link takes the exact name the instance would use for its own folder, so the instance
        // is bound to come across it.
        QVERIFY(QFile::link(victim, link));
        // lchown changes the owner of the link itself, where chown would change its target.
        // Without root the link stays with the current user, and the checks below hold for that
        // case too.
        if (getuid() == 0)
            QCOMPARE(lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);

        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), home.path(),
                                          runtime.path());
        QVERIFY(primary.isPrimary());
        // A socket path under the home shows that the instance passed over the runtime folder
        // instead of failing.
        QVERIFY(primary.socketPath().startsWith(home.path() + QLatin1Char('/')));
        // The link must still be a link: it was neither replaced by a folder nor removed.
        QVERIFY(QFileInfo(link).isSymLink());
        if (target == QStringLiteral("missing")) {
            // Creating a folder or file through the dangling link would have made its target
            // appear.
            QVERIFY(!QFileInfo::exists(victim));
        } else {
            // An instance closes its own folder to 0700, so a target taken for that folder would
            // no longer have 0755.
            QCOMPARE(modeOf(victim), 0755u);
            QVERIFY(!QFileInfo::exists(victim + QStringLiteral("/lock")));
        }
    }

    // An instance folder left open to others by an earlier run is closed
    // again; one another user owns is refused.
    void anOpenInstanceFolderIsClosed()
    {
        QTemporaryDir runtime;
        const QString dir =
            runtime.path() + QStringLiteral("/signer-test-instance-%1").arg(getuid());
        QVERIFY(QDir().mkpath(dir));
        // The folder starts as 0705, open to other accounts, and has to end as 0700.
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther));
        // No home is given, so the runtime folder is the place this instance has to use.
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), QString(), runtime.path());
        QVERIFY(primary.isPrimary());
        QCOMPARE(modeOf(dir), 0700u);
    }

    // A lock that cannot be written is a failure, not a second launch that
    // hands its link to nobody.
    void aLockThatCannotBeTakenFails()
    {
        if (getuid() != 0)
            QFAIL("this check mounts a read-only folder and needs root");
        QTemporaryDir home;
        const QString dir = home.path() + QStringLiteral("/signer-test-instance-%1").arg(getuid());
        // The folder must exist before the child starts, because the script mounts it onto itself.
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner));
        // The bind mount turns the folder into a mount of its own, which the second command can
        // make read-only without touching the rest of the disk. shift then drops the folder from
        // the arguments, and exec replaces the shell with the remaining command, whose exit code
        // the test receives.
        const QString readOnly = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o "
                                                "remount,bind,ro \"$1\" && shift && exec \"$@\"");
        // unshare gives the child private mounts, so the read-only state is not seen here and ends
        // with the child. The word after the script becomes $0, which is why a second "sh" stands
        // before the folder: the folder is then $1, and the executable with its arguments follows.
        const QStringList prefix{QStringLiteral("unshare"),
                                 QStringLiteral("-m"),
                                 QStringLiteral("--propagation"),
                                 QStringLiteral("private"),
                                 QStringLiteral("sh"),
                                 QStringLiteral("-c"),
                                 readOnly,
                                 QStringLiteral("sh"),
                                 dir};
        // Code 6 is the failed state; 4 would mean that the launch took itself for a secondary and
        // tried to send.
        QCOMPARE(runSecondLaunch(home.path(), QStringLiteral("link"), prefix), 6);

        // Without the mount the same folder works.
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), home.path(), home.path());
        QVERIFY(primary.isPrimary());
        QVERIFY(!primary.hasFailed());
    }

    // Up to the limit a message arrives; above it the sender refuses it and the
    // primary cuts off a sender that ignores the limit, saying so in the log.
    void messagesAreBounded_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("delivered");
        // The two sizes differ by one byte, so the test pins the exact limit and that the limit
        // itself is still allowed.
        QTest::newRow("at the limit") << int(SingleInstance::maximumMessageBytes) << true;
        QTest::newRow("above the limit") << int(SingleInstance::maximumMessageBytes) + 1 << false;
    }
    void messagesAreBounded()
    {
        QFETCH(int, size);
        QFETCH(bool, delivered);
        LogCapture logs(false);
        QTemporaryDir runtime;
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path(),
                                          runtime.path());
        QVERIFY(primary.isPrimary());
        QSignalSpy received(&primary, &SingleInstance::receivedMessage);
        // The letter x takes one byte in UTF-8, so the number of characters equals the number of
        // bytes sent.
        const QString message(size, QLatin1Char('x'));

        // The --connect child writes to the socket without sendMessage and its limit, so here the
        // primary alone has to enforce it. The child exits with 0 only when an answer comes back.
        QCOMPARE(runSecondLaunch(primary.socketPath(), message, {}, QStringLiteral("--connect"))
                     == 0,
                 delivered);
        TRY_COMPARE(received.count(), delivered ? 1 : 0);
        QCOMPARE(logs.contains(QStringLiteral("Mensagem de outra instância recusada")), !delivered);

        // The same text now goes through sendMessage. When allowed it is the second message
        // received, which makes the count 2; when refused the count is still 0.
        QCOMPARE(runSecondLaunch(runtime.path(), message) == 0, delivered);
        TRY_COMPARE(received.count(), delivered ? 2 : 0);
    }

private:
    // This is mode 0707, without group rights. The other account runs with its own group and no
    // extra ones, so the rights for others are the ones that count for it.
    static constexpr QFileDevice::Permissions everyone =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

    // A copy of this executable that the other account (nobody) can run.
    static QString exeForAnotherUser(const QTemporaryDir &exeDir)
    {
        // Returns an empty path when the copy fails, which the callers check. The folder belongs
        // to the caller and must outlive the runs, since its end deletes the copy.
        const QString exe = exeDir.path() + QStringLiteral("/child");
        if (!QFile::copy(QCoreApplication::applicationFilePath(), exe))
            return {};
        // QTemporaryDir makes its folder for the owner alone, so it has to be opened before the
        // other account can reach the copy inside.
        QFile::setPermissions(exeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther);
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadOther | QFileDevice::ExeOther);
        return exe;
    }

    static void needRootAndSetpriv()
    {
        if (getuid() != 0)
            QFAIL("this check switches to another account and needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QFAIL("setpriv (util-linux) is needed to launch as another user");
    }

    // The first item of args is the program to run. Clearing the extra groups matters because
    // changing the user and group numbers alone would keep those of root.
    static int runAsAnotherUser(const QStringList &args)
    {
        QProcess child;
        child.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")}
                        + args);
        // Events are processed between the waits so that the primary in this process can accept,
        // refuse or answer the child while it runs.
        while (child.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            child.waitForFinished(20);
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

private slots:
    void anotherUserNeverReachesThisInstance()
    {
        needRootAndSetpriv();
        QTemporaryDir runtime;
        // The other account must be able to create its own instance folder here. The names do not
        // clash, because root's ends in 0 and the other one's in 65534.
        QFile::setPermissions(runtime.path(), everyone);
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path(),
                                          runtime.path());
        QVERIFY(primary.isPrimary());
        QSignalSpy received(&primary, &SingleInstance::receivedMessage);

        // The folder is placed in /tmp by name, since the usual temporary folder may be private to
        // this user.
        QTemporaryDir exeDir(QStringLiteral("/tmp/signer-exe-XXXXXX"));
        const QString exe = exeForAnotherUser(exeDir);
        QVERIFY(!exe.isEmpty());

        // The other account gets its own instance: it is primary there (exit 3).
        QCOMPARE(runAsAnotherUser({exe, QStringLiteral("--send"), runtime.path(),
                                   QStringLiteral("from another user")}),
                 3);

        // Even aimed at this user's socket, the other account cannot get in.
        QVERIFY(runAsAnotherUser({exe, QStringLiteral("--connect"), primary.socketPath(),
                                  QStringLiteral("from another user")})
                != 0);
        // A message could still come in after the child has ended, so the count is watched for
        // another 100 ms before the final check.
        QVERIFY(nothingHappensWithin(100, [&received] { return received.count() > 0; }));
        QCOMPARE(received.count(), 0);
    }

    // With the folder and the socket opened to everyone, the kernel lets the
    // other account connect; the peer's credentials still keep it out.
    void anotherUserPastTheFolderIsRefusedByItsCredentials()
    {
        needRootAndSetpriv();
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), everyone);
        LocalSocketSingleInstance primary(QStringLiteral("signer-test"), runtime.path(),
                                          runtime.path());
        QVERIFY(primary.isPrimary());
        QSignalSpy received(&primary, &SingleInstance::receivedMessage);
        // The rights are opened only after the primary has started, because an instance closes an
        // open folder as it starts. The socket needs them as well: on Linux, connecting takes
        // write permission on the socket file.
        QFile::setPermissions(QFileInfo(primary.socketPath()).path(), everyone);
        QFile::setPermissions(primary.socketPath(), everyone);

        QTemporaryDir exeDir(QStringLiteral("/tmp/signer-exe-XXXXXX"));
        const QString exe = exeForAnotherUser(exeDir);
        QVERIFY(!exe.isEmpty());
        LogCapture logs;
        const int exit = runAsAnotherUser({exe, QStringLiteral("--connect"), primary.socketPath(),
                                           QStringLiteral("from another user")});
        // Connected (not exit 5), but never answered.
        QCOMPARE(exit, 6);
        QVERIFY(logs.contains(QStringLiteral("refused a connection from another user")));
        QCOMPARE(received.count(), 0);
    }
};

// --connect <socketPath> <message>: talks to a given socket directly.
static int connectDirectly(const QStringList &args)
{
    // Here 5 means no connection and 6 a connection without an answer, so 6 differs in meaning
    // from the 6 that runChild returns.
    QLocalSocket socket;
    socket.connectToServer(args.value(2));
    if (!socket.waitForConnected(1000))
        return 5;
    const QByteArray message = args.value(3).toUtf8();
    // The message is framed as a 32-bit length in the machine's own byte order followed by the
    // bytes: "abc" is sent as the number 3 and three bytes. Both ends run on one machine, so the
    // order agrees.
    const quint32 size = static_cast<quint32>(message.size());
    socket.write(reinterpret_cast<const char *>(&size), sizeof(size));
    socket.write(message);
    socket.waitForBytesWritten(1000);
    // Whatever bytes come back within a second count as an answer; their content is not read.
    return socket.waitForReadyRead(1000) ? 0 : 6;
}

// The child modes are handled before the tests start, so a child never runs the test suite and
// cannot start children of its own. With other arguments the tests run, and Qt Test reads the
// command line itself.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--send") || args.value(1) == QStringLiteral("--send-home"))
        return runChild(args);
    if (args.value(1) == QStringLiteral("--connect"))
        return connectDirectly(args);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance.moc"
