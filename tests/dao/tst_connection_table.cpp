/*
 * Checks how the connection table stores access tokens and validity, and what inserts, lookups,
 * updates and invalidations answer for known, unknown, duplicate and expired codes and for a
 * failing database. Each test calls the static functions of ConnectionTransaction and then reads
 * the result back, through them or with raw SQL on the same database. The tests share one
 * FreshDatabase and the FakeUtils that comes with it, which records dialogs as calls a test can
 * count. init() empties the table and that record before each test, so no test depends on rows or
 * dialogs left by another.
 */
#include "DaoTestSupport.h"
#include "FreshDatabase.h"
#include "LogCapture.h"

#include "dao/valmorinde/ConnectionTransaction.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QTest>

using namespace DaoTestSupport;

class ConnectionTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void recordsOnlyTheDigest();
    void validOnlyBeforeItsValidity();
    void duplicateCodeKeepsFirstWithoutDialog();
    void updateAccessTokenReplacesDigest();
    void updateOfUnknownCodeChangesNothing();
    void invalidateAndHasValid();
    void getAllConnectionsReadsUtcInstants();
    void failedWritesWarn();
    void tokensNeverReachTheLog();

private:
    static ConnectionDAO inAnHour(const QString &code, const QString &token);
    FreshDatabase m_db;
    // Obtained from m_db, so it must stay declared below it: members are initialised in
    // declaration order.
    FakeUtils &m_utils = m_db.utils();
};

void ConnectionTableTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
}

void ConnectionTableTest::init()
{
    // Several tests count rows or recorded dialogs exactly, so both must start at zero for each of
    // them.
    emptyTable(QStringLiteral("connection"));
    m_utils.clear();
}

// Builds a connection that ends 3600 seconds from now, long enough to remain valid while a test
// runs. Tests about expiry or exact instants build their own ConnectionDAO instead.
ConnectionDAO ConnectionTableTest::inAnHour(const QString &code, const QString &token)
{
    return ConnectionDAO(QDateTime::currentDateTime().addSecs(3600), code, token);
}

void ConnectionTableTest::recordsOnlyTheDigest()
{
    // The last letter lies outside ASCII and takes two bytes in UTF-8, so a digest taken over
    // another encoding of the token would not match the expected one.
    const QString token = QStringLiteral("gateway-access-token-é");
    QVERIFY(ConnectionTransaction::insertConnection(inAnHour(QStringLiteral("code-1"), token)));

    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
    // The raw column, the lookup and digest() must agree: getValidConnection() hands back the
    // stored digest, from which the token itself cannot be recovered.
    QCOMPARE(scalar(QStringLiteral("SELECT access_token FROM connection")).toString(), expected);
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("code-1")), expected);
    QCOMPARE(ConnectionTransaction::digest(token), expected);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM connection WHERE access_token LIKE ?"),
                    {QStringLiteral("%gateway%")})
                 .toInt(),
             0);

    // A null token is the edge case: it is stored as an empty text, neither as SQL NULL nor as the
    // digest of zero bytes. The isNull() check is needed because a NULL would also convert to an
    // empty string.
    QVERIFY(ConnectionTransaction::insertConnection(inAnHour(QStringLiteral("code-2"), QString())));
    const QVariant empty =
        scalar(QStringLiteral("SELECT access_token FROM connection WHERE code = 'code-2'"));
    QVERIFY(!empty.isNull());
    QCOMPARE(empty.toString(), QString());
}

void ConnectionTableTest::validOnlyBeforeItsValidity()
{
    // One second in the past is enough to be expired. The insert still succeeds, because validity
    // is judged on reading and not on writing.
    const ConnectionDAO expired(QDateTime::currentDateTime().addSecs(-1), QStringLiteral("old"),
                                QStringLiteral("t"));
    QVERIFY(ConnectionTransaction::insertConnection(expired));
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("old")), QString());
    // An unknown code and an expired one get the same empty answer, so a caller cannot tell them
    // apart by it.
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("missing")), QString());
    QVERIFY(!ConnectionTransaction::hasValidConnections());
}

void ConnectionTableTest::duplicateCodeKeepsFirstWithoutDialog()
{
    QVERIFY(ConnectionTransaction::insertConnection(
        inAnHour(QStringLiteral("dup"), QStringLiteral("a"))));
    // The second insert with the same code is refused through the return value alone; unlike the
    // failures in failedWritesWarn(), it raises no dialog.
    QVERIFY(!ConnectionTransaction::insertConnection(
        inAnHour(QStringLiteral("dup"), QStringLiteral("b"))));

    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM connection")).toInt(), 1);
    // The digest of "a", not of "b", shows that the first row was kept rather than overwritten,
    // which the row count of 1 alone would not reveal.
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("dup")),
             ConnectionTransaction::digest(QStringLiteral("a")));
}

void ConnectionTableTest::updateAccessTokenReplacesDigest()
{
    const ConnectionDAO connection = inAnHour(QStringLiteral("c"), QStringLiteral("first"));
    QVERIFY(ConnectionTransaction::insertConnection(connection));
    // Kept as the raw column text, so the comparison after the update also notices a rewrite of
    // the same instant in another format.
    const QString validity = scalar(QStringLiteral("SELECT validity FROM connection")).toString();

    QVERIFY(
        ConnectionTransaction::updateAccessToken(QStringLiteral("c"), QStringLiteral("renewed")));
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("c")),
             ConnectionTransaction::digest(QStringLiteral("renewed")));
    QCOMPARE(scalar(QStringLiteral("SELECT validity FROM connection")).toString(), validity);
}

void ConnectionTableTest::updateOfUnknownCodeChangesNothing()
{
    QVERIFY(ConnectionTransaction::insertConnection(
        inAnHour(QStringLiteral("c"), QStringLiteral("t"))));
    // Matching no row still counts as success: true means that the statement ran, not that a token
    // was replaced. The checks below make sure that no row was added for "other" and that "c" kept
    // its digest.
    QVERIFY(ConnectionTransaction::updateAccessToken(QStringLiteral("other"), QStringLiteral("x")));
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("c")),
             ConnectionTransaction::digest(QStringLiteral("t")));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM connection")).toInt(), 1);
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 0);
}

void ConnectionTableTest::invalidateAndHasValid()
{
    QVERIFY(!ConnectionTransaction::hasValidConnections());
    QVERIFY(ConnectionTransaction::insertConnection(
        inAnHour(QStringLiteral("a"), QStringLiteral("t"))));
    // Two rows are needed: after "a" is invalidated, hasValidConnections() must still find "b",
    // which shows that only the named code was touched.
    QVERIFY(ConnectionTransaction::insertConnection(
        inAnHour(QStringLiteral("b"), QStringLiteral("t"))));
    QVERIFY(ConnectionTransaction::hasValidConnections());

    QVERIFY(ConnectionTransaction::invalidateConnection(QStringLiteral("a")));
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("a")), QString());
    QVERIFY(ConnectionTransaction::hasValidConnections());
    QVERIFY(ConnectionTransaction::invalidateAllConnections());
    QVERIFY(!ConnectionTransaction::hasValidConnections());
    // The table holds no such code, and the answer is true all the same, as with an update of an
    // unknown code.
    QVERIFY(ConnectionTransaction::invalidateConnection(QStringLiteral("never")));
}

void ConnectionTableTest::getAllConnectionsReadsUtcInstants()
{
    // Given explicitly in UTC, so the comparison below fails if the stored text is read back as
    // local time on a machine whose zone is not UTC.
    const QDateTime validity(QDate(2030, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QVERIFY(ConnectionTransaction::insertConnection(
        ConnectionDAO(validity, QStringLiteral("x"), QStringLiteral("tok"))));
    QVERIFY(ConnectionTransaction::insertConnection(
        inAnHour(QStringLiteral("y"), QStringLiteral("t"))));

    const QList<ConnectionDAO> all = ConnectionTransaction::getAllConnections();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].code, QStringLiteral("x"));
    QCOMPARE(all[0].validity, validity);
    QCOMPARE(all[0].access_token, ConnectionTransaction::digest(QStringLiteral("tok")));
    // The creation time is not passed in by the test, so it can only be compared with the present,
    // with a minute of tolerance for a slow run.
    QVERIFY(qAbs(all[0].created.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(all[1].code, QStringLiteral("y"));
}

void ConnectionTableTest::failedWritesWarn()
{
    QSqlQuery query;
    // Renaming the table makes each following statement fail with "no such table" while the
    // database itself stays open.
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE connection RENAME TO connection_saved")));
    QVERIFY(!ConnectionTransaction::insertConnection(
        inAnHour(QStringLiteral("a"), QStringLiteral("t"))));
    QVERIFY(!ConnectionTransaction::invalidateConnection(QStringLiteral("a")));
    QVERIFY(!ConnectionTransaction::updateAccessToken(QStringLiteral("a"), QStringLiteral("t")));
    QVERIFY(!ConnectionTransaction::invalidateAllConnections());
    // The two reads answer a failure with an empty result, the same as when there is nothing to
    // find.
    QVERIFY(ConnectionTransaction::getAllConnections().isEmpty());
    QCOMPARE(ConnectionTransaction::getValidConnection(QStringLiteral("a")), QString());
    // The name is restored before the dialogs are compared, so a mismatch there does not leave
    // later tests without their table.
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE connection_saved RENAME TO connection")));

    const QList<FakeUtils::Call> calls = m_utils.calls();
    // Four failed writes give four calls, in the order made above; a fifth would mean that one of
    // the two failed reads had also opened a dialog.
    QCOMPARE(calls.size(), 4);
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("Erro inesperado: "), QStringLiteral("Conexão")},
        {QStringLiteral("Erro ao remover conexão: "), QStringLiteral("Aviso")},
        {QStringLiteral("Erro ao atualizar conexão: "), QStringLiteral("Aviso")},
        {QStringLiteral("Erro ao remover conexões: "), QStringLiteral("Aviso")},
    };
    for (int i = 0; i < expected.size(); ++i) {
        // Each recorded call holds the message, a flag and the title in that order. The message is
        // a fixed prefix followed by the database's own error text.
        const QString message = calls[i].arguments.value(0).toString();
        QVERIFY2(message.startsWith(expected[i].first), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("no such table")), qPrintable(message));
        QCOMPARE(calls[i].arguments.value(1).toBool(), true);
        QCOMPARE(calls[i].arguments.value(2).toString(), expected[i].second);
    }
}

void ConnectionTableTest::tokensNeverReachTheLog()
{
    const QString token = QStringLiteral("gateway-secret-token-1");
    const QString renewed = QStringLiteral("gateway-secret-token-2");
    LogCapture capture(false);

    QVERIFY(ConnectionTransaction::insertConnection(inAnHour(QStringLiteral("k"), token)));
    // Repeating the code takes the failing path as well, since an error report is where bound
    // values could slip into the log.
    QVERIFY(!ConnectionTransaction::insertConnection(inAnHour(QStringLiteral("k"), token)));
    QVERIFY(ConnectionTransaction::updateAccessToken(QStringLiteral("k"), renewed));
    ConnectionTransaction::getAllConnections();

    // Without this check the loop would pass on an empty capture and prove nothing.
    QVERIFY(!capture.lines().isEmpty());
    for (const QString &line : capture.lines()) {
        QVERIFY2(!line.contains(token), qPrintable(line));
        QVERIFY2(!line.contains(renewed), qPrintable(line));
    }
}

// The test class with its Q_OBJECT macro lives in a source file, so the generated .moc has to be
// included after it; without that the slots would not link.
QTEST_MAIN(ConnectionTableTest)
#include "tst_connection_table.moc"
