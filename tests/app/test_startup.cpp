#if !defined(SIGNER_OZM_BUILD)
#include "KeychainFill.h"
#endif
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Starts the real program in a fresh HOME, as a user would, and looks at what
// it leaves behind: the signer home, the database and the log.
class TestStartup : public QObject
{
    Q_OBJECT

    QString signerHome() const { return QDir::homePath() + QStringLiteral("/.signer-ozm"); }

    QString logText() const
    {
        QString text;
        const QDir logs(signerHome() + QStringLiteral("/logs"));
        for (const QString &name :
             logs.entryList({QStringLiteral("logFile.*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    bool waitForLog(const QString &needle, int occurrences = 1, int timeoutMs = 30000)
    {
        return waitUntil([&] { return logText().count(needle) >= occurrences; }, timeoutMs);
    }

    void start(QProcess &process, const QStringList &args = {})
    {
        process.setProgram(QStringLiteral(PROGRAM_PATH));
        process.setArguments(args);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        QVERIFY(process.waitForStarted());
    }

    void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QStringList tablesAndRows()
    {
        QStringList result;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(signerHome() + QStringLiteral("/signer-ozm.db"));
            if (db.open()) {
                QSqlQuery q(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                           "name NOT LIKE 'sqlite_%' ORDER BY name"),
                            db);
                while (q.next())
                    result << q.value(0).toString();
                // The default rows come first; settings written later follow them.
                QSqlQuery rows(
                    QStringLiteral("SELECT configuration_name FROM configuration ORDER BY rowid"),
                    db);
                QStringList names;
                while (rows.next())
                    names << rows.value(0).toString();
                result << names.mid(0, 4).join(QLatin1Char(','));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return result;
    }

    static int modeOf(const QString &path)
    {
        struct stat st
        {};
        return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    // Runs the program with the folders mounted read-only, root or not, in a
    // mount namespace of its own.
    static void startOverReadOnly(
        QProcess &process, const QStringList &folders, const QStringList &args,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral("unshare"));
        process.setArguments(
            QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$1\" "
                                       "&& mount -o remount,bind,ro \"$1\" || exit 97; shift; "
                                       "done; shift; exec \"$@\""),
                        QStringLiteral("sh")}
            + folders + QStringList{QStringLiteral("--"), QStringLiteral(PROGRAM_PATH)} + args);
        process.start();
    }

    static bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &needle)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            output += process.readAllStandardError();
            if (output.contains(needle))
                return true;
        }
        output += process.readAllStandardError();
        return output.contains(needle);
    }

    // A later launch with one link; its exit code, or -1 when it did not end
    // normally in time.
    static int
    launchSecond(const QString &link,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProgram(QStringLiteral(PROGRAM_PATH));
        second.setArguments({link});
        second.start();
        if (!second.waitForFinished(15000) || second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
    }

    void setConfiguration(const QString &name, const QString &value)
    {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("set"));
            db.setDatabaseName(signerHome() + QStringLiteral("/signer-ozm.db"));
            QVERIFY(db.open());
            QSqlQuery remove(db);
            remove.prepare(
                QStringLiteral("DELETE FROM configuration WHERE configuration_name = ?"));
            remove.addBindValue(name);
            QVERIFY(remove.exec());
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO configuration (configuration_name, "
                                          "configuration_value) VALUES (?, ?)"));
            insert.addBindValue(name);
            insert.addBindValue(value);
            QVERIFY(insert.exec());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("set"));
    }

    // SQLite's file change counter: every committed write moves it.
    QByteArray databaseChangeCounter() const
    {
        QFile file(signerHome() + QStringLiteral("/signer-ozm.db"));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
            return {};
        return file.read(4);
    }

    // The log of the last start only.
    const QString started = QStringLiteral(
#if !defined(SIGNER_OZM_BUILD)
        "Starting app..."
#else
        "Database Path: "
#endif
    );

    // The log from the last start's window on: Valmorinde logs when its
    // window drew (or did not draw in time) before anything else of the
    // program; empty when no start is there.
    QString lastStartLog() const
    {
        const QString log = logText();
        const qsizetype start = qMax(log.lastIndexOf(QStringLiteral("First frame drawn")),
                                     log.lastIndexOf(QStringLiteral("No frame drawn yet")));
        return start < 0 ? QString() : log.mid(start);
    }

private Q_SLOTS:
    void init()
    {
        QDir(signerHome()).removeRecursively();
    }

    void firstStartCreatesHomeAndDatabaseOnce()
    {
        QProcess first;
        start(first, {QStringLiteral("-show")});
        QVERIFY2(waitForLog(started), qPrintable(logText()));
        QVERIFY(waitForLog(QStringLiteral("First execution preparation")));
        stop(first);

        QFileInfo home(signerHome());
        QVERIFY(home.isDir());
        QCOMPARE(int(home.permissions() & 0x0077), 0); // no group or other access
        QVERIFY(QFileInfo::exists(signerHome() + QStringLiteral("/signer-ozm.db")));
#if !defined(SIGNER_OZM_BUILD)
        QCOMPARE(tablesAndRows(),
                 (QStringList{"certificate", "configuration", "connection", "signature", "token",
                              "save_password_duration_in_minutes,n_historico,host,update_option"}));
#else
        QCOMPARE(tablesAndRows(),
                 (QStringList{"certificate", "configuration", "signature", "token",
                              "save_password_duration_in_minutes,n_historico,host,update_option"}));
#endif

        QProcess second;
        start(second, {QStringLiteral("-show")});
        QVERIFY(waitForLog(started, 2));
        QVERIFY(waitForLog(QStringLiteral("Database already exists. Opening it now.")));
        stop(second);
        QCOMPARE(logText().count(QStringLiteral("First execution preparation")), 1);
    }

    // A home and logs folder that an earlier run or the user opened up are
    // made private again at start.
    void looseSignerHomeIsMadePrivate()
    {
        const QString logs = signerHome() + QStringLiteral("/logs");
        QVERIFY(QDir().mkpath(logs));
        QVERIFY(chmod(QFile::encodeName(signerHome()).constData(), 0755) == 0);
        QVERIFY(chmod(QFile::encodeName(logs).constData(), 0777) == 0);
        QProcess app;
        start(app, {QStringLiteral("-show")});
        QVERIFY2(waitForLog(started), qPrintable(logText()));
        stop(app);
        QCOMPARE(modeOf(signerHome()), 0700);
        QCOMPARE(modeOf(logs), 0700);
        QCOMPARE(logText().count(QStringLiteral("restrita ao usuário (0700)")), 2);
    }

    // A home that cannot be written: the program still starts, says so on its
    // error output (its log cannot be kept) and shows the warning without a
    // QML warning.
    void readOnlySignerHomeIsReported()
    {
        QProcess first;
        start(first, {QStringLiteral("-show")});
        QVERIFY(waitForLog(started));
        QVERIFY(waitForLog(QStringLiteral("First execution preparation")));
        stop(first);
        setConfiguration(QStringLiteral("log_debug"), QStringLiteral("true"));

        QProcess app;
        startOverReadOnly(app, {signerHome()}, {QStringLiteral("-show")});
        QByteArray output;
        QVERIFY2(waitForOutput(app, output, started.toUtf8()), output.constData());
        // What it logs after its start, collected until it has been quiet a while.
        QVERIFY(nothingHappensWithin(500, [&] {
            output += app.readAllStandardError();
            return QString::fromUtf8(output).count(QStringLiteral("não permite gravação")) > 1;
        }));
        output += app.readAllStandardError();
        stop(app);
        const QString text = QString::fromUtf8(output);
        QCOMPARE(text.count(QStringLiteral("não permite gravação")), 1);
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const bool qmlProblem = line.contains(QStringLiteral(".qml"))
                                    && (line.contains(QStringLiteral("Warning: "))
                                        || line.contains(QStringLiteral("Critical: ")));
            QVERIFY2(!qmlProblem, qPrintable(line));
        }
    }

#if !defined(SIGNER_OZM_BUILD)
    void linkIsLoggedWithoutItsQuery()
    {
        QProcess app;
        start(app,
              {QStringLiteral("ozm://signer.example/authorize?code=SECRETCODE&token=TOKENVALUE")});
        QVERIFY(waitForLog(started));
        // The link is routed once the lists are filled.
        QVERIFY(waitForLog(QStringLiteral("Url selected.")));
        stop(app);
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral(
                     "Url selected. Signature flow starting... ozm://signer.example/authorize")),
                 qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("SECRETCODE")));
        QVERIFY(!log.contains(QStringLiteral("TOKENVALUE")));
        // The certificates are read before the link is routed, not only once
        // the window has drawn.
        const qsizetype read = log.indexOf(QStringLiteral("Loading certificates from database"));
        QVERIFY2(read >= 0 && read < log.indexOf(QStringLiteral("Url selected.")), qPrintable(log));
    }

    void linkOfAColdStartIsRouted_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("routed");
        const QString host = QStringLiteral("ozm://signer.valmorinde.com.br");
        QTest::newRow("import") << host + "/import?type=HSM&psc=NENHUM"
                                << "Importação de certificado em nuvem recusada";
        QTest::newRow("log request") << host + "?token=TOKENVALUE&lastDays=400"
                                     << "Pedido de logs recusado: número de dias inválido";
        QTest::newRow("cloud import") << host + "/psc_cloud_import?code=SECRETCODE"
                                      << "Redirecionamento de nuvem sem cliente registrado";
        QTest::newRow("cloud signer") << host + "/psc_cloud_signer?code=SECRETCODE"
                                      << "Redirecionamento de nuvem sem cliente registrado";
        QTest::newRow("gateway") << host + "/oauth/authorize?code=SECRETCODE"
                                 << "Conexão finalizada";
    }

    // A link given to the first launch takes the road of a forwarded one, once
    // the program is up; nothing of its query reaches the log.
    void linkOfAColdStartIsRouted()
    {
        QFETCH(QString, link);
        QFETCH(QString, routed);
        QProcess app;
        start(app, {link});
        const bool seen = waitForLog(routed);
        stop(app);
        const QString log = logText();
        QVERIFY2(seen, qPrintable(log));
        QCOMPARE(log.count(routed), 1);
        const qsizetype ready = log.indexOf(QStringLiteral("Checking for updates..."));
        QVERIFY2(ready >= 0 && ready < log.indexOf(routed), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("SECRETCODE")));
        QVERIFY(!log.contains(QStringLiteral("TOKENVALUE")));
    }

    // The lists are filled off the window's thread: a link given to the first
    // launch waits until they hold every identity of a large keychain, then
    // is routed once.
    void linkOfAColdStartWaitsForTheLists()
    {
        constexpr int identities = 300;
        QCOMPARE(Bench::fillKeychain(identities), identities);
        const QString routed = QStringLiteral("Importação de certificado em nuvem recusada");
        QProcess app;
        start(app, {QStringLiteral("ozm://signer.valmorinde.com.br/import?type=HSM&psc=NENHUM")});
        const bool seen = waitForLog(routed);
        stop(app);
        const QString log = logText();
        QVERIFY2(seen, qPrintable(log));
        QCOMPARE(log.count(routed), 1);
        const QString before = log.left(log.indexOf(routed));
        const qsizetype listed = before.lastIndexOf(QStringLiteral("SO certs:"));
        QVERIFY2(listed >= 0, qPrintable(log));
        // The full list, or a later refresh that found the same identities.
        const QString serials = before.mid(listed).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(serials.count(QStringLiteral(" 7E")) == identities
                     || serials.trimmed()
                            == QStringLiteral("SO certs: the same %1").arg(identities),
                 qPrintable(serials));
        QVERIFY(before.count(QStringLiteral("Loading certificates from database")) >= 2);
        QDir(QDir::homePath() + QStringLiteral("/.pki")).removeRecursively();
    }

    // A start that finds nothing changed writes nothing (no setting is
    // rewritten), and the keychain waits until the window has drawn: without
    // a session bus every keychain call logs its failure, so the log shows
    // when each came.
    void startWithNothingChangedWritesNothingAndKeychainWaitsForTheWindow()
    {
        const QString reported = QStringLiteral("Token Card ATRs: ");
        QProcess first;
        start(first, {QStringLiteral("-show")});
        QVERIFY2(waitForLog(reported), qPrintable(logText()));
        stop(first);
        setConfiguration(QStringLiteral("log_debug"), QStringLiteral("true"));
        const QByteArray before = databaseChangeCounter();
        QCOMPARE(before.size(), 4);

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        app.setProcessEnvironment(environment);
        start(app, {QStringLiteral("-show")});
        QVERIFY(waitForLog(reported, 2));
        // The keychain is asked a turn of the event loop after the report.
        TRY_VERIFY(lastStartLog().contains(QStringLiteral("Keychain: ")));
        stop(app);
        QCOMPARE(databaseChangeCounter(), before);
        const QString log = lastStartLog();
        // A window that draws nothing for seconds (a loaded machine) does not
        // hold the deferred work back; it is logged so.
        QVERIFY2(log.startsWith(QStringLiteral("First frame drawn"))
                     || log.startsWith(QStringLiteral("No frame drawn yet")),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Keychain: ")), qPrintable(log));
    }

    // A launch that sees no runtime folder still finds the running instance.
    void secondLaunchWithoutRuntimeFolderHandsOver()
    {
        QProcess first;
        start(first);
        QVERIFY(waitForLog(started));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QCOMPARE(launchSecond(QStringLiteral("ozm://signer.example/x?code=1"), environment), 0);
        QCOMPARE(logText().count(started), 1);
        QVERIFY(waitForLog(QStringLiteral("Forwarded launch received")));
        stop(first);
    }

    // A launch while the first is still starting, its lock taken but nothing
    // listening yet, keeps trying until the first listens and hands over.
    void launchDuringTheFirstsStartHandsOverOnceItListens()
    {
        const QString folder =
            signerHome()
            + QStringLiteral("/%1-instance-%2").arg(QStringLiteral(PROGRAM_NAME)).arg(getuid());
        QProcess first;
        start(first);
        QVERIFY(waitUntil([&folder] { return QFileInfo::exists(folder + QStringLiteral("/lock")); },
                          15000));
        QVERIFY2(!QFileInfo::exists(folder + QStringLiteral("/socket")),
                 "the first launch listened before the second could try");

        QCOMPARE(launchSecond(QStringLiteral("ozm://signer.example/x?code=1")), 0);
        QVERIFY(waitForLog(QStringLiteral("Forwarded launch received")));
        QCOMPARE(logText().count(started), 1);
        stop(first);
    }

    // A link above the hand-over limit is refused by the later launch, which
    // says so and exits with an error; the running instance gets nothing.
    void oversizedLinkIsRefused()
    {
        QProcess first;
        start(first);
        QVERIFY(waitForLog(started));

        const int exitCode = launchSecond(QStringLiteral("ozm://signer.example/x?code=")
                                          + QString(70 * 1024, QLatin1Char('a')));
        QVERIFY(exitCode > 0);
        QVERIFY(waitForLog(QStringLiteral("Link recusado")));
        QVERIFY(nothingHappensWithin(300, [this] {
            return logText().contains(QStringLiteral("Forwarded launch received"));
        }));
        QCOMPARE(logText().count(QStringLiteral("Forwarded launch received")), 0);
        QVERIFY(!logText().contains(QStringLiteral("aaaaaaaaaa")));
        stop(first);
    }

    // With no folder where the lock can be written the program does not start
    // unchecked: it says why and exits with an error.
    void unwritableLockStopsTheStart()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(!runtime.isEmpty());
        QVERIFY(QDir().mkpath(signerHome() + QStringLiteral("/logs")));
        QProcess app;
        app.setProcessChannelMode(QProcess::SeparateChannels);
        startOverReadOnly(app, {runtime, signerHome()}, {QStringLiteral("-show")});
        QVERIFY(app.waitForFinished(15000));
        const QString output = QString::fromUtf8(app.readAllStandardError());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.exitCode() != 0 && app.exitCode() != 97, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Não foi possível iniciar")), qPrintable(output));
        QVERIFY(!output.contains(started));
    }
#endif

    // A later launch hands its link only to a socket in a folder of this user
    // alone: a listener in a folder others can enter gets nothing, and the
    // launch runs the program, which makes the folder private and listens there.
    void laterLaunchSendsNothingToAFolderOthersCanEnter()
    {
        const QString folder =
            qEnvironmentVariable("XDG_RUNTIME_DIR")
            + QStringLiteral("/%1-instance-%2").arg(QStringLiteral(PROGRAM_NAME)).arg(getuid());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
        // An earlier start in this folder may have left its socket behind.
        QLocalServer::removeServer(folder + QStringLiteral("/socket"));
        QLocalServer listener;
        QVERIFY(listener.listen(folder + QStringLiteral("/socket")));

        QProcess app;
        start(app, {QStringLiteral("ozm://signer.example/x?code=1")});
        QVERIFY(waitForLog(started));
        QVERIFY(
            nothingHappensWithin(200, [&listener] { return listener.hasPendingConnections(); }));
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY(
            !(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther)));
        stop(app);
    }

    void secondLaunchHandsItsArgumentsToTheFirst()
    {
        QProcess first;
        start(first);
        QVERIFY(waitForLog(started));

        // A link whose effect the log shows, and only with this content: an
        // import link for a cloud certificate is refused with its own line;
        // signer-ozm's router hands any link to its signing controller.
        const QString link = QStringLiteral("ozm://signer.valmorinde.com.br/import?type=HSM");
#if defined(SIGNER_OZM_BUILD)
        const QString routed = QStringLiteral("Pedido de assinatura recebido por link");
#else
        const QString routed = QStringLiteral("Importação de certificado em nuvem recusada");
#endif
        QCOMPARE(logText().count(routed), 0);
        QProcess second;
        second.setProgram(QStringLiteral(PROGRAM_PATH));
        second.setArguments({link});
        second.start();
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        // Only the first instance wrote a start line: the second never started the app.
        QCOMPARE(logText().count(started), 1);
        QVERIFY(waitForLog(QStringLiteral("Forwarded launch received")));
        QVERIFY2(waitForLog(routed), qPrintable(logText()));
        QCOMPARE(logText().count(routed), 1);
        stop(first);
    }

    // A crash leaves no core file: the process's memory holds the secrets it
    // uses. The program is given room for one, as a user's shell may.
    void crashLeavesNoCoreFile()
    {
        QFile pattern(QStringLiteral("/proc/sys/kernel/core_pattern"));
        if (!pattern.open(QIODevice::ReadOnly) || pattern.readAll().startsWith('|'))
            QSKIP("cores go to a program, not to the working folder");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess app;
        app.setWorkingDirectory(folder.path());
        app.setChildProcessModifier([] {
            rlimit limit{};
            getrlimit(RLIMIT_CORE, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_CORE, &limit);
        });
        start(app);
        QVERIFY(waitForLog(started));
        QVERIFY(::kill(static_cast<pid_t>(app.processId()), SIGSEGV) == 0);
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("core*")}, QDir::Files),
                 QStringList());
    }

    // The program users run holds no screen probe: the variable that starts
    // it in the tests' build opens nothing here.
    void screenProbeVariableOpensNothing()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString probe = folder.filePath(QStringLiteral("probe"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SIGNER_SCREEN_PROBE"), probe);
        QProcess app;
        app.setProcessEnvironment(environment);
        start(app, {QStringLiteral("-show")});
        QVERIFY(waitForLog(started));
        QVERIFY(waitForLog(QStringLiteral("Checking for updates...")));
        const bool probeOpened = QFileInfo::exists(probe);
        stop(app);
        QVERIFY(!probeOpened);
        QVERIFY2(!logText().contains(QStringLiteral("Screen probe")), qPrintable(logText()));
    }

#if !defined(SIGNER_OZM_BUILD)
    // The launcher is position-independent (its addresses are randomised)
    // and links the system's C library, so that library's updates reach it.
    void launcherIsPositionIndependentAndDynamic()
    {
        QFile launcher(QStringLiteral(PROGRAM_PATH));
        QVERIFY(launcher.open(QIODevice::ReadOnly));
        const QByteArray elf = launcher.readAll();
        QVERIFY(elf.startsWith("\x7f"
                               "ELF"));
        constexpr char kSharedObject = 3; // e_type ET_DYN, little-endian
        QCOMPARE(elf.at(16), kSharedObject);
        QVERIFY(elf.contains("ld-linux"));
    }

    // Without /proc the launcher cannot tell where it is: it refuses, and
    // runs no program of the current folder instead.
    void launcherWithoutItsOwnPathRunsNothing()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString marker = folder.filePath(QStringLiteral("ran"));
        QFile impostor(folder.filePath(QStringLiteral("Valmorinde-app")));
        QVERIFY(impostor.open(QIODevice::WriteOnly));
        impostor.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
        impostor.close();
        QVERIFY(impostor.setPermissions(impostor.permissions() | QFileDevice::ExeOwner));
        QProcess launch;
        launch.setWorkingDirectory(folder.path());
        launch.setProcessChannelMode(QProcess::SeparateChannels);
        // A mount namespace of its own, where /proc is an empty folder.
        launch.start(QStringLiteral("unshare"),
                     {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("mount -t tmpfs none /proc && exec \"$0\" -show"),
                      QStringLiteral(PROGRAM_PATH)});
        QVERIFY(launch.waitForFinished(15000));
        const QString output = QString::fromUtf8(launch.readAllStandardError());
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
        QVERIFY2(launch.exitCode() != 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Não foi possível")), qPrintable(output));
        QVERIFY(!QFileInfo::exists(marker));
    }
#endif
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
