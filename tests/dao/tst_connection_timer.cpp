/*
 * Checks the countdown after which a connected certificate is forgotten: how the stored setting
 * becomes a number of seconds, and what starting, stopping, expiring and replacing the timer do.
 * The path under test runs from Config through ConnectionExpiryTimer to CertificateTransaction,
 * which holds the connected certificate with its password and token. All three keep state shared
 * by the whole process, so init() deletes the settings and forgets the certificate before each
 * test.
 */
#include "DaoTestSupport.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "Wait.h"

#include "Config.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/ConnectionExpiryTimer.h"

#include <QTest>
#include <QTimer>

using namespace DaoTestSupport;

class ConnectionTimerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void secondsForStoredCodes_data();
    void secondsForStoredCodes();
    void startUsesConfiguredTime_data();
    void startUsesConfiguredTime();
    void damagedSettingStillExpires();
    void expiryForgetsConnectedCertificateOnce();
    void stopAndReplace();

private:
    FreshDatabase m_db;
    static void connect(const QString &password);
};

void ConnectionTimerTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
    // The Config instance has to exist before a timer starts, as it is the timer's parent.
    QVERIFY(Config::getInstance());
}

void ConnectionTimerTest::init()
{
    Config::deleteConfig(Config::N_TEMPOCONEXAO);
    Config::deleteConfig(Config::N_TEMPOOTP);
    // Forgetting the certificate also stops a running countdown, as stopAndReplace() shows, so a
    // timer left active by an earlier test cannot fire in this one.
    CertificateTransaction::cleanConnectionCertificate();
}

// Fills the three things that expiry has to clear: certificate, password and token. Inside this
// class the name hides QObject::connect, which would need its qualified name here.
void ConnectionTimerTest::connect(const QString &password)
{
    CertificateDAO cert = record(QStringLiteral("C1"), QDateTime::currentDateTimeUtc().addDays(30));
    cert.connection = true;
    CertificateTransaction::setConnectionCertificate(cert);
    CertificateTransaction::setConnectionCertificatePassword(password);
    tokenResponse token;
    token.access_token = QStringLiteral("tk");
    CertificateTransaction::setConnectionCertificateToken(token);
}

void ConnectionTimerTest::secondsForStoredCodes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("seconds");

    // A null string means that nothing is stored. Codes 1 to 8 are hours, so "8" gives 8 * 3600 =
    // 28800; "0" and a missing value give half an hour, and "10" stands for a whole day, not ten
    // hours.
    QTest::newRow("missing") << QString() << 1800;
    QTest::newRow("0") << "0" << 1800;
    QTest::newRow("1") << "1" << 3600;
    QTest::newRow("2") << "2" << 7200;
    QTest::newRow("4") << "4" << 14400;
    QTest::newRow("8") << "8" << 28800;
    QTest::newRow("10") << "10" << 86400;
}

void ConnectionTimerTest::secondsForStoredCodes()
{
    QFETCH(QString, stored);
    QFETCH(int, seconds);
    // Only the missing row is null; for it nothing is written, so the defaults are read. The other
    // rows store the same code in both settings, since both functions must translate it alike.
    if (!stored.isNull()) {
        QVERIFY(Config::setConfigValue(Config::N_TEMPOCONEXAO, stored));
        QVERIFY(Config::setConfigValue(Config::N_TEMPOOTP, stored));
    }
    QCOMPARE(ConnectionExpiryTimer::secondsCertificateConnection(), seconds);
    QCOMPARE(ConnectionExpiryTimer::secondsOTP(), seconds);
}

void ConnectionTimerTest::startUsesConfiguredTime_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("seconds");

    QTest::newRow("missing") << QString() << 1800;
    QTest::newRow("8 hours") << "8" << 28800;
    QTest::newRow("a day") << "10" << 86400;
}

void ConnectionTimerTest::startUsesConfiguredTime()
{
    QFETCH(QString, stored);
    QFETCH(int, seconds);
    if (!stored.isNull())
        QVERIFY(Config::setConfigValue(Config::N_TEMPOCONEXAO, stored));
    LogCapture capture;

    ConnectionExpiryTimer::start();
    QTimer *timer = ConnectionExpiryTimer::timer();
    QVERIFY(timer->isActive());
    // The timer counts in milliseconds: the longest row, 86400 s, gives 86,400,000, which still
    // fits an int.
    QCOMPARE(timer->interval(), seconds * 1000);
    QCOMPARE(timer->parent(), Config::getInstance());
    QVERIFY(capture.contains(
        QStringLiteral(
            "Iniciando contador para expiracao de certificado conectado, tempo total: %1 segundos")
            .arg(seconds)));
    ConnectionExpiryTimer::stop();
    QVERIFY(!timer->isActive());
}

void ConnectionTimerTest::damagedSettingStillExpires()
{
    // A negative code falls back to the default of 1800 s instead of leaving the connection
    // without an end.
    QVERIFY(Config::setConfigValue(Config::N_TEMPOCONEXAO, QStringLiteral("-3")));
    ConnectionExpiryTimer::start();
    QVERIFY(ConnectionExpiryTimer::timer()->isActive());
    QCOMPARE(ConnectionExpiryTimer::timer()->interval(), 1800 * 1000);

    // Taken as hours, this would be far more milliseconds than an int can hold; the result is
    // capped at one day. Starting again without a stop must replace the previous interval.
    QVERIFY(Config::setConfigValue(Config::N_TEMPOCONEXAO, QStringLiteral("1000000")));
    ConnectionExpiryTimer::start();
    QCOMPARE(ConnectionExpiryTimer::timer()->interval(), 86400000);
    ConnectionExpiryTimer::stop();
}

void ConnectionTimerTest::expiryForgetsConnectedCertificateOnce()
{
    connect(QStringLiteral("senha"));
    ConnectionExpiryTimer::start();
    QTimer *timer = ConnectionExpiryTimer::timer();
    // Shortens the running half hour to 5 ms. Expiry can only happen once events are processed, so
    // the capture created below still sees its message.
    timer->setInterval(5);
    LogCapture capture;

    TRY_VERIFY(CertificateTransaction::getConnectionCertificate().certificate.isEmpty());
    QVERIFY(!timer->isActive());
    QCOMPARE(CertificateTransaction::getConnectionCertificatePassword(), QString());
    QVERIFY(CertificateTransaction::getConnectionCertificateToken().access_token.isEmpty());
    // A repeating timer of 5 ms would log again during this wait. The watch alone would also pass
    // with no message at all, hence the exact count after it.
    QVERIFY(nothingHappensWithin(30, [&capture] {
        return capture.count(
                   QStringLiteral("Acabou o tempo de conexao, removendo certificado conectado"))
               > 1;
    }));
    QCOMPARE(
        capture.count(QStringLiteral("Acabou o tempo de conexao, removendo certificado conectado")),
        1);
}

void ConnectionTimerTest::stopAndReplace()
{
    ConnectionExpiryTimer::start();
    QTimer *first = ConnectionExpiryTimer::timer();
    ConnectionExpiryTimer::replace();
    QTimer *second = ConnectionExpiryTimer::timer();
    QVERIFY(!second->isActive());
    // Looked up by object name under Config: exactly one may remain, so replacing does not pile up
    // old timers on the long-lived parent.
    QCOMPARE(Config::getInstance()
                 ->findChildren<QTimer *>(QStringLiteral("connectionExpiryTimer"))
                 .size(),
             1);
    // The first timer may already be deleted, so its pointer must not be followed, and a new timer
    // could even have the same address.
    Q_UNUSED(first);

    connect(QStringLiteral("p"));
    ConnectionExpiryTimer::start();
    QVERIFY(second->isActive());
    // Forgetting the certificate by hand has to end the countdown too, or it would later hit a
    // certificate connected in the meantime.
    CertificateTransaction::cleanConnectionCertificate();
    QVERIFY(!second->isActive());
}

QTEST_MAIN(ConnectionTimerTest)
#include "tst_connection_timer.moc"
