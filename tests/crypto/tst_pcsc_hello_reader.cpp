#include "crypto/PCSCScan.h"

#include "PcscWait.h"
#include "VirtualCard.h"

#include <QtTest>

#include <PCSC/winscard.h>

namespace {

// Waits, with plain PC/SC calls, until the reader reports a card with an ATR.
[[maybe_unused]] bool readerShowsCard(const QString &reader, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray name = reader.toLocal8Bit();
    while (timer.elapsed() < timeoutMs) {
        SCARDCONTEXT context = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context)
            != SCARD_S_SUCCESS)
            return false;
        SCARD_READERSTATE state{};
        state.szReader = name.constData();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        const LONG rv = SCardGetStatusChange(context, 0, &state, 1);
        SCardReleaseContext(context);
        if (rv == SCARD_S_SUCCESS && state.cbAtr > 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

// Runs in the pcsc rig with the reader renamed to contain "windows hello for
// business" in lower case: Windows' own virtual reader never yields an ATR.
class TstPcscHelloReader : public QObject
{
    Q_OBJECT

private slots:
    void helloReaderIsSkipped()
    {
        const QByteArray atr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
        const QString text = QString::fromLatin1(atr.toHex(' ').toUpper());
        VirtualCard card(atr);
        QVERIFY2(card.insert(), "vpcd did not accept the virtual card");
#if defined(SIGNER_OZM_BUILD)
        QCOMPARE(waitForAtrs({text}), QStringList{text});
#else
        PCSCScan scan;
        scan.init();
        QCOMPARE(scan.getTokenNames().size(), 2);
        QVERIFY(
            scan.getTokenNames().first().contains(QStringLiteral("windows hello for business")));
        QVERIFY(readerShowsCard(scan.getTokenNames().first()));
        scan.init();
        QVERIFY(scan.getATRs().isEmpty());
#endif
    }
};

QTEST_GUILESS_MAIN(TstPcscHelloReader)
#include "tst_pcsc_hello_reader.moc"
