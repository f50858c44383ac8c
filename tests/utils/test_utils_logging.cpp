/*
 * Tests the log file behind Utils::logOutput: line format, permissions, daily file name, pruning,
 * threads, and which levels get through. Most tests call the handler directly through log() and
 * read the day's file back with todaysLines(). init() empties the log folder below HOME before
 * each test, so whatever logs lie there are lost. The last two tests depend on their order, since
 * the first of them creates the settings object that the second uses. main() doubles as the
 * program that dies in the fatal test.
 */
#include "dialogs/Utils.h"

#include "Config.h"
#include "SQLiteConnector.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/resource.h>

namespace {

// Matches only the head of a line, such as "[2024.03.20 12:00:00] Info: ". The date has dots here
// but dashes in the file name.
const QRegularExpression kLinePattern(QStringLiteral(
    R"(^\[\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\] (Debug|Warning|Critical|Info|Fatal): )"));

// The date is taken anew at each call; on 20 March 2024 the name is logFile.2024-03-20.log.
QString todaysLogPath()
{
    return Utils::logDir + QStringLiteral("/logFile.")
           + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QStringList todaysLines()
{
    QFile file(todaysLogPath());
    // A missing file reads as no lines, which the lost-message test relies on. Empty parts are
    // skipped, so the newline at the end of the file does not count as a line.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void log(QtMsgType type, const QString &message)
{
    // Goes straight to the handler, so neither Qt's category filters nor the handler that Qt Test
    // installs come between.
    Utils::logOutput(type, QMessageLogContext(), message);
}

void touch(const QString &name)
{
    QFile file(Utils::logDir + QLatin1Char('/') + name);
    // A failure here is recorded but returns only from this helper, not from the test that called
    // it.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QFileDevice::Permissions ownerOnly(bool directory)
{
    // A file is expected at 0600 and a folder at 0700, since a folder needs the execute bit to be
    // entered.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (directory)
        permissions |= QFileDevice::ExeOwner;
    return permissions;
}

QFileDevice::Permissions unixPermissions(const QString &path)
{
    // ReadUser and friends mirror the owner bits for the current user: keep
    // only the owner, group and other bits.
    return QFileInfo(path).permissions()
           & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
              | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
              | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

class LoggingThread : public QThread
{
public:
    explicit LoggingThread(int id) : m_id(id) {}

protected:
    void run() override
    {
        // The fixed tail of 60 x characters makes a cut or mixed line visible to the pattern in
        // severalThreadsWriteWholeLines().
        for (int i = 0; i < 300; ++i)
            log(QtInfoMsg, QStringLiteral("thread %1 line %2 %3")
                               .arg(m_id)
                               .arg(i)
                               .arg(QString(60, QLatin1Char('x'))));
    }

private:
    int m_id;
};

} // namespace

class TestUtilsLogging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Utils::createLogDir();
        QVERIFY(QDir(Utils::logDir).exists());
    }

    void init()
    {
        // The settings tests also call this halfway through, to count only the lines that follow.
        QDir dir(Utils::logDir);
        for (const QString &name : dir.entryList(QDir::Files))
            dir.remove(name);
    }

    void signerHomeAndLogFolderArePrivate()
    {
        const QString home = QDir::homePath() + QStringLiteral("/.signer-ozm");
        QCOMPARE(Utils::getSignerHome(), home);
        QCOMPARE(Utils::logDir, home + QStringLiteral("/logs"));
        QCOMPARE(unixPermissions(home), ownerOnly(true));
        QCOMPARE(unixPermissions(Utils::logDir), ownerOnly(true));
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("level");
        QTest::newRow("debug") << int(QtDebugMsg) << "Debug";
        QTest::newRow("warning") << int(QtWarningMsg) << "Warning";
        QTest::newRow("critical") << int(QtCriticalMsg) << "Critical";
        QTest::newRow("info") << int(QtInfoMsg) << "Info";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, level);
        // The %1 must reach the file unchanged; building the line with arg() after the message is
        // in it would replace the mark.
        log(QtMsgType(type), QStringLiteral("hello %1 world"));
        const QStringList lines = todaysLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(kLinePattern.match(lines.first()).hasMatch(), qPrintable(lines.first()));
        QVERIFY(lines.first().endsWith(QStringLiteral("] ") + level
                                       + QStringLiteral(": hello %1 world")));
        QCOMPARE(unixPermissions(todaysLogPath()), ownerOnly(false));
    }

    void multiLineMessageSpansLines()
    {
        log(QtInfoMsg, QStringLiteral("first\nsecond"));
        const QStringList lines = todaysLines();
        // Only the first line of a message carries the time and level; the second stands bare.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral("Info: first")));
        QCOMPARE(lines.at(1), QStringLiteral("second"));
    }

    void linesAppendToTheDaysFile()
    {
        log(QtInfoMsg, QStringLiteral("one"));
        log(QtCriticalMsg, QStringLiteral("two"));
        QCOMPARE(todaysLines().size(), 2);
    }

    void unwritableFolderLosesMessageSilently()
    {
        // logDir is shared by all tests, so it is put back before the check, where a failure would
        // leave the function. Both writing and pruning have to bear a folder that is not there.
        const QString saved = Utils::logDir;
        Utils::logDir = QDir::homePath() + QStringLiteral("/no/such/folder");
        log(QtInfoMsg, QStringLiteral("lost"));
        Utils::removeOldLog();
        Utils::logDir = saved;
        QVERIFY(todaysLines().isEmpty());
    }

    void severalThreadsWriteWholeLines()
    {
        QList<LoggingThread *> threads;
        for (int id = 0; id < 6; ++id)
            threads << new LoggingThread(id);
        for (LoggingThread *thread : threads)
            thread->start();
        for (LoggingThread *thread : threads) {
            // A thread object may be deleted only once its run() has ended.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        const QStringList lines = todaysLines();
        // Six threads with 300 lines each give 1800; a lost line lowers the count and a torn one
        // fails a pattern below.
        QCOMPARE(lines.size(), 6 * 300);
        const QRegularExpression whole(QStringLiteral(R"(Info: thread \d line \d+ x{60}$)"));
        for (const QString &line : lines) {
            QVERIFY2(kLinePattern.match(line).hasMatch(), qPrintable(line));
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
        }
    }

    void pruning_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        // The same day that pruning() passes as the current time, which keeps the rows independent
        // of the clock. The 31-day row is then logFile.2024-02-18.log and the 29-day row
        // logFile.2024-02-20.log, one on each side of the limit.
        const QDate today(2024, 3, 20);
        const auto daily = [](const QDate &date) {
            return QStringLiteral("logFile.") + date.toString(QStringLiteral("yyyy-MM-dd"))
                   + QStringLiteral(".log");
        };
        QTest::newRow("31 days ago") << daily(today.addDays(-31)) << false;
        QTest::newRow("29 days ago") << daily(today.addDays(-29)) << true;
        QTest::newRow("today") << daily(today) << true;
        // Neither this name nor the next holds a date. The expected results follow name order:
        // "aaa.log" sorts before the daily files and goes, "other.log" sorts after them and stays.
        QTest::newRow("sorts before the daily files") << QStringLiteral("aaa.log") << false;
        QTest::newRow("sorts after the daily files") << QStringLiteral("other.log") << true;
        // Its date is long past, but the .txt ending keeps it out of the pruning.
        QTest::newRow("not a log") << QStringLiteral("logFile.2000-01-01.txt") << true;
    }

    void pruning()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        touch(name);
        Utils::removeOldLog(QDateTime(QDate(2024, 3, 20), QTime(12, 0)));
        QCOMPARE(QFile::exists(Utils::logDir + QLatin1Char('/') + name), kept);
    }

    void pruningByTheClock()
    {
        // Forty days is well past the limit, and here removeOldLog() is called without a time.
        // Today's file must survive the same call.
        const QString old =
            QStringLiteral("logFile.")
            + QDate::currentDate().addDays(-40).toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".log");
        touch(old);
        log(QtInfoMsg, QStringLiteral("today"));
        Utils::removeOldLog();
        QVERIFY(!QFile::exists(Utils::logDir + QLatin1Char('/') + old));
        QVERIFY(QFile::exists(todaysLogPath()));
    }

    void fatalIsWrittenBeforeAbort()
    {
        QProcess child;
        // A fatal message aborts the process, so this program is started again as a child. It
        // inherits HOME and writes to the same day's file, which is read here after its death.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fatal-child")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList lines = todaysLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(QStringLiteral("] Fatal: fatal marker 42")),
                 qPrintable(lines.first()));
    }

    // Creates the settings object: keep this test last.
    void debugSettingGatesDebugAndWarning()
    {
        // As long as no settings object exists, debug lines are written. This can be seen only
        // before the getInstance() call below, hence the place of this test near the end.
        log(QtDebugMsg, QStringLiteral("before settings"));
        QVERIFY(todaysLines().last().endsWith(QStringLiteral("Debug: before settings")));

        SQLiteConnector connector = SQLiteConnector::getInstance();
        QVERIFY(connector.open() || connector.isOpen());
        Config *config = Config::getInstance();
        QVERIFY(Config::instanceIfCreated() == config);
        init();
#if defined(SIGNER_OZM_BUILD)
        // In this build debug and warning lines are both written without the setting being
        // touched.
        log(QtDebugMsg, QStringLiteral("debug"));
        log(QtWarningMsg, QStringLiteral("warning"));
        QCOMPARE(todaysLines().size(), 2);
#else
        config->setLogDebug(false);
        // Emptied after the switch, so that the file holds only what the four calls below write.
        // Two of them, info and critical, get through.
        init();
        log(QtDebugMsg, QStringLiteral("debug"));
        log(QtWarningMsg, QStringLiteral("warning"));
        log(QtInfoMsg, QStringLiteral("info"));
        log(QtCriticalMsg, QStringLiteral("critical"));
        QStringList lines = todaysLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral("Info: info")));
        QVERIFY(lines.at(1).endsWith(QStringLiteral("Critical: critical")));

        config->setLogDebug(true);
        init();
        log(QtDebugMsg, QStringLiteral("debug"));
        log(QtWarningMsg, QStringLiteral("warning"));
        QCOMPARE(todaysLines().size(), 2);
        // Left off on purpose: the next test begins by checking that it is.
        config->setLogDebug(false);
#endif
    }

    // Needs the settings object of the test above, with debug logging off.
    void screenWarningsAlwaysReachTheLog()
    {
#if !defined(SIGNER_OZM_BUILD)
        // Qt Test runs the slots in the order they are declared, so the test above has already
        // made the object and switched debug off.
        QVERIFY(!Config::getInstance()->logDebug());
#endif
        init();
        // Warnings from QML come through Qt's message system, not through log(), so the real
        // handler has to be installed while the component lives.
        const QtMessageHandler previous = qInstallMessageHandler(Utils::logOutput);
        {
            QQmlEngine engine;
            QQmlComponent component(&engine);
            // Raises three kinds of warning: a binding that reads an unknown name, a console.warn,
            // and the engine's own complaint about a GET on a local address. The plain qWarning
            // after it is the contrast, which the debug setting still holds back.
            component.setData("import QtQml\n"
                              "QtObject {\n"
                              "    property int size: missingThing.length\n"
                              "    Component.onCompleted: {\n"
                              "        console.warn(\"screen warning marker\")\n"
                              "        const request = new XMLHttpRequest()\n"
                              "        request.open(\"GET\", \"qrc:/qml/Probe.qml\")\n"
                              "        request.send()\n"
                              "    }\n"
                              "}\n",
                              QUrl(QStringLiteral("qrc:/qml/Probe.qml")));
            std::unique_ptr<QObject> object(component.create());
            QVERIFY(object);
            qWarning("plain warning marker");
        }
        qInstallMessageHandler(previous);
        const QString text = todaysLines().join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("Warning: screen warning marker")), qPrintable(text));
        // The 3 is the line of the size property in the QML text above, counted from the import.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral(
                     "Warning: qrc:/qml/Probe.qml:3:.*missingThing is not defined"))),
                 qPrintable(text));
        // The engine's own warning about what a screen asked for.
        QVERIFY2(
            text.contains(QStringLiteral("Warning: XMLHttpRequest: Using GET on a local file")),
            qPrintable(text));
#if !defined(SIGNER_OZM_BUILD)
        // Other warnings still wait for the debug setting.
        QVERIFY2(!text.contains(QStringLiteral("plain warning marker")), qPrintable(text));
#endif
    }
};

// Written out instead of using a QTEST macro because the child run must be caught before Qt Test
// sees the arguments.
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--fatal-child") == 0) {
        // The abort is intended, so no core file is wanted from it.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(Utils::logOutput);
        // Ends the process here; fatalIsWrittenBeforeAbort() looks for this text with 42 filled
        // in.
        qFatal("fatal marker %d", 42);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestUtilsLogging test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_utils_logging.moc"
