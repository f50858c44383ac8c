/*
 * Checks what remains of the settings when there is no keychain service to talk to. Reads report
 * Unavailable, writes and removals fail, and Config still starts. New secrets are then held in
 * memory for the current run only, with a warning to the user, and are not put into the table
 * instead. The failure is known at once, so the tests compare directly and do not poll. All of
 * this depends on main() clearing the environment before the application object is made.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "platform/SecretServiceKeychain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QtTest>

// Runs with no session bus at all, as on a headless machine or a minimal desktop.
class TestKeychainUnavailable : public QObject
{
    Q_OBJECT

private slots:
    void readsGiveNothingWritesFail();
    void configStartsWithoutKeychain();
    void proxyPasswordIsNotKeptInTable();
    void totpSeedIsNotKeptInTable();
    void cleartextSeedIsStillRead();
    void messageSaysTheKeychainIsMissing();
};

void TestKeychainUnavailable::readsGiveNothingWritesFail()
{
    SecretServiceKeychain keychain;
    // Unavailable is kept apart from Absent: nobody could be asked, so nothing is known about
    // whether an entry exists.
    QCOMPARE(keychain.read("user_password").status, Keychain::Status::Unavailable);
    QVERIFY(keychain.read("user_password").value.isEmpty());
    QVERIFY(!keychain.write("user_password", "x"));
    QVERIFY(!keychain.writeIfAbsent("user_password", "x"));
    QVERIFY(!keychain.remove("user_password"));
}

void TestKeychainUnavailable::configStartsWithoutKeychain()
{
    QElapsedTimer clock;
    // Started before the FreshDatabase, because building that already starts Config. The ten
    // seconds are a generous limit against waiting for a service that will not come.
    clock.start();
    FreshDatabase db;
    QVERIFY(db.config());
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(!Config::getConfigValue(Config::USER_PASSWORD).isValid());
    QVERIFY(!Config::getConfigValue(Config::TOTP_SEED).isValid());
    // Merely starting without a keychain is no reason for a warning; one comes when a secret
    // cannot be kept.
    QCOMPARE(db.utils().count("showWarningDialog"), 0);
}

void TestKeychainUnavailable::proxyPasswordIsNotKeptInTable()
{
    FreshDatabase db;
    const QString secret = "sem-chaveiro-5521";
    LogCapture log;
    db.config()->setManualProxy(true);
    db.config()->setAnonymousUser(true);
    db.config()->setProxyUsernameAndPassword("ana", secret);
    // Saving again by hand has to report the failure to the caller as well.
    QVERIFY(!db.config()->persistProxyPassword());
    // At least one and not exactly one, since the setter and the explicit save may each have
    // warned.
    QVERIFY(db.utils().count("showWarningDialog") >= 1);
    QVERIFY(db.utils().last("showWarningDialog").arguments.value(0).toString().contains("proxy"));
    QVERIFY(FreshDatabase::valuesOf("user_password").isEmpty());
    QVERIFY(!FreshDatabase::tableHolds(secret));
    // The password remains usable for this run although it was stored nowhere.
    QCOMPARE(db.config()->proxyPassword(), secret);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(secret), qPrintable(line));
}

void TestKeychainUnavailable::totpSeedIsNotKeptInTable()
{
    FreshDatabase db;
    const QString seed = "MFRGGZDFMZTWQ2LK";
    LogCapture log;
    db.config()->setTOTPInfos(seed, "1800", "Y2VydA==", "HSM", "code-2");
    QCOMPARE(db.utils().count("showWarningDialog"), 1);
    QVERIFY(!FreshDatabase::tableHolds(seed));
    QCOMPARE(FreshDatabase::valuesOf("totp_lifetime"), QStringList{"1800"});
    QCOMPARE(db.config()->totpSeed(), seed);
    // A new Config stands for the next run: the seed was in memory only, so it is gone.
    QVERIFY(db.startConfig()->totpSeed().isEmpty());
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(seed), qPrintable(line));
}

void TestKeychainUnavailable::cleartextSeedIsStillRead()
{
    FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
    QSqlQuery insert;
    QVERIFY(insert.exec("INSERT INTO configuration VALUES ('totp_seed', 'KRSXG5CTMVRXEZLU')"));
    QCOMPARE(db.startConfig()->totpSeed(), QString("KRSXG5CTMVRXEZLU"));
    // The plain text row stays as it was. Blanking it with no keychain to take the seed would
    // destroy the only copy.
    QCOMPARE(FreshDatabase::valuesOf("totp_seed"), QStringList{"KRSXG5CTMVRXEZLU"});
}

// The user learns why the password could not be kept, in Portuguese.
void TestKeychainUnavailable::messageSaysTheKeychainIsMissing()
{
    FreshDatabase db;
    db.config()->setManualProxy(true);
    db.config()->setAnonymousUser(true);
    db.config()->setProxyUsernameAndPassword("ana", "sem-servico-1");
    QCOMPARE(db.utils().count("showWarningDialog"), 1);
    const QString message = db.utils().last("showWarningDialog").arguments.value(0).toString();
    QVERIFY2(message.contains("senha do proxy") && message.contains("Secret Service")
                 && message.contains("não está disponível"),
             qPrintable(message));
}

int main(int argc, char *argv[])
{
    // Must come before QApplication, so that nothing started by it can pick up the session bus.
    // DISPLAY goes too, because a D-Bus client may look for a bus through the X display.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    TestKeychainUnavailable test;
    // Written out instead of QTEST_MAIN, which would leave no place to clear the environment
    // first. The result is the number of failed tests, so 0 means success to the caller.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_unavailable.moc"
