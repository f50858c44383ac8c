/*
 * Checks how tokens are stored and read back when the session bus address is missing from the
 * environment. initTestCase() has to clear that variable before the first token call. Both tests
 * use the one database in m_db, and Qt Test runs them in the order they are declared: the first
 * expects an empty token table, so it must stay ahead of the second, which leaves a row behind.
 */
#include "DaoTestSupport.h"
#include "FreshDatabase.h"

#include "dao/CertificateTransaction.h"
#include "dao/TokenTransaction.h"

#include <QSqlQuery>
#include <QTest>

using namespace DaoTestSupport;

// Runs without any Secret Service: tokens are then kept nowhere, and a token
// an earlier install left in the table stays where it is.
class TokenWithoutKeychainTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void insertFailsAndKeepsNoRow();
    void clearTextTokenStaysWhenKeychainIsMissing();

private:
    FreshDatabase m_db{FreshDatabase::Start::DatabaseOnly};
    FakeUtils &m_utils = m_db.utils();
};

void TokenWithoutKeychainTest::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(m_db.connector().isOpen());
}

void TokenWithoutKeychainTest::insertFailsAndKeepsNoRow()
{
    // The expiry lies an hour ahead, so the failed insert cannot be put down to an expired token.
    const TokenDAO token(QStringLiteral("N1"), QStringLiteral("secret"),
                         QDateTime::currentDateTime().addSecs(3600));
    QVERIFY(!TokenTransaction::insertToken(token));

    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM token")).toInt(), 0);
    const FakeUtils::Call warning = m_utils.last(QStringLiteral("showWarningDialog"));
    // value() gives an invalid QVariant for a missing index, so a short argument list fails the
    // comparison instead of asserting.
    QVERIFY(warning.arguments.value(0).toString().startsWith(QStringLiteral("Erro inesperado: ")));
    QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Importação"));
    QVERIFY(!TokenTransaction::hasValidTokens());
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("N1")), QString());
}

void TokenWithoutKeychainTest::clearTextTokenStaysWhenKeychainIsMissing()
{
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO token VALUES (?, ?, ?, ?)"));
    // No column list is given, so the values must follow the table's own column order.
    query.addBindValue(QStringLiteral("2025-01-01T00:00:00Z"));
    query.addBindValue(QDateTime::currentDateTimeUtc().addSecs(3600).toString(
        CertificateTransaction::DATE_STRING));
    query.addBindValue(QStringLiteral("OLD"));
    query.addBindValue(QStringLiteral("old-token"));
    QVERIFY(query.exec());

    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("OLD")), QStringLiteral("old-token"));
    // Read again after the lookup, to show that getValidToken() did not clear the stored text.
    QCOMPARE(
        scalar(QStringLiteral("SELECT access_token FROM token WHERE serial = 'OLD'")).toString(),
        QStringLiteral("old-token"));
}

QTEST_MAIN(TokenWithoutKeychainTest)
#include "tst_token_without_keychain.moc"
