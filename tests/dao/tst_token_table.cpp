/*
 * Checks that access tokens are kept in the system keychain while the token table holds only their
 * serial and validity. insertToken splits a token over the two places, getValidToken brings them
 * together by serial if the validity has not passed, and the invalidate calls clear both. A row
 * that still carries a clear-text token is moved over when it is first read. init empties both
 * places through invalidateAllTokens and clears the recorded utility calls, so each slot starts
 * from nothing.
 */
#include "DaoTestSupport.h"
#include "FreshDatabase.h"
#include "LogCapture.h"

#include "dao/CertificateTransaction.h"
#include "dao/TokenTransaction.h"
#include "platform/Keychain.h"

#include <QSqlQuery>
#include <QTest>

using namespace DaoTestSupport;

// Runs against the Secret Service of the keyring rig.
class TokenTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tokenLivesInKeychainNotInRow();
    void validOnlyBeforeItsValidity_data();
    void validOnlyBeforeItsValidity();
    void secondTokenReplacesFirst();
    void hasValidTokens();
    void invalidateRemovesRowAndKeychainEntry();
    void invalidateAllRemovesEverything();
    void clearTextTokenMovesIntoKeychain();
    void failedInsertWarns();
    void tokensNeverReachTheLog();

private:
    static QString storedColumn(const QString &serial);
    FreshDatabase m_db;
    // Bound to an object reached through m_db, so it has to be declared after it: members are
    // initialised in declaration order.
    FakeUtils &m_utils = m_db.utils();
};

void TokenTableTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
    const QString probe = QStringLiteral("dao-test-probe");
    // A trial write tells an unusable keyring from a fault in the token code. When initTestCase
    // fails, Qt Test does not run the slots that depend on it.
    QVERIFY2(Keychain::system().write(probe, QStringLiteral("x")),
             "the keyring rig gave no usable Secret Service");
    QVERIFY(Keychain::system().remove(probe));
}

void TokenTableTest::init()
{
    QVERIFY(TokenTransaction::invalidateAllTokens());
    // Cleared last, so that nothing recorded by the call above counts towards the exact number of
    // calls checked in failedInsertWarns.
    m_utils.clear();
}

QString TokenTableTest::storedColumn(const QString &serial)
{
    // After toString an SQL NULL and an empty text both compare equal to QString(), so callers
    // learn that no token text is in the row, not which of the two it holds.
    return scalar(QStringLiteral("SELECT access_token FROM token WHERE serial = ?"), {serial})
        .toString();
}

void TokenTableTest::tokenLivesInKeychainNotInRow()
{
    const QString token = QStringLiteral("eyJhbGciOi.provider.token");
    const QDateTime validity = QDateTime::currentDateTime().addSecs(3600);
    QVERIFY(TokenTransaction::insertToken(TokenDAO(QStringLiteral("HSM01"), token, validity)));

    QCOMPARE(storedColumn(QStringLiteral("HSM01")), QString());
    // The caller passes local time, but the row keeps UTC text, so a change of time zone or
    // daylight saving does not move the expiry.
    QCOMPARE(scalar(QStringLiteral("SELECT validity FROM token")).toString(),
             validity.toUTC().toString(CertificateTransaction::DATE_STRING));
    QCOMPARE(Keychain::system().read(TokenTransaction::keychainKey(QStringLiteral("HSM01"))).value,
             token);
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("HSM01")), token);
    // A serial without a token gives an empty string rather than an error.
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("HSM02")), QString());
}

void TokenTableTest::validOnlyBeforeItsValidity_data()
{
    QTest::addColumn<qint64>("secondsFromNow");
    QTest::addColumn<bool>("valid");

    // The distances from now are wide enough that a slow run does not change the outcome. On a
    // machine outside UTC, comparing local with UTC time would shift the result by the zone offset
    // and could turn one of these rows round.
    QTest::newRow("for an hour") << qint64(3600) << true;
    QTest::newRow("a minute ago") << qint64(-60) << false;
    QTest::newRow("an hour ago") << qint64(-3600) << false;
}

void TokenTableTest::validOnlyBeforeItsValidity()
{
    QFETCH(qint64, secondsFromNow);
    QFETCH(bool, valid);
    const QDateTime validity = QDateTime::currentDateTime().addSecs(secondsFromNow);
    QVERIFY(TokenTransaction::insertToken(
        TokenDAO(QStringLiteral("S1"), QStringLiteral("tk"), validity)));

    // An expired token reads as an empty string, the same answer as for an unknown serial.
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("S1")),
             valid ? QStringLiteral("tk") : QString());
    // The serial is the only one stored, so both queries have to agree.
    QCOMPARE(TokenTransaction::hasValidTokens(), valid);
}

void TokenTableTest::secondTokenReplacesFirst()
{
    const QDateTime validity = QDateTime::currentDateTime().addSecs(3600);
    QVERIFY(TokenTransaction::insertToken(
        TokenDAO(QStringLiteral("S2"), QStringLiteral("first"), validity)));
    QVERIFY(TokenTransaction::insertToken(
        TokenDAO(QStringLiteral("S2"), QStringLiteral("second"), validity)));

    // The count shows that the row was replaced and not added; the read below shows that the
    // keychain entry was overwritten too.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM token")).toInt(), 1);
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("S2")), QStringLiteral("second"));
}

void TokenTableTest::hasValidTokens()
{
    QVERIFY(!TokenTransaction::hasValidTokens());
    const QDateTime past = QDateTime::currentDateTime().addSecs(-10);
    QVERIFY(
        TokenTransaction::insertToken(TokenDAO(QStringLiteral("A"), QStringLiteral("a"), past)));
    QVERIFY(
        TokenTransaction::insertToken(TokenDAO(QStringLiteral("B"), QStringLiteral("b"), past)));
    // Expired rows are still in the table but do not count.
    QVERIFY(!TokenTransaction::hasValidTokens());
    const QDateTime future = QDateTime::currentDateTime().addSecs(600);
    QVERIFY(
        TokenTransaction::insertToken(TokenDAO(QStringLiteral("C"), QStringLiteral("c"), future)));
    // One live token among expired ones is enough.
    QVERIFY(TokenTransaction::hasValidTokens());
}

void TokenTableTest::invalidateRemovesRowAndKeychainEntry()
{
    const QDateTime validity = QDateTime::currentDateTime().addSecs(3600);
    QVERIFY(TokenTransaction::insertToken(
        TokenDAO(QStringLiteral("X1"), QStringLiteral("t1"), validity)));
    QVERIFY(TokenTransaction::insertToken(
        TokenDAO(QStringLiteral("X2"), QStringLiteral("t2"), validity)));

    QVERIFY(TokenTransaction::invalidateToken(QStringLiteral("X1")));
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("X1")), QString());
    // Asked of the keychain directly, because getValidToken would return an empty string for the
    // missing row even if the secret had stayed behind.
    QVERIFY(!Keychain::system().read(TokenTransaction::keychainKey(QStringLiteral("X1"))).found());
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("X2")), QStringLiteral("t2"));
    // Removing an unknown serial counts as success, so callers need not check first whether a
    // token exists.
    QVERIFY(TokenTransaction::invalidateToken(QStringLiteral("never stored")));
}

void TokenTableTest::invalidateAllRemovesEverything()
{
    const QDateTime validity = QDateTime::currentDateTime().addSecs(3600);
    QVERIFY(TokenTransaction::insertToken(
        TokenDAO(QStringLiteral("Y1"), QStringLiteral("t1"), validity)));
    QVERIFY(TokenTransaction::insertToken(
        TokenDAO(QStringLiteral("Y2"), QStringLiteral("t2"), validity)));

    QVERIFY(TokenTransaction::invalidateAllTokens());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM token")).toInt(), 0);
    // With the rows gone, nothing in the table names the keychain entries any more, so the test
    // looks them up by the serials it used.
    for (const char *serial : {"Y1", "Y2"}) {
        QVERIFY(!Keychain::system()
                     .read(TokenTransaction::keychainKey(QString::fromLatin1(serial)))
                     .found());
    }
    QVERIFY(!TokenTransaction::hasValidTokens());
}

void TokenTableTest::clearTextTokenMovesIntoKeychain()
{
    const QString validity =
        QDateTime::currentDateTimeUtc().addSecs(3600).toString(CertificateTransaction::DATE_STRING);
    QSqlQuery query;
    // Written past insertToken to get a row with its token in clear text. No columns are named, so
    // the four values must follow the order of the table: the third is the serial and the fourth
    // the token.
    query.prepare(QStringLiteral("INSERT INTO token VALUES (?, ?, ?, ?)"));
    query.addBindValue(
        QDateTime::currentDateTimeUtc().toString(CertificateTransaction::DATE_STRING));
    query.addBindValue(validity);
    query.addBindValue(QStringLiteral("OLD1"));
    query.addBindValue(QStringLiteral("old-clear-token"));
    QVERIFY(query.exec());

    // This read has a side effect: it returns the token and also moves it, which the next two
    // checks confirm.
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("OLD1")),
             QStringLiteral("old-clear-token"));
    QCOMPARE(storedColumn(QStringLiteral("OLD1")), QString());
    QCOMPARE(Keychain::system().read(TokenTransaction::keychainKey(QStringLiteral("OLD1"))).value,
             QStringLiteral("old-clear-token"));
    // The row no longer has the token, so the second read can only get it from the keychain.
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("OLD1")),
             QStringLiteral("old-clear-token"));
}

void TokenTableTest::failedInsertWarns()
{
    QSqlQuery query;
    // Without a table named token the statements fail while the connection stays open.
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE token RENAME TO token_saved")));
    // The results are kept and checked only after the table has its name back. A failing QVERIFY
    // returns from the slot at once and would leave the table renamed, which would break init for
    // the slots that follow.
    const bool inserted = TokenTransaction::insertToken(TokenDAO(
        QStringLiteral("Z"), QStringLiteral("z"), QDateTime::currentDateTime().addSecs(60)));
    const bool removed = TokenTransaction::invalidateToken(QStringLiteral("Z"));
    const bool removedAll = TokenTransaction::invalidateAllTokens();
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE token_saved RENAME TO token")));

    QVERIFY(!inserted);
    QVERIFY(!removed);
    QVERIFY(!removedAll);
    const QList<FakeUtils::Call> calls = m_utils.calls();
    // One recorded call for each failed operation, in the order they were made.
    QCOMPARE(calls.size(), 3);
    // Only the start of the message is compared, so the test does not depend on the text that
    // follows it.
    QVERIFY(calls[0].arguments.value(0).toString().startsWith(QStringLiteral("Erro inesperado: ")));
    QCOMPARE(calls[0].arguments.value(2).toString(), QStringLiteral("Importação"));
    QVERIFY(calls[1].arguments.value(0).toString().startsWith(
        QStringLiteral("Erro ao remover token: ")));
    QCOMPARE(calls[1].arguments.value(2).toString(), QStringLiteral("Aviso"));
    QVERIFY(calls[2].arguments.value(0).toString().startsWith(
        QStringLiteral("Erro ao remover tokens: ")));
    QCOMPARE(calls[2].arguments.value(2).toString(), QStringLiteral("Aviso"));
    // A secret left here would have no row pointing to it, so none may remain after the failed
    // insert.
    QVERIFY(!Keychain::system().read(TokenTransaction::keychainKey(QStringLiteral("Z"))).found());
}

void TokenTableTest::tokensNeverReachTheLog()
{
    const QString token = QStringLiteral("provider-secret-token-42");
    const QString oldToken = QStringLiteral("clear-text-secret-token-7");
    // Created before the first token is handled, so the calls below run while it is capturing.
    LogCapture capture(false);

    const QDateTime validity = QDateTime::currentDateTime().addSecs(3600);
    QVERIFY(TokenTransaction::insertToken(TokenDAO(QStringLiteral("L1"), token, validity)));
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("L1")), token);
    // The second token takes the other route, from a clear-text row into the keychain, so that
    // moving it is covered as well as inserting and reading.
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO token VALUES (?, ?, ?, ?)"));
    query.addBindValue(QStringLiteral("2025-01-01T00:00:00Z"));
    query.addBindValue(validity.toUTC().toString(CertificateTransaction::DATE_STRING));
    query.addBindValue(QStringLiteral("L2"));
    query.addBindValue(oldToken);
    QVERIFY(query.exec());
    QCOMPARE(TokenTransaction::getValidToken(QStringLiteral("L2")), oldToken);
    QVERIFY(TokenTransaction::invalidateAllTokens());

    // Without any captured line the loop below would pass without checking anything.
    QVERIFY(!capture.lines().isEmpty());
    for (const QString &line : capture.lines()) {
        QVERIFY2(!line.contains(token), qPrintable(line));
        QVERIFY2(!line.contains(oldToken), qPrintable(line));
    }
}

QTEST_MAIN(TokenTableTest)
#include "tst_token_table.moc"
