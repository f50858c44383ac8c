#include <QtTest>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "LogCapture.h"
#include "crypto/valmorinde/Totp.h"

namespace {

const std::string kRfcSeed = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"; // "12345678901234567890"

// Straight RFC 6238 over raw key bytes, for comparison.
QString referenceCode(const QByteArray &key, qint64 unixSeconds)
{
    unsigned char counter[8];
    quint64 step = quint64(unixSeconds / 30);
    for (int i = 7; i >= 0; --i, step >>= 8)
        counter[i] = static_cast<unsigned char>(step);
    unsigned char mac[20];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.constData(), int(key.size()), counter, 8, mac, &length);
    const int offset = mac[19] & 0xf;
    const quint32 number = (quint32(mac[offset] & 0x7f) << 24) | (quint32(mac[offset + 1]) << 16)
                           | (quint32(mac[offset + 2]) << 8) | mac[offset + 3];
    return QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace

class TestTotp : public QObject
{
    Q_OBJECT

private slots:
    void rfc6238Vectors_data();
    void rfc6238Vectors();
    void seedVariants_data();
    void seedVariants();
    void stepBoundaries();
    void refusedSeeds_data();
    void refusedSeeds();
    void currentTimeCode();
    void seedStaysOutOfTheLog();
};

void TestTotp::rfc6238Vectors_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("code");
    QTest::newRow("59") << qint64(59) << QStringLiteral("287082");
    QTest::newRow("1111111109") << qint64(1111111109) << QStringLiteral("081804");
    QTest::newRow("1111111111") << qint64(1111111111) << QStringLiteral("050471");
    QTest::newRow("1234567890") << qint64(1234567890) << QStringLiteral("005924");
    QTest::newRow("2000000000") << qint64(2000000000) << QStringLiteral("279037");
    QTest::newRow("20000000000") << qint64(20000000000) << QStringLiteral("353130");
}

void TestTotp::rfc6238Vectors()
{
    QFETCH(qint64, time);
    QFETCH(QString, code);
    QCOMPARE(Totp().generateTOTP(kRfcSeed, time), code);
}

void TestTotp::seedVariants_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("upper case") << QString::fromStdString(kRfcSeed)
                                << QByteArray("12345678901234567890");
    QTest::newRow("lower case") << QString::fromStdString(kRfcSeed).toLower()
                                << QByteArray("12345678901234567890");
    QTest::newRow("digit 0 for letter O")
        << QStringLiteral("GEZDGNBVGY3TQ0JQGEZDGNBVGY3TQ0JQ") << QByteArray("12345678901234567890");
    QTest::newRow("16 characters, 10-byte key")
        << QStringLiteral("GEZDGNBVGY3TQOJQ") << QByteArray("1234567890");
    QTest::newRow("third character =, 1-byte key") << QStringLiteral("GE======") << QByteArray("1");
    QTest::newRow("padded to 2 bytes") << QStringLiteral("GEZA====") << QByteArray("12");
    QTest::newRow("tail after last group ignored")
        << QStringLiteral("GEZDGNBVGY3TQOJQABC") << QByteArray("1234567890");
    QTest::newRow("47 characters")
        << QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJ")
        << QByteArray("1234567890123456789012345");
}

void TestTotp::seedVariants()
{
    QFETCH(QString, seed);
    QFETCH(QByteArray, key);
    Totp totp;
    for (qint64 time : {qint64(59), qint64(1234567890), qint64(1700000000)})
        QCOMPARE(totp.generateTOTP(seed.toStdString(), time), referenceCode(key, time));
}

void TestTotp::stepBoundaries()
{
    Totp totp;
    const qint64 start = 1700000010 - 1700000010 % 30;
    const QString code = totp.generateTOTP(kRfcSeed, start);
    QCOMPARE(totp.generateTOTP(kRfcSeed, start + 29), code);
    const QString next = totp.generateTOTP(kRfcSeed, start + 30);
    QVERIFY(next != code);
    QCOMPARE(next, referenceCode("12345678901234567890", start + 30));
}

void TestTotp::refusedSeeds_data()
{
    QTest::addColumn<QString>("seed");
    QTest::newRow("empty") << QString();
    QTest::newRow("7 characters") << QStringLiteral("GEZDGNB");
    QTest::newRow("48 characters") << QString(48, QLatin1Char('A'));
    QTest::newRow("long") << QString(500, QLatin1Char('A'));
}

void TestTotp::refusedSeeds()
{
    QFETCH(QString, seed);
    QVERIFY(Totp().generateTOTP(seed.toStdString(), 59).isEmpty());
    QVERIFY(Totp().generateTOTP(seed.toStdString()).isEmpty());
}

void TestTotp::currentTimeCode()
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString code = Totp().generateTOTP(kRfcSeed);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(code.size(), 6);
    QVERIFY(code == referenceCode("12345678901234567890", before)
            || code == referenceCode("12345678901234567890", after));
}

void TestTotp::seedStaysOutOfTheLog()
{
    LogCapture capture;
    const std::string longSeed(60, 'Q');
    Totp().generateTOTP(longSeed, 59);
    Totp().generateTOTP(kRfcSeed, 59);
    QVERIFY(!capture.contains(QString::fromStdString(longSeed)));
    QVERIFY(!capture.contains(QString::fromStdString(kRfcSeed)));
}

QTEST_GUILESS_MAIN(TestTotp)
#include "tst_totp.moc"
