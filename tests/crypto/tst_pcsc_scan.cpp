#include "crypto/P11Error.h"
#include "crypto/PCSCScan.h"

#include "PcscWait.h"
#include "VirtualCard.h"

#include <QtTest>

namespace {

const QByteArray kAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
const QString kAtrText =
    QStringLiteral("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");
const QByteArray kShortAtr = QByteArray::fromHex("3BDB9600801F030031C06477E30300829000C1");

} // namespace

// Runs in the pcsc rig: a private pcscd with the vpcd reader; the test plays the card.
class TstPcscScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readerWithoutCardGivesNoAtr();
    void insertedCardGivesItsAtr();
    void atrTextFormat();
    void removedCardDropsItsAtr();
    void everyContextIsReleased();
};

void TstPcscScan::initTestCase()
{
    QVERIFY2(VirtualCard::rigPort() != 0, "SIGNER_VPCD_PORT is not set: run under the pcsc rig");
}

void TstPcscScan::readerWithoutCardGivesNoAtr()
{
    PCSCScan scan;
    scan.init();
    const QStringList names = scan.getTokenNames();
    QVERIFY2(!names.isEmpty(), "the vpcd reader is missing");
    QVERIFY(names.first().startsWith(QStringLiteral("Virtual PCD")));
    QVERIFY(scan.getATRs().isEmpty());
}

void TstPcscScan::insertedCardGivesItsAtr()
{
    VirtualCard card(kAtr);
    QVERIFY2(card.insert(), "vpcd did not accept the virtual card");
    QCOMPARE(waitForAtrs({kAtrText}), QStringList{kAtrText});
    card.remove();
    QCOMPARE(waitForAtrs({}), QStringList());
}

void TstPcscScan::atrTextFormat()
{
    VirtualCard card(kShortAtr);
    QVERIFY(card.insert());
    const QString expected = QString::fromLatin1(kShortAtr.toHex(' ').toUpper());
    const QStringList seen = waitForAtrs({expected});
    QCOMPARE(seen, QStringList{expected});
    QCOMPARE(kShortAtr.size(), 19);
    QCOMPARE(seen.first().size(), 56);
    QVERIFY(!seen.first().endsWith(QLatin1Char(' ')));
}

void TstPcscScan::removedCardDropsItsAtr()
{
    VirtualCard card(kAtr);
    QVERIFY(card.insert());
    QCOMPARE(waitForAtrs({kAtrText}), QStringList{kAtrText});
    card.remove();
    QCOMPARE(waitForAtrs({}), QStringList());
    PCSCScan scan;
    scan.init();
    QVERIFY(!scan.getTokenNames().isEmpty());
}

void TstPcscScan::everyContextIsReleased()
{
    // pcscd refuses a process's 200th open context: leaking one per scan
    // would make every card vanish after a while.
    VirtualCard card(kAtr);
    QVERIFY(card.insert());
    QCOMPARE(waitForAtrs({kAtrText}), QStringList{kAtrText});
    for (int i = 0; i < 260; ++i) {
        PCSCScan scan;
        try {
            scan.init();
        } catch (const P11Error &error) {
            QFAIL(qPrintable(
                QStringLiteral("scan %1 failed: %2").arg(i).arg(error.getErrorMessage())));
        }
        QCOMPARE(scan.getATRs(), QStringList{kAtrText});
    }
}

// Each test's card is gone when it ends; the next card is inserted only once
// pcscd has seen the reader empty, as a person swapping cards would.
void TstPcscScan::cleanup()
{
    QCOMPARE(waitForAtrs({}), QStringList());
}

QTEST_GUILESS_MAIN(TstPcscScan)
#include "tst_pcsc_scan.moc"
