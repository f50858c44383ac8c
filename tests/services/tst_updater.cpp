/*
 * Runs the updater against a shell script that plays the maintenance tool, and judges it by the
 * command lines the script logged and the dialogs the fake utilities recorded. A test normally
 * writes the script into a temporary folder, sets the update policy, builds an updater on that
 * folder and then compares the calls and dialog arguments with what it expects. The fresh
 * database, the folder and the updater are shared through members that live for one test. The
 * script, the policy and any scripted dialog answers must be in place before the updater is
 * called.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "Updater.h"
#include "Wait.h"
#include "dialogs/Utils.h"
#include "platform/LinuxMaintenanceTool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kNoUpdate = "There are currently no updates available";
const QByteArray kUpdateListing = "<updates><update name=\"app\" version=\"2.0.0\"/></updates>";

// A fake maintenance tool: each run appends its arguments as one line to
// calls.log beside it; a check ("ch") then runs the given shell body.
bool writeTool(const QString &folder, const QByteArray &checkBody,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner
                                                | QFile::ExeOwner)
{
    QFile tool(folder + "/maintenancetool");
    if (!tool.open(QIODevice::WriteOnly))
        return false;
    // The call is logged before the check body runs, so a check that crashes or is killed still
    // leaves its line. The log's folder comes from the script's own path, so the current directory
    // does not matter.
    tool.write("#!/bin/sh\n"
               "echo \"$*\" >> \"$(dirname \"$0\")/calls.log\"\n"
               "if [ \"$1\" = ch ] || [ \"$1\" = --checkupdates ]; then\n");
    // The body is the whole "then" branch and must hold at least one command, since the shell
    // rejects an empty branch. A check that prints nothing therefore passes ":".
    tool.write(checkBody);
    tool.write("\nfi\nexit 0\n");
    // Close before the tool is run: the buffered text has to reach the disk, and Linux refuses to
    // execute a file that is still open for writing.
    tool.close();
    return tool.setPermissions(permissions);
}

// Returns one string per run, in the order of the runs, with the arguments joined by spaces. A log
// that does not exist gives an empty list, which the tests read as "the tool was never run".
QStringList calls(const QString &folder)
{
    QFile log(folder + "/calls.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

#if defined(SIGNER_OZM_BUILD)
const QString kCheck = QStringLiteral("--checkupdates");
QString silentUpdate(const QString &folder)
{
    return "--updater --script " + folder + "/silentUpdate.qs";
}
// In this build an update the user agreed to runs a script from the signer's home, not from the
// installation folder. The unused parameter keeps the signature equal to the other branch, so the
// tests call both alike.
QString chosenUpdate(const QString &)
{
    return "--updater --script " + Utils::getSignerHome() + "/chooseUpdate.qs";
}
#else
const QString kCheck = QStringLiteral("ch");
QString silentUpdate(const QString &folder)
{
    return "--su --script " + folder + "/silentUpdate.qs";
}
QString chosenUpdate(const QString &folder)
{
    return silentUpdate(folder);
}
#endif

// Gives a shell line that prints the text and a newline. The text sits between single quotes, so
// it must not contain one itself; passing it through %s keeps percent signs and backslashes
// literal.
QByteArray printing(const QByteArray &text)
{
    return "  printf '%s\\n' '" + text + "'";
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checkAnswer_data();
    void checkAnswer();
    void timeOutMeansNoUpdate();
    void missingToolMeansNoUpdate_data();
    void missingToolMeansNoUpdate();
    void toolIsNeverFoundThroughPath();
    void installationFolderDefaultsToExecutableFolder();

    void startUpPolicy_data();
    void startUpPolicy();
    void confirmationAcceptedStartsUpdate();
    void startUpWithoutUpdateShowsNothing();
    void updateNowWithoutUpdateSaysSo();
    void updateNowWithDisabledPolicyStillChecks();
    void updateNowSaysWhyNothingIsOffered_data();
    void updateNowSaysWhyNothingIsOffered();

private:
    // The returned updater stays owned by the fixture, and a second call in the same test deletes
    // the first one.
    Updater *makeUpdater(int timeoutMs = Updater::kCheckTimeoutMs);

    QTemporaryDir *m_folder = nullptr;
    FreshDatabase *m_db = nullptr;
    Updater *m_updater = nullptr;
};

void TestUpdater::init()
{
    m_db = new FreshDatabase();
    m_folder = new QTemporaryDir();
    QVERIFY(m_folder->isValid());
}

void TestUpdater::cleanup()
{
    // The updater goes first, while the folder and database it was built on still exist. The
    // pointers are cleared because makeUpdater deletes m_updater before replacing it, and a stale
    // value would be deleted twice in the next test.
    delete m_updater;
    m_updater = nullptr;
    delete m_folder;
    m_folder = nullptr;
    delete m_db;
    m_db = nullptr;
}

Updater *TestUpdater::makeUpdater(int timeoutMs)
{
    delete m_updater;
    m_updater = new Updater(new LinuxMaintenanceTool(m_folder->path()));
    m_updater->setCheckTimeout(timeoutMs);
    return m_updater;
}

// The answer is true only for a listing followed by a normal exit with code 0; each other row
// breaks one part of that.
void TestUpdater::checkAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("expected");

    QTest::newRow("update listed") << printing(kUpdateListing) << true;
    QTest::newRow("no updates") << printing(kNoUpdate) << false;
    QTest::newRow("invalid remote tree")
        << printing("Cannot retrieve remote tree Updates.xml contains invalid content") << false;
    // The pause makes the output arrive in two pieces. The first piece alone does not say that
    // there is no update, so the verdict has to wait for the rest.
    QTest::newRow("answer in two pieces, second says none")
        << printing("Checking for updates...") + "\n  sleep 0.2\n" + printing(kNoUpdate) << false;
    QTest::newRow("nothing printed") << QByteArray("  :") << false;
    // This exit comes before the script's closing "exit 0", so the tool ends with 3 although its
    // listing was complete.
    QTest::newRow("listing but failure exit") << printing(kUpdateListing) + "\n  exit 3" << false;
    // $$ is the process id of the script's shell, so the script ends by a signal and not with an
    // exit code.
    QTest::newRow("crash after listing") << printing(kUpdateListing) + "\n  kill -SEGV $$" << false;
}

void TestUpdater::checkAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, expected);
    QVERIFY(writeTool(m_folder->path(), body));
    LogCapture log;
    QString text;
    QCOMPARE(makeUpdater()->available(text), expected);
    // Exactly one line is expected: a bad answer must neither repeat the check nor start an
    // update.
    QCOMPARE(calls(m_folder->path()), QStringList{kCheck});
    if (QByteArray(QTest::currentDataTag()).startsWith("crash"))
        QVERIFY(log.contains("Error checking for updates: crashed"));
}

void TestUpdater::timeOutMeansNoUpdate()
{
    // The listing is printed first, so a false result shows that output alone is not enough. With
    // exec, sleep takes over the shell's process, so ending that process leaves no child behind
    // holding the output open.
    QVERIFY(writeTool(m_folder->path(), printing(kUpdateListing) + "\n  exec sleep 30"));
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QString text;
    QVERIFY(!makeUpdater(400)->available(text));
    // 5000 ms leaves a slow machine ample room above the 400 ms limit, yet is far below the 30
    // seconds the tool would sleep.
    QVERIFY2(clock.elapsed() < 5000, "the check waited past its limit");
    QVERIFY(log.contains("Error checking for updates: timed out"));
}

void TestUpdater::missingToolMeansNoUpdate_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("absent") << false;
    QTest::newRow("not executable") << true;
}

void TestUpdater::missingToolMeansNoUpdate()
{
    QFETCH(bool, present);
    // The "absent" row writes nothing. The other row writes a working script without the execute
    // permission, and both must end in the same log messages with no run recorded.
    if (present)
        QVERIFY(writeTool(m_folder->path(), printing(kUpdateListing),
                          QFile::ReadOwner | QFile::WriteOwner));
    LogCapture log;
    QString text;
    QVERIFY(!makeUpdater()->available(text));
    QVERIFY(log.contains("Maintenance tool not found: " + m_folder->path() + "/maintenancetool"));
    QVERIFY(log.contains("Error checking for updates: tool missing"));
    QVERIFY(calls(m_folder->path()).isEmpty());
}

// A working tool is put in a folder reachable through PATH and as the current directory, while the
// installation folder stays empty. Finding an update would mean the tool was looked up by its bare
// name.
void TestUpdater::toolIsNeverFoundThroughPath()
{
    QTemporaryDir elsewhere;
    QVERIFY(writeTool(elsewhere.path(), printing(kUpdateListing)));
    const QByteArray oldPath = qgetenv("PATH");
    const QString oldCwd = QDir::currentPath();
    qputenv("PATH", elsewhere.path().toUtf8() + ":" + oldPath);
    QDir::setCurrent(elsewhere.path());
    QString text;
    // The result is kept and the environment restored before anything is verified, because a
    // failing QVERIFY returns at once and would leave the changed PATH and directory to later
    // tests.
    const bool found = makeUpdater()->available(text);
    qputenv("PATH", oldPath);
    QDir::setCurrent(oldCwd);
    QVERIFY(!found);
    QVERIFY(calls(elsewhere.path()).isEmpty());
}

void TestUpdater::installationFolderDefaultsToExecutableFolder()
{
    QCOMPARE(LinuxMaintenanceTool().installationFolder(), QCoreApplication::applicationDirPath());
}

void TestUpdater::startUpPolicy_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("checks");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("updatesAtOnce");

    // Only "Disabled" skips the check and only "Confirmation" asks. Any other text, including an
    // empty one, behaves like "Automatic".
    QTest::newRow("Disabled") << "Disabled" << false << false << false;
    QTest::newRow("Confirmation") << "Confirmation" << true << true << false;
    QTest::newRow("Automatic") << "Automatic" << true << false << true;
    QTest::newRow("unknown text") << "sometimes" << true << false << true;
    QTest::newRow("empty") << "" << true << false << true;
}

void TestUpdater::startUpPolicy()
{
    QFETCH(QString, option);
    QFETCH(bool, checks);
    QFETCH(bool, asks);
    QFETCH(bool, updatesAtOnce);
    QVERIFY(writeTool(m_folder->path(), printing(kUpdateListing)));
    Config::setConfigValue(Config::UPDATE_OPTION, option);

    makeUpdater()->updateOnStartUp();

    const QString update = silentUpdate(m_folder->path());
    QStringList expected;
    if (checks)
        expected << kCheck;
    if (updatesAtOnce)
        expected << update;
    // The order counts: "Automatic" gives the check line and then the update line, "Confirmation"
    // just the check, "Disabled" an empty list. The comparison is retried because a started update
    // may write its line a little later.
    TRY_COMPARE(calls(m_folder->path()), expected);
    QCOMPARE(m_db->utils().count("showWarningDialog"), asks ? 1 : 0);
    if (asks) {
        const QVariantList args = m_db->utils().last("showWarningDialog").arguments;
        QCOMPARE(args.at(0).toString(),
                 QString("Há uma versão mais recente disponível, deseja atualizar agora?"));
        QCOMPARE(args.at(1).toBool(), false);
        QCOMPARE(args.at(2).toString(), QString("Confirmação"));
        // The leading 1 is what Qt's SLOT macro puts before a signature, so this is the slot the
        // dialog calls back.
        QCOMPARE(args.at(4).toString(), QString("1updateDialogReturn()"));
#if !defined(SIGNER_OZM_BUILD)
        QCOMPARE(args.at(7).toString(), QString("Ok"));
        QCOMPARE(args.at(8).toString(), QString("Cancelar"));
#endif
    }
}

void TestUpdater::confirmationAcceptedStartsUpdate()
{
    QVERIFY(writeTool(m_folder->path(), printing(kUpdateListing)));
    Config::setConfigValue(Config::UPDATE_OPTION, "Confirmation");
    m_db->utils().setDirectAnswers(true);
    m_db->utils().addWarningAnswer(FakeUtils::Answer::Accept);

    makeUpdater()->updateOnStartUp();

    // The expected line comes from chosenUpdate, since one build runs a different script for an
    // accepted update than for an automatic one.
    TRY_COMPARE(calls(m_folder->path()), (QStringList{kCheck, chosenUpdate(m_folder->path())}));
}

void TestUpdater::startUpWithoutUpdateShowsNothing()
{
    QVERIFY(writeTool(m_folder->path(), printing(kNoUpdate)));
    Config::setConfigValue(Config::UPDATE_OPTION, "Confirmation");
    makeUpdater()->updateOnStartUp();
    QCOMPARE(m_db->utils().count("showWarningDialog"), 0);
    QCOMPARE(calls(m_folder->path()), QStringList{kCheck});
}

void TestUpdater::updateNowWithoutUpdateSaysSo()
{
    QVERIFY(writeTool(m_folder->path(), printing(kNoUpdate)));
    makeUpdater()->updateNow();
    const QVariantList args = m_db->utils().last("showWarningDialog").arguments;
    // Without a dialog the list would be empty and at() would go out of range, so this check must
    // come first.
    QVERIFY(!args.isEmpty());
    QCOMPARE(args.at(0).toString(), QString("Não há atualizações disponíveis."));
    QCOMPARE(args.at(1).toBool(), false);
    QCOMPARE(args.at(2).toString(), QString("Atualização"));
}

void TestUpdater::updateNowWithDisabledPolicyStillChecks()
{
    QVERIFY(writeTool(m_folder->path(), printing(kUpdateListing)));
    // The policy governs the start-up check alone. An update the user asks for still runs the
    // check and ends in the confirmation dialog.
    Config::setConfigValue(Config::UPDATE_OPTION, "Disabled");
    makeUpdater()->updateNow();
    QCOMPARE(calls(m_folder->path()), QStringList{kCheck});
    QCOMPARE(m_db->utils().last("showWarningDialog").arguments.value(2).toString(),
             QString("Confirmação"));
}

void TestUpdater::updateNowSaysWhyNothingIsOffered_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QString>("text");
    // An empty script text means that no tool is written at all, which has its own message.
    QTest::newRow("no tool") << QByteArray() << "Esta instalação não tem atualizador.";
    // The script sleeps for 5 seconds against the 400 ms limit set in the test, so the check is
    // cut off before it can answer.
    QTest::newRow("check timed out")
        << QByteArray("  sleep 5")
        << "Não foi possível verificar se há atualizações. Tente novamente mais tarde.";
    QTest::newRow("tool says none") << printing(kNoUpdate) << "Não há atualizações disponíveis.";
}

void TestUpdater::updateNowSaysWhyNothingIsOffered()
{
    QFETCH(QByteArray, tool);
    QFETCH(QString, text);
    if (!tool.isEmpty())
        QVERIFY(writeTool(m_folder->path(), tool));
    makeUpdater(400)->updateNow();
    QCOMPARE(m_db->utils().count("showWarningDialog"), 1);
    const QVariantList args = m_db->utils().last("showWarningDialog").arguments;
    QCOMPARE(args.at(0).toString(), text);
    QCOMPARE(args.at(1).toBool(), false);
    QCOMPARE(args.at(2).toString(), QString("Atualização"));
}

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
