/*
 * Checks the signature history: how an entry is stored, in what order getSignatureList returns
 * entries, and how insertSignature trims the table to MAX_STORAGE_SIZE, which is 50. The slots
 * build entries with a chosen date and use the company as a label, so that comparing the lists
 * from companies() shows both which rows survived and their order. Dates are stored as day-first
 * text, whose text order is not date order, so several cases cross a month or year boundary. init
 * empties the table each time, which keeps the slots independent.
 */
#include "DaoTestSupport.h"
#include "FreshDatabase.h"

#include "dao/SignatureTransaction.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

using namespace DaoTestSupport;

class SignatureHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void storesLocalDayFirstText();
    void orderedByRealDateNewestFirst();
    void sameDateNewerIdFirst();
    void trimsToFiftyDroppingOldestDate();
    void trimmingTieDropsLowestId();
    void overgrownTableTrimmedByOneRecording_data();
    void overgrownTableTrimmedByOneRecording();
    void listOfFifteenFromFifty();
    void removeAll();

private:
    FreshDatabase m_db;
    static SignatureDAO entry(const QString &company, const QDateTime &when);
    static QStringList companies(const QList<SignatureDAO> &list);
};

void SignatureHistoryTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
}

void SignatureHistoryTest::init()
{
    // Qt Test calls init before each data row as well, so the 120-row case does not start with
    // what the 51-row case left.
    emptyTable(QStringLiteral("signature"));
}

SignatureDAO SignatureHistoryTest::entry(const QString &company, const QDateTime &when)
{
    SignatureDAO signature(company, QStringLiteral("PDF"), QStringLiteral("detalhes"));
    // Replaces the current time set by the constructor, so the tests control the ordering.
    signature.sign_date = when;
    return signature;
}

QStringList SignatureHistoryTest::companies(const QList<SignatureDAO> &list)
{
    QStringList names;
    for (const SignatureDAO &signature : list)
        names.append(signature.company);
    return names;
}

void SignatureHistoryTest::storesLocalDayFirstText()
{
    const QDateTime when(QDate(2026, 1, 2), QTime(14, 5, 6));
    QVERIFY(SignatureTransaction::insertSignature(entry(QStringLiteral("ACME"), when)));

    // Day before month: 2 January is written 02/01. The text carries no time zone and is read back
    // as local time.
    QCOMPARE(scalar(QStringLiteral("SELECT sign_date FROM signature")).toString(),
             QStringLiteral("02/01/2026 14:05:06"));
    const QList<SignatureDAO> list = SignatureTransaction::getSignatureList(15);
    QCOMPARE(list.size(), 1);
    // The stored text ends at the seconds, so the round trip is exact only because this time has
    // no milliseconds.
    QCOMPARE(list[0].sign_date, when);
    QCOMPARE(list[0].company, QStringLiteral("ACME"));
    QCOMPARE(list[0].file_type, QStringLiteral("PDF"));
    QCOMPARE(list[0].details, QStringLiteral("detalhes"));
    QVERIFY(list[0].id > 0);

    // An entry that was not read from the table has id 0 and the time of its construction; the
    // minute of tolerance allows for a slow run.
    const SignatureDAO fresh(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("d"));
    QCOMPARE(fresh.id, 0);
    QVERIFY(qAbs(fresh.sign_date.secsTo(QDateTime::currentDateTime())) < 60);
}

void SignatureHistoryTest::orderedByRealDateNewestFirst()
{
    QVERIFY(SignatureTransaction::insertSignature(
        entry(QStringLiteral("jan-2026"), QDateTime(QDate(2026, 1, 2), QTime(8, 0)))));
    QVERIFY(SignatureTransaction::insertSignature(
        entry(QStringLiteral("dec-2025"), QDateTime(QDate(2025, 12, 31), QTime(23, 0)))));
    QVERIFY(SignatureTransaction::insertSignature(
        entry(QStringLiteral("feb-2025"), QDateTime(QDate(2025, 2, 28), QTime(9, 0)))));
    QVERIFY(SignatureTransaction::insertSignature(
        entry(QStringLiteral("same-day-later"), QDateTime(QDate(2025, 12, 31), QTime(23, 30)))));

    // Sorted as text, 02/01/2026 would come last, since 02 is below 28 and 31; sorted by newest id
    // it would also be last, having been inserted first. Only a comparison of real dates puts it
    // at the head.
    QCOMPARE(companies(SignatureTransaction::getSignatureList(15)),
             QStringList({"jan-2026", "same-day-later", "dec-2025", "feb-2025"}));
    // The limit has to apply after the sorting: cutting to the two newest ids first would give
    // same-day-later and feb-2025.
    QCOMPARE(companies(SignatureTransaction::getSignatureList(2)),
             QStringList({"jan-2026", "same-day-later"}));
}

void SignatureHistoryTest::sameDateNewerIdFirst()
{
    const QDateTime when(QDate(2025, 6, 1), QTime(10, 0));
    for (const char *name : {"first", "second", "third"})
        QVERIFY(SignatureTransaction::insertSignature(entry(QString::fromLatin1(name), when)));
    // With equal dates the id decides, higher first, so the order does not depend on how the
    // database happens to return ties.
    QCOMPARE(companies(SignatureTransaction::getSignatureList(15)),
             QStringList({"third", "second", "first"}));
}

void SignatureHistoryTest::trimsToFiftyDroppingOldestDate()
{
    const QDateTime base(QDate(2025, 1, 1), QTime(12, 0));
    // Inserted newest first, so the oldest date has the highest id.
    for (int i = 0; i < SignatureTransaction::MAX_STORAGE_SIZE; ++i) {
        // e0 is dated 1 January 2025 and e49 is 49 days earlier, 13 November 2024.
        QVERIFY(SignatureTransaction::insertSignature(
            entry(QStringLiteral("e%1").arg(i), base.addDays(-i))));
    }
    // Exactly fifty entries fit; trimming starts with the fifty-first.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM signature")).toInt(), 50);

    // The fifty-first entry pushes out e49, the oldest date. Trimming by lowest id would drop e0
    // instead.
    QVERIFY(
        SignatureTransaction::insertSignature(entry(QStringLiteral("newest"), base.addDays(1))));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM signature")).toInt(), 50);
    // Asking for 100 is more than the table may hold, so the list shows all that is left.
    const QStringList names = companies(SignatureTransaction::getSignatureList(100));
    QCOMPARE(names.size(), 50);
    QCOMPARE(names.first(), QStringLiteral("newest"));
    QVERIFY(!names.contains(QStringLiteral("e49")));
    QCOMPARE(names.last(), QStringLiteral("e48"));
}

void SignatureHistoryTest::trimmingTieDropsLowestId()
{
    const QDateTime when(QDate(2025, 3, 3), QTime(3, 3, 3));
    // The last pass records the fifty-first entry, s50. All dates are equal, so the lowest id, s0,
    // is the one to go.
    for (int i = 0; i < 51; ++i)
        QVERIFY(SignatureTransaction::insertSignature(entry(QStringLiteral("s%1").arg(i), when)));
    const QStringList names = companies(SignatureTransaction::getSignatureList(100));
    QCOMPARE(names.size(), 50);
    QVERIFY(!names.contains(QStringLiteral("s0")));
    QCOMPARE(names.first(), QStringLiteral("s50"));
}

void SignatureHistoryTest::overgrownTableTrimmedByOneRecording_data()
{
    QTest::addColumn<int>("stored");
    // The new recording adds one row before the count is checked: 51 rows become 52 and lose 2,
    // while 3000 become 3001 and lose 2951.
    QTest::newRow("one over") << 51;
    QTest::newRow("many over") << 120;
    QTest::newRow("thousands over") << 3000;
}

// A table grown past the limit (rows written by an earlier program) is
// trimmed to the limit by the next recording, not by one row per recording.
void SignatureHistoryTest::overgrownTableTrimmedByOneRecording()
{
    QFETCH(int, stored);
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    // One transaction spares a commit for each of up to 3000 rows. It is committed before
    // insertSignature runs.
    QSqlDatabase::database().transaction();
    QSqlQuery insert;
    // Written with plain SQL because insertSignature trims as it records and would not let the
    // table grow past the limit.
    insert.prepare(QStringLiteral("INSERT INTO signature (file_type, sign_date, company, details) "
                                  "VALUES ('PDF', ?, ?, 'd')"));
    // Dates go back and forth so neither the id nor the text order is the date order.
    QList<QPair<QDateTime, QString>> written;
    for (int i = 0; i < stored; ++i) {
        // Odd i goes forward and even i backward: 0, +1, -2, +3 days and so on. No two dates are
        // equal, so the expected order has no ties.
        const QDateTime when = base.addDays(i % 2 ? i : -i);
        written.append({when, QStringLiteral("old%1").arg(i)});
        insert.addBindValue(when.toString(SignatureTransaction::DATE_STRING_FORMAT));
        insert.addBindValue(written.last().second);
        QVERIFY(insert.exec());
    }
    QSqlDatabase::database().commit();

    // The furthest old row lies 2999 days after base, a little over eight years, so twenty years
    // makes this entry the newest in each case.
    QVERIFY(
        SignatureTransaction::insertSignature(entry(QStringLiteral("newest"), base.addYears(20))));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM signature")).toInt(),
             SignatureTransaction::MAX_STORAGE_SIZE);
    // Dates are distinct: the newest by date stay, newest first.
    std::sort(written.begin(), written.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList expected{QStringLiteral("newest")};
    // The new entry takes one place, leaving 49 for old rows. With 120 stored, those are the odd
    // ones from old119 down to old23; with 51, the 25 odd ones and then old0 to old46 by even
    // numbers.
    for (int i = 0; i < SignatureTransaction::MAX_STORAGE_SIZE - 1; ++i)
        expected.append(written.at(i).second);
    QCOMPARE(companies(SignatureTransaction::getSignatureList(100)), expected);
}

void SignatureHistoryTest::listOfFifteenFromFifty()
{
    const QDateTime base(QDate(2025, 12, 20), QTime(9, 0));
    // d12 falls on 1 January 2026, so the fifty days cross a year end. The fifteen newest run from
    // d49 back to d35.
    for (int i = 0; i < 50; ++i)
        QVERIFY(SignatureTransaction::insertSignature(
            entry(QStringLiteral("d%1").arg(i), base.addDays(i))));
    const QList<SignatureDAO> list = SignatureTransaction::getSignatureList(15);
    QCOMPARE(list.size(), 15);
    QCOMPARE(list.first().company, QStringLiteral("d49"));
    QCOMPARE(list.last().company, QStringLiteral("d35"));
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(list[i - 1].sign_date > list[i].sign_date);
}

void SignatureHistoryTest::removeAll()
{
    QVERIFY(SignatureTransaction::insertSignature(
        entry(QStringLiteral("x"), QDateTime::currentDateTime())));
    // Fails for an error only; the list is read again to show that the row is really gone.
    QVERIFY(SignatureTransaction::removeAll());
    QVERIFY(SignatureTransaction::getSignatureList(15).isEmpty());
}

QTEST_MAIN(SignatureHistoryTest)
#include "tst_signature_history.moc"
