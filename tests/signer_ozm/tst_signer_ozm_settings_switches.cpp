/*
 * Checks what happens when the biometric setting is switched on or off, and how the updater starts
 * the maintenance tool and reads its answer. The biometric tests drive the Config singleton and
 * then look at the dialogs recorded by the fake utils, the reset signal and the stored config
 * rows. The updater tests write a small shell script in place of the real tool, let Updater run
 * it, and read back the arguments the script logged. A fresh database and temporary folder are
 * made before each test and dropped after it, so rows, recorded dialogs and logged calls do not
 * carry over.
 */
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "Wait.h"

#include "Config.h"
#include "Updater.h"
#include "dialogs/Utils.h"
#include "platform/LinuxMaintenanceTool.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each run appends its arguments to calls.log beside it; a check prints the body.
bool writeTool(const QString &folder, const QByteArray &checkOutput)
{
    QFile tool(folder + "/maintenancetool");
    if (!tool.open(QIODevice::WriteOnly))
        return false;
    // The body sits between single quotes in the script, so it must not contain a single quote
    // itself; double quotes, as in version="2.0.0", pass through unchanged. Printing with '%s'
    // adds no newline, so an empty body gives truly empty output.
    tool.write("#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls.log\"\n"
               "if [ \"$1\" = --checkupdates ]; then printf '%s' '"
               + checkOutput + "'; fi\nexit 0\n");
    // Closing flushes the script and gives up the write handle first, because Linux refuses to
    // execute a file that is still open for writing.
    tool.close();
    return tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Gives one entry per run, with that run's arguments joined by spaces. A missing log gives an
// empty list, so a tool that has not run yet counts as zero calls.
QStringList calls(const QString &folder)
{
    QFile log(folder + "/calls.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // The log ends in a newline, so a plain split would add an empty last entry:
    // "--checkupdates\n" has to count as one call, not two.
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Polls the log until it holds at least count runs, or gives up with false after 4000 ms.
bool waitForCalls(const QString &folder, int count)
{
    return waitUntil([&] { return calls(folder).size() >= count; }, 4000);
}

} // namespace

// The biometric switch of the settings and the start of the maintenance tool.
class SignerOzmSettingsSwitchesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void biometricsAreNeverAvailable();
    void switchingOnWithoutMasterKeyWarnsAndUnticks();
    void switchingOnWithMasterKeyAsksForIt();
    void switchingOffForgetsTheBiometricRows();
    void checkWithEmptyOutputIsNoUpdate();
    void checkWithOutputIsAnUpdate();
    void updateStartsTheToolWithItsScripts_data();
    void updateStartsTheToolWithItsScripts();
    void missingToolAnswersFalse();

private:
    std::unique_ptr<FreshDatabase> db;
    std::unique_ptr<QTemporaryDir> folder;
};

void SignerOzmSettingsSwitchesTest::init()
{
    db = std::make_unique<FreshDatabase>();
    folder = std::make_unique<QTemporaryDir>();
    // The environment belongs to the whole process, so a value set by one data row of the update
    // test would otherwise still be there for the next.
    qunsetenv("VALMORINDE_DRIVER_HOME");
}

void SignerOzmSettingsSwitchesTest::cleanup()
{
    folder.reset();
    db.reset();
}

void SignerOzmSettingsSwitchesTest::biometricsAreNeverAvailable()
{
    QVERIFY(!Config::getInstance()->canAuthenticateWithBiometrics());
}

void SignerOzmSettingsSwitchesTest::switchingOnWithoutMasterKeyWarnsAndUnticks()
{
    // The spy has to exist before the switch is set, since it records only signals emitted after
    // its construction.
    QSignalSpy reset(Config::getInstance(), &Config::resetBiometricConfig);
    Config::getInstance()->setUseBiometric(true);
    QCOMPARE(reset.size(), 1);
    const FakeUtils::Call warning = db->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QString("Para o cadastro da biometria é necessario antes a importação de um "
                     "certificado local."));
    // Arguments 0, 1 and 2 of the recorded call are the text, a flag and the title.
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), QString("Cadastro da biometria"));
    QCOMPARE(db->utils().count("askPasswordDialog"), 0);
}

void SignerOzmSettingsSwitchesTest::switchingOnWithMasterKeyAsksForIt()
{
    // A stored checker value is what sets this case apart from the previous test: with it the
    // switch leads to the password dialog instead of the import warning.
    Config::setConfigValue(Config::PASSWORD_CHECKER, "Y2hlY2tlcg==");
    QSignalSpy reset(Config::getInstance(), &Config::resetBiometricConfig);
    LogCapture log;
    // With direct answers the queued password is delivered while setUseBiometric runs, so the
    // checks below need no waiting.
    db->utils().setDirectAnswers(true);
    db->utils().addPassword("Chave-Mestra-9");
    Config::getInstance()->setUseBiometric(true);
    const FakeUtils::Call ask = db->utils().last("askPasswordDialog");
    // Qt's SLOT() macro puts a "1" before the signature, so this is the text form of
    // SLOT(checkMasterKey(QString)).
    QCOMPARE(ask.arguments.value(1).toString(), QString("1checkMasterKey(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QString("Informe a chave mestra do Valmorinde."));
    QCOMPARE(ask.arguments.value(3).toString(), QString("Cadastro de biometria"));
    // Nothing can keep the key here: the switch goes back off, nothing is stored.
    QCOMPARE(reset.size(), 1);
    QVERIFY(Config::getConfigValue(Config::BIOMETRIC_CRYPTOGRAM).toString().isEmpty());
    QVERIFY(!log.lines().join('\n').contains("Chave-Mestra-9"));
}

void SignerOzmSettingsSwitchesTest::switchingOffForgetsTheBiometricRows()
{
    Config::setConfigValue(Config::USED_BIOMETRY, "true");
    Config::setConfigValue(Config::BIOMETRIC_CRYPTOGRAM, "c3");
    Config::setConfigValue(Config::BIOMETRIC_IV, "aXY=");
    Config::getInstance()->setUseBiometric(false);
    // The switch row stays and now reads "false", while the cryptogram and IV rows must be gone
    // altogether.
    QCOMPARE(FreshDatabase::valuesOf("used_biometry"), QStringList{"false"});
    QVERIFY(FreshDatabase::valuesOf("biometric_cryptogram").isEmpty());
    QVERIFY(FreshDatabase::valuesOf("biometric_iv").isEmpty());
    QVERIFY(db->utils().calls().isEmpty());
}

void SignerOzmSettingsSwitchesTest::checkWithEmptyOutputIsNoUpdate()
{
    QVERIFY(writeTool(folder->path(), ""));
    Updater updater(new LinuxMaintenanceTool(folder->path()));
    QString text;
    QVERIFY(!updater.available(text));
    QCOMPARE(text, QString("No updates available"));
    // Comparing the whole list also proves that the check ran the tool once and passed no further
    // argument.
    QCOMPARE(calls(folder->path()), QStringList{"--checkupdates"});
}

void SignerOzmSettingsSwitchesTest::checkWithOutputIsAnUpdate()
{
    QVERIFY(
        writeTool(folder->path(), "<updates><update name=\"app\" version=\"2.0.0\"/></updates>"));
    Updater updater(new LinuxMaintenanceTool(folder->path()));
    QString text;
    QVERIFY(updater.available(text));
    QVERIFY(text.contains("version=\"2.0.0\""));
}

void SignerOzmSettingsSwitchesTest::updateStartsTheToolWithItsScripts_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("driverHome");
    // The empty driver home in this row and the last one leaves the variable unset, as init() put
    // it.
    QTest::newRow("interactive") << true << QString();
    QTest::newRow("silent, driver home set") << false << QString("/opt/drivers");
    QTest::newRow("silent, no driver home") << false << QString();
}

void SignerOzmSettingsSwitchesTest::updateStartsTheToolWithItsScripts()
{
    QFETCH(bool, choose);
    QFETCH(QString, driverHome);
    if (!driverHome.isEmpty())
        qputenv("VALMORINDE_DRIVER_HOME", driverHome.toUtf8());
    QVERIFY(writeTool(folder->path(), ""));
    Updater updater(new LinuxMaintenanceTool(folder->path()));
    LogCapture log;
    QVERIFY(updater.execUpdate(choose));
    // A true result says the tool was started, not that the script has written its line yet, so
    // the log is polled before it is compared.
    QVERIFY(waitForCalls(folder->path(), 1));
    // Without a driver home the silent script is looked up beside the tool.
    const QString scripts = choose                  ? Utils::getSignerHome() + "/chooseUpdate.qs"
                            : !driverHome.isEmpty() ? driverHome + "/silentUpdate.qs"
                                                    : folder->path() + "/silentUpdate.qs";
    // For the row with a driver home the logged line is "--updater --script
    // /opt/drivers/silentUpdate.qs".
    QCOMPARE(calls(folder->path()), QStringList{"--updater --script " + scripts});
    QVERIFY(log.contains("Update args:"));
}

// No script is written here, so the folder is empty and both the check and the update fail to
// start a tool.
void SignerOzmSettingsSwitchesTest::missingToolAnswersFalse()
{
    Updater updater(new LinuxMaintenanceTool(folder->path()));
    LogCapture log;
    QString text;
    QVERIFY(!updater.available(text));
    QVERIFY(log.contains("Error checking for updates: "));
    QVERIFY(!updater.execUpdate(false));
}

QTEST_MAIN(SignerOzmSettingsSwitchesTest)
#include "tst_signer_ozm_settings_switches.moc"
