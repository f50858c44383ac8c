/*
 * Checks what two Utils calls leave in the database: closing the expiry warning of a certificate,
 * and resetting the master password in builds that have it. The helpers use QSqlQuery on the
 * default connection, so initTestCase() has to open the database before any other test runs.
 */
#include "dialogs/Utils.h"

#include "Config.h"
#include "SQLiteConnector.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

void insertCertificate(const QString &serial)
{
    QSqlQuery query;
    // The row starts with warnexpiring at 1, so a 0 read later shows that the call under test
    // cleared it.
    query.prepare(QStringLiteral(
        "INSERT INTO certificate (serial, certificate, identifier, common_name, validity, subject, "
        "type, issuer, token_serial, token_driver, psc, warnexpiring) "
        "VALUES (?, 'c', 'i', 'n', '2024-03-11T10:00:00Z', 's', 'A1', 'is', '', '', '', 1)"));
    query.addBindValue(serial);
    QVERIFY(query.exec());
}

int warnExpiring(const QString &serial)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT warnexpiring FROM certificate WHERE serial = ?"));
    query.addBindValue(serial);
    // A failed query or a missing row gives -1, apart from the stored 0 and 1.
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

} // namespace

class TestUtilsExpiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SQLiteConnector connector = SQLiteConnector::getInstance();
        QVERIFY(connector.open() || connector.isOpen());
    }

    void closingTheWarning()
    {
        insertCertificate(QStringLiteral("0A"));
        insertCertificate(QStringLiteral("0B"));
        Utils utils;
        // Only the true answer switches the warning off, and only for its own serial.
        utils.expiringWarningClosed(QStringLiteral("0A"), true);
        utils.expiringWarningClosed(QStringLiteral("0B"), false);
        QCOMPARE(warnExpiring(QStringLiteral("0A")), 0);
        QCOMPARE(warnExpiring(QStringLiteral("0B")), 1);
    }

#if !defined(SIGNER_OZM_BUILD)
    void resetMasterPasswordEmptiesChecker()
    {
        QVERIFY(Config::setConfigValue(Config::PASSWORD_CHECKER, QStringLiteral("abc")));
        Utils utils;
        utils.resetMasterPassword();
        const QVariant checker = Config::getConfigValue(Config::PASSWORD_CHECKER);
        // The setting must come back empty but not null.
        QVERIFY(!checker.isNull());
        QCOMPARE(checker.toString(), QString());
    }
#endif
};

QTEST_MAIN(TestUtilsExpiring)
#include "test_utils_expiring.moc"
