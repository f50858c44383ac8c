/*
 * Checks that Config stays responsive when the keychain gives no answer. The tests follow one
 * pattern: a 300 ms timer shows whether a call held on to the event loop, LoopTurns shows that the
 * loop runs afterwards, and a poll waits for the warning. The answer timeout set in initTestCase
 * spaces these steps out: the loop is watched for about half a second while the keychain is still
 * being waited for, and the warning comes after that.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "Wait.h"
#include "platform/SecretServiceKeychain.h"

#include <QNetworkProxy>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Counts the turns of the event loop that a timer sees.
class LoopTurns
{
public:
    LoopTurns()
    {
        // The lambda holds a pointer to this object, which is sound because the timer is a member:
        // when the object goes, the timer and its connection go too.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        // One tick at most every 20 ms, so the 25 ticks the tests ask for take at least 500 ms.
        m_timer.start(20);
    }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

} // namespace

// The rig's keyring is locked and its unlock prompt stays unanswered, as when
// the user is away: the settings never wait for it, the event loop keeps
// turning, and once the keychain has not answered in time the user is told why.
class TestKeychainLocked : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "the locked keyring rig gives no session bus");
        // The timeout belongs to the Secret Service class, so the shared keychain is cast to it.
        // Three seconds lie well above the 500 ms of loop watching and well below the 15 seconds
        // allowed for the warning.
        static_cast<SecretServiceKeychain &>(Keychain::system()).setAnswerTimeout(3000);
    }

    void writeDoesNotWaitForTheKeychain()
    {
        FreshDatabase db;
        const QString secret = "bloqueado-Senha-83d1";
        LogCapture log;
        db.config()->setManualProxy(true);
        db.config()->setProxyHost("proxy.local");
        db.config()->setAnonymousUser(true);
        // Context of the timer below: when it is destroyed at the end of the test the timer's call
        // is dropped, so the lambda cannot write to a variable that is gone.
        QObject scope;
        bool laterTimerFired = false;
        QTimer::singleShot(300, &scope, [&laterTimerFired] { laterTimerFired = true; });
        db.config()->setProxyUsernameAndPassword("ana", secret);
        // A timer fires only while events are handled, so the flag would be set if the setter had
        // run an event loop for 300 ms to wait for an answer.
        QVERIFY2(!laterTimerFired, "the write waited for the keychain");
        // The password works in this run at once, in the settings and in the proxy, although it is
        // not stored yet.
        QCOMPARE(db.config()->proxyPassword(), secret);
        QCOMPARE(QNetworkProxy::applicationProxy().password(), secret);

        LoopTurns turns;
        QTRY_VERIFY_WITH_TIMEOUT(turns.ticks() >= 25, scaledWait(2500));
        // After about half a second the three-second wait is still running, so it is too early for
        // a warning.
        QCOMPARE(db.utils().count("showWarningDialog"), 0);

        QTRY_COMPARE_WITH_TIMEOUT(db.utils().count("showWarningDialog"), 1, scaledWait(15000));
        const QString message = db.utils().last("showWarningDialog").arguments.value(0).toString();
        QVERIFY2(message.contains("senha do proxy") && message.contains("bloqueado"),
                 qPrintable(message));
        // A write the keychain did not take must not fall back to the table; the password stays in
        // memory only.
        QVERIFY(!FreshDatabase::tableHolds(secret));
        QCOMPARE(db.config()->proxyPassword(), secret);
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    void startDoesNotWaitForTheStoredOtp()
    {
        FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
        QSqlQuery insert;
        // A lifetime and a fresh creation time without a seed: the seed could only come from the
        // keychain, which does not answer.
        QVERIFY(insert.exec("INSERT INTO configuration VALUES ('totp_lifetime', '1800')"));
        QVERIFY(insert.exec("INSERT INTO configuration VALUES ('totp_time_created', '"
                            + QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss") + "')"));
        QObject scope;
        bool laterTimerFired = false;
        QTimer::singleShot(300, &scope, [&laterTimerFired] { laterTimerFired = true; });
        Config *config = db.startConfig();
        QVERIFY(config->totpSeed().isEmpty());
        QCOMPARE(config->totpLifetime(), QString("1800"));
        QVERIFY2(!laterTimerFired, "the start waited for the keychain");

        LoopTurns turns;
        QTRY_VERIFY_WITH_TIMEOUT(turns.ticks() >= 25, scaledWait(2500));
        // Still empty after the loop has turned: no answer has come, and none is made up.
        QVERIFY(config->totpSeed().isEmpty());
        expectOneLockedWarning(db, "OTP");
    }

    // The proxy of the last run is in effect at once without its password;
    // the user learns why the password is missing.
    void startDoesNotWaitForTheStoredProxyPassword()
    {
        FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
        const QList<QPair<QString, QString>> rows{{"manual_proxy", "true"},
                                                  {"proxy_host", "proxy.local"},
                                                  {"anonymous_user", "true"},
                                                  {"username", "ana"}};
        // Fresh databases already hold rows such as manual_proxy, and the configuration table has
        // no key to refuse a second one. Each name is therefore deleted first, so that just the
        // planted value is there to be read.
        for (const auto &[key, value] : rows) {
            QSqlQuery remove;
            remove.prepare("DELETE FROM configuration WHERE configuration_name = ?");
            remove.addBindValue(key);
            QVERIFY(remove.exec());
            QSqlQuery insert;
            insert.prepare("INSERT INTO configuration VALUES (?, ?)");
            insert.addBindValue(key);
            insert.addBindValue(value);
            QVERIFY(insert.exec());
        }
        QObject scope;
        bool laterTimerFired = false;
        QTimer::singleShot(300, &scope, [&laterTimerFired] { laterTimerFired = true; });
        Config *config = db.startConfig();
        QVERIFY2(!laterTimerFired, "the start waited for the keychain");
        // Host and user name come from the table and need no keychain, so they are checked without
        // waiting.
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QString("proxy.local"));
        QCOMPARE(QNetworkProxy::applicationProxy().user(), QString("ana"));

        LoopTurns turns;
        QTRY_VERIFY_WITH_TIMEOUT(turns.ticks() >= 25, scaledWait(2500));
        QVERIFY(config->proxyPassword().isEmpty());
        expectOneLockedWarning(db, "senha do proxy");
    }

private:
    // Once the keychain has not answered in time, one warning says it is locked.
    static void expectOneLockedWarning(FreshDatabase &db, const QString &what)
    {
        // A failed check returns from this helper and not from the test, so call it as a test's
        // last step.
        QTRY_COMPARE_WITH_TIMEOUT(db.utils().count("showWarningDialog"), 1, scaledWait(15000));
        const QString message = db.utils().last("showWarningDialog").arguments.value(0).toString();
        QVERIFY2(message.contains(what) && message.contains("bloqueado"), qPrintable(message));
    }
};

QTEST_MAIN(TestKeychainLocked)
#include "tst_keychain_locked.moc"
