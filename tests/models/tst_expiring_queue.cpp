/*
 * Runs the expiry check on certificates in a fresh database and reads back the warnings from the
 * dialog calls that the fake utilities record. Each test starts with an empty certificate table, a
 * cleared call record and the clock set to noon of a fixed day. A test inserts certificates,
 * starts the check and plays the user's part by reporting a dialog as closed, which lets the next
 * warning out. Two further tests run the master password reset.
 */
#include "FreshDatabase.h"
#include "ModelsTestSupport.h"

#include "Config.h"
#include "base/Clock.h"
#include "dao/CertificateTransaction.h"

#include <QTest>

using namespace ModelsTestSupport;

namespace {

// A set clock: the warnings count whole days from it, so the test never
// depends on when it runs.
const QDateTime setNow(QDate(2026, 3, 10), QTime(12, 0));

} // namespace

class ExpiringQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void warningsComeOneAfterAnother();
    void emptyQueueShowsNothing();
    void resetMasterPasswordDeletesEveryCertificate();
    void resetMasterPasswordWithoutCertificates();

private:
    QStringList warnings() const;

    FreshDatabase m_db;
    // Bound to the object inside m_db, so m_db has to be declared first: members are initialised
    // in the order of their declaration.
    FakeUtils &m_utils = m_db.utils();
    ListedSources m_sources;
};

void ExpiringQueueTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
    KeychainCertificateSource::install(&m_sources);
    SmartCardCertificateSource::install(&m_sources);
}

void ExpiringQueueTest::init()
{
    emptyTable(QStringLiteral("certificate"));
    m_utils.clear();
    Clock::setTestTime(setNow);
}

void ExpiringQueueTest::cleanup()
{
    Clock::setTestTime(QDateTime());
}

QStringList ExpiringQueueTest::warnings() const
{
    QStringList shown;
    for (const FakeUtils::Call &call : m_utils.calls()) {
        if (call.operation == QLatin1String("showExpiringWarningDialog"))
            shown << call.arguments.at(0).toString();
    }
    return shown;
}

void ExpiringQueueTest::warningsComeOneAfterAnother()
{
    // The last second of the set day is 11 h 59 min 59 s after the noon clock, so it is still
    // today. One day later is just under 36 hours away and counts as one day.
    const QDateTime today(setNow.date(), QTime(23, 59, 59));
    QVERIFY(CertificateTransaction::insertCertificate(
        record(QStringLiteral("0A"), today, QStringLiteral("A1"), QStringLiteral("Ana"))));
    QVERIFY(CertificateTransaction::insertCertificate(record(
        QStringLiteral("0B"), today.addDays(1), QStringLiteral("A1"), QStringLiteral("Bia"))));

    m_utils.checkExpireSoon();
    QCOMPARE(warnings(), (QStringList{"O certificado A1 de Ana expirará hoje."}));
    QCOMPARE(m_utils.last(QStringLiteral("showExpiringWarningDialog")).arguments.at(1).toString(),
             QStringLiteral("0A"));

    // "Não mostrar mais." ticked on the first, not on the second.
    m_utils.addExpiringAnswer(true);
    // Closing the first dialog brings up the second within this same call, so the count can be
    // checked at once.
    m_utils.expiringWarningClosed(QStringLiteral("0A"), true);
    QCOMPARE(warnings().size(), 2);
    QCOMPARE(warnings().at(1), QStringLiteral("O certificado A1 de Bia expirará em 1 dia."));
    m_utils.expiringWarningClosed(QStringLiteral("0B"), false);
    QCOMPARE(warnings().size(), 2);

    // The tick is kept as warnexpiring = 0 on one row; the certificate itself stays in the table,
    // and the next check passes it over.
    QCOMPARE(rowsOf(QStringLiteral("certificate"), QStringLiteral(" WHERE warnexpiring = 0")), 1);
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 2);

    m_utils.clear();
    m_utils.checkExpireSoon();
    QCOMPARE(warnings(), (QStringList{"O certificado A1 de Bia expirará em 1 dia."}));
}

void ExpiringQueueTest::emptyQueueShowsNothing()
{
    QVERIFY(CertificateTransaction::insertCertificate(
        record(QStringLiteral("0C"), setNow.addDays(60))));
    // One second past expiry is already too late for a warning, just as 60 days ahead is too
    // early.
    QVERIFY(CertificateTransaction::insertCertificate(
        record(QStringLiteral("0D"), setNow.addSecs(-1))));
    m_utils.checkExpireSoon();
    QVERIFY(warnings().isEmpty());
}

void ExpiringQueueTest::resetMasterPasswordDeletesEveryCertificate()
{
    Config::setConfigValue(Config::PASSWORD_CHECKER, QStringLiteral("checker"));
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("01"), inDays(30))));
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("02"), inDays(-30))));
    // The qualified name switches off virtual dispatch, so the body in Utils runs even if
    // FakeUtils overrides it.
    m_utils.Utils::resetMasterPassword();
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 0);
    QCOMPARE(Config::getConfigValue(Config::PASSWORD_CHECKER).toString(), QString());
}

void ExpiringQueueTest::resetMasterPasswordWithoutCertificates()
{
    Config::setConfigValue(Config::PASSWORD_CHECKER, QStringLiteral("checker"));
    m_utils.Utils::resetMasterPassword();
    QCOMPARE(Config::getConfigValue(Config::PASSWORD_CHECKER).toString(), QString());
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 0);
}

QTEST_GUILESS_MAIN(ExpiringQueueTest)
#include "tst_expiring_queue.moc"
