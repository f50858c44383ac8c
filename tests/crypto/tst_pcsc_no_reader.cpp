#include "crypto/PCSCScan.h"

#include <QtTest>

// Runs in the pcsc-empty rig: pcscd without any reader.
class TstPcscNoReader : public QObject
{
    Q_OBJECT

private slots:
    void noReaderIsNoError()
    {
        PCSCScan scan;
        scan.init();
        QVERIFY(scan.getTokenNames().isEmpty());
        QVERIFY(scan.getATRs().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstPcscNoReader)
#include "tst_pcsc_no_reader.moc"
