/*
 * Tests the keychain against a running Secret Service, and checks that Config puts the proxy
 * password and the TOTP seed there and not into the configuration table or the log. The first
 * tests call the keychain directly; the others set values through Config and look them up with a
 * separate process. Config's writes and reads may finish after the call has returned, so such
 * results are polled with TRY_COMPARE. The tests share one keyring, which is why entries are
 * removed at the end of several of them.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "Wait.h"
#include "platform/SecretServiceKeychain.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The Secret Service seen from outside the program, through libsecret's tool.
QString lookUpOutside(const QString &key)
{
    // The two attribute pairs, server and user, must match those the keychain stores, or nothing
    // is found. The output is compared untrimmed. An empty string comes back when there is no
    // entry, and also when the tool has written nothing within ten seconds.
    QProcess tool;
    tool.start("secret-tool", {"lookup", "server", "Valmorinde", "user", key});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

class TestKeychain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readWriteRemove();
    void writeIfAbsentKeepsExisting();
    void entryIsInTheSecretService();
    void proxyPasswordStaysOutOfTable();
    void proxyCredentialsAreInEffectAfterARestart_data();
    void proxyCredentialsAreInEffectAfterARestart();
    void totpSeedStaysOutOfTable();
    void cleartextSeedMovesIntoKeychain();
    void cleartextSeedInKeychainAlreadyIsBlanked();
    void emptyPasswordRemovesEntry();

private:
    SecretServiceKeychain m_keychain;
};

// Qt Test runs this slot first and skips the others if it fails, so a missing bus or tool is
// reported once and not as a row of puzzling failures.
void TestKeychain::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "the keyring rig gives no session bus");
    QVERIFY2(!QStandardPaths::findExecutable("secret-tool").isEmpty(),
             "secret-tool is not installed");
}

void TestKeychain::readWriteRemove()
{
    const QString key = "test_read_write";
    QCOMPARE(m_keychain.read(key).status, Keychain::Status::Absent);
    // The accented letters show whether the text keeps its encoding on the way into the keychain
    // and back.
    QVERIFY(m_keychain.write(key, "primeiro valor ção"));
    Keychain::Entry entry = m_keychain.read(key);
    QCOMPARE(entry.status, Keychain::Status::Found);
    QCOMPARE(entry.value, QString("primeiro valor ção"));
    // Writing to a key that exists replaces its value, unlike writeIfAbsent.
    QVERIFY(m_keychain.write(key, "segundo"));
    QCOMPARE(m_keychain.read(key).value, QString("segundo"));
    QVERIFY(m_keychain.remove(key));
    QCOMPARE(m_keychain.read(key).status, Keychain::Status::Absent);
    // Removing an entry that is already gone counts as success, so callers need not look first.
    QVERIFY(m_keychain.remove(key));
}

void TestKeychain::writeIfAbsentKeepsExisting()
{
    const QString key = "test_add_only";
    QVERIFY(m_keychain.writeIfAbsent(key, "first"));
    // True although "second" is not stored: the result says that the key has an entry, not that
    // this value went in.
    QVERIFY(m_keychain.writeIfAbsent(key, "second"));
    QCOMPARE(m_keychain.read(key).value, QString("first"));
    QVERIFY(m_keychain.remove(key));
}

void TestKeychain::entryIsInTheSecretService()
{
    // Uses the shared keychain and not m_keychain, to show that its entries carry the attributes
    // lookUpOutside asks for.
    QVERIFY(Keychain::system().write("test_outside", "visto de fora"));
    QCOMPARE(lookUpOutside("test_outside"), QString("visto de fora"));
    QVERIFY(Keychain::system().remove("test_outside"));
    QCOMPARE(lookUpOutside("test_outside"), QString());
}

void TestKeychain::proxyPasswordStaysOutOfTable()
{
    FreshDatabase db;
    const QString secret = "proxy-Senha-71c2";
    LogCapture log;
    db.config()->setManualProxy(true);
    db.config()->setProxyHost("proxy.local");
    // Despite the name, true stands for a proxy with user name and password: setting it to false
    // later deletes the stored password.
    db.config()->setAnonymousUser(true);
    db.config()->setProxyUsernameAndPassword("ana", secret);
    QCOMPARE(FreshDatabase::valuesOf("username"), QStringList{"ana"});
    QVERIFY(FreshDatabase::valuesOf("user_password").isEmpty());
    // The line above looks under the password's own key; this one looks for the secret itself, so
    // storing it under another name would fail too.
    QVERIFY(!FreshDatabase::tableHolds(secret));
    QCOMPARE(Config::getConfigValue(Config::USER_PASSWORD).toString(), secret);
    // The setter may return before the keychain has the entry, so the outside view is polled,
    // while the value inside the program has to be right at once.
    TRY_COMPARE(lookUpOutside("user_password"), secret);
    QCOMPARE(QNetworkProxy::applicationProxy().password(), secret);

    // The new password contains the old one, so the search of the log below covers both.
    db.config()->setProxyPassword("outra-" + secret);
    TRY_COMPARE(lookUpOutside("user_password"), "outra-" + secret);
    QCOMPARE(db.utils().count("showWarningDialog"), 0);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(secret), qPrintable(line));
}

void TestKeychain::proxyCredentialsAreInEffectAfterARestart_data()
{
    QTest::addColumn<bool>("waitForWindow");
    QTest::newRow("settings made alone") << false;
    QTest::newRow("start-up, keychain after the first frame") << true;
}

// The proxy with its user name and the password from the keychain is the
// application's again after a restart; the password never reaches the log.
void TestKeychain::proxyCredentialsAreInEffectAfterARestart()
{
    QFETCH(bool, waitForWindow);
    FreshDatabase db;
    const QString secret = "proxy-Reinicio-93fa";
    LogCapture log;
    db.config()->setManualProxy(true);
    db.config()->setProxyHost("proxy.local");
    db.config()->setProxyPort("3128");
    db.config()->setAnonymousUser(true);
    db.config()->setProxyUsernameAndPassword("ana", secret);
    // The password must have reached the keychain before the restart, or the new Config could find
    // nothing to read.
    TRY_COMPARE(lookUpOutside("user_password"), secret);
    // The restart happens inside one process, where the application proxy is global. Without this
    // reset the old proxy would still be in place and the checks would pass by themselves.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    // Must be set before startConfig(). The flag is static and would reach later tests, so the
    // guard puts it back even when a failed check leaves the function early.
    Config::keychainWaitsForWindow = waitForWindow;
    const auto restore = qScopeGuard([] { Config::keychainWaitsForWindow = false; });
    Config *restarted = db.startConfig();
    QCOMPARE(restarted->proxyUsername(), QString("ana"));
    // What start-up sends first waits for the password to be in effect.
    QStringList passwordsWhenReady;
    restarted->whenProxyReady(
        this, [&] { passwordsWhenReady << QNetworkProxy::applicationProxy().password(); });
    if (waitForWindow) {
        // While the window is awaited, neither may the password take effect nor the callback run.
        // A single look could come too early to notice, so both are watched for 300 ms.
        QVERIFY(nothingHappensWithin(300, [&] {
            return !QNetworkProxy::applicationProxy().password().isEmpty()
                   || !passwordsWhenReady.isEmpty();
        }));
        QVERIFY(QNetworkProxy::applicationProxy().password().isEmpty());
        QVERIFY(passwordsWhenReady.isEmpty());
        // Plays the part of the first frame: from here on the keychain may be asked.
        restarted->startKeychainWork();
    }
    TRY_COMPARE(QNetworkProxy::applicationProxy().password(), secret);
    // Exactly one entry, equal to the secret: the callback ran once, and the password was already
    // in effect when it did.
    TRY_COMPARE(passwordsWhenReady, QStringList{secret});
    // Once the proxy is ready a new callback runs inside the call itself, which is why the next
    // line compares without waiting.
    restarted->whenProxyReady(this, [&] { passwordsWhenReady << QStringLiteral("at once"); });
    QCOMPARE(passwordsWhenReady, (QStringList{secret, QStringLiteral("at once")}));
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QCOMPARE(proxy.hostName(), QString("proxy.local"));
    QCOMPARE(proxy.port(), quint16(3128));
    QCOMPARE(proxy.user(), QString("ana"));
    QCOMPARE(restarted->proxyPassword(), secret);
    QCOMPARE(db.utils().count("showWarningDialog"), 0);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(secret), qPrintable(line));

    // Clears the entry from the shared keyring and shows that switching the user off does so.
    restarted->setAnonymousUser(false);
    TRY_COMPARE(Keychain::system().read("user_password").status, Keychain::Status::Absent);
}

void TestKeychain::totpSeedStaysOutOfTable()
{
    FreshDatabase db;
    const QString seed = "JBSWY3DPEHPK3PXP";
    LogCapture log;
    db.config()->setTOTPInfos(seed, "1800", "Y2VydA==", "A1", "code-1");
    QVERIFY(FreshDatabase::valuesOf("totp_seed").isEmpty());
    QVERIFY(!FreshDatabase::tableHolds(seed));
    // Only the seed is kept apart; the lifetime, the type and the other fields stay in the table.
    QCOMPARE(FreshDatabase::valuesOf("totp_lifetime"), QStringList{"1800"});
    QCOMPARE(FreshDatabase::valuesOf("totp_type"), QStringList{"A1"});
    TRY_COMPARE(lookUpOutside("totp_seed"), seed);

    // A second Config on the same database has to put the settings together from both places: the
    // seed from the keychain, which may take a moment, and the rest from the table.
    Config *restarted = db.startConfig();
    TRY_COMPARE(restarted->totpSeed(), seed);
    QCOMPARE(restarted->totpLifetime(), QString("1800"));
    QCOMPARE(restarted->totpCertificate(), QString("Y2VydA=="));
    QCOMPARE(restarted->totpType(), QString("A1"));
    QCOMPARE(restarted->getTOTPCode(), QString("code-1"));
    QVERIFY(!restarted->totpTimeCreated().isEmpty());

    restarted->setTOTPInfos({}, {}, {}, {}, {});
    TRY_COMPARE(Keychain::system().read("totp_seed").status, Keychain::Status::Absent);
    Config *again = db.startConfig();
    // A late answer from the keychain could still fill in a seed, so the emptiness has to last 200
    // ms before it counts.
    QVERIFY(nothingHappensWithin(200, [again] { return !again->totpSeed().isEmpty(); }));
    QVERIFY(again->totpSeed().isEmpty());
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(seed), qPrintable(line));
}

void TestKeychain::cleartextSeedMovesIntoKeychain()
{
    FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
    const QString seed = "GEZDGNBVGY3TQOJQ";
    QSqlQuery insert;
    // Plants the seed in plain text in the table, where Config is to find it and move it on.
    QVERIFY(insert.exec("INSERT INTO configuration VALUES ('totp_seed', '" + seed + "')"));
    LogCapture log;
    // Read without polling: a seed in the table must be usable at once, before the move is done.
    QCOMPARE(db.startConfig()->totpSeed(), seed);
    TRY_COMPARE(FreshDatabase::valuesOf("totp_seed"), QStringList{""});
    // Not polled either. Once the row is blank the seed must already be in the keychain, or it
    // could be lost between the two steps.
    QCOMPARE(lookUpOutside("totp_seed"), seed);
    // The row is empty now, so this Config can get the seed from the keychain alone.
    Config *second = db.startConfig();
    TRY_COMPARE(second->totpSeed(), seed);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(seed), qPrintable(line));
    QVERIFY(Keychain::system().remove("totp_seed"));
}

void TestKeychain::cleartextSeedInKeychainAlreadyIsBlanked()
{
    FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
    QVERIFY(Keychain::system().write("totp_seed", "NEWERSEED234567A"));
    QSqlQuery insert;
    QVERIFY(insert.exec("INSERT INTO configuration VALUES ('totp_seed', 'OLDERSEED234567A')"));
    Config *config = db.startConfig();
    // With two different seeds the keychain's wins, and the one in the table must not overwrite
    // it.
    TRY_COMPARE(config->totpSeed(), QString("NEWERSEED234567A"));
    db.config()->persistTOTPInfos();
    // Searches by value, so the older seed may not live on in any row after the save.
    QVERIFY(!FreshDatabase::tableHolds("OLDERSEED234567A"));
    QVERIFY(Keychain::system().remove("totp_seed"));
}

void TestKeychain::emptyPasswordRemovesEntry()
{
    FreshDatabase db;
    db.config()->setManualProxy(true);
    db.config()->setAnonymousUser(true);
    db.config()->setProxyPassword("apagar-me");
    TRY_COMPARE(lookUpOutside("user_password"), QString("apagar-me"));
    // No empty password is passed in: switching the user off empties it, in the object as well as
    // in the keychain.
    db.config()->setAnonymousUser(false);
    TRY_COMPARE(Keychain::system().read("user_password").status, Keychain::Status::Absent);
    QVERIFY(db.config()->proxyPassword().isEmpty());
}

QTEST_MAIN(TestKeychain)
#include "tst_keychain.moc"
