#include "crypto/P11Error.h"
#include "crypto/PCSCScan.h"

#include <QtTest>

#include <PCSC/pcsclite.h>

// Runs in the pcsc-none rig: no pcscd at all.
class TstPcscNoService : public QObject
{
    Q_OBJECT

private slots:
    void missingServiceIsReported()
    {
        PCSCScan scan;
        bool silent = false;
        try {
            scan.init();
            QFAIL("no error");
        } catch (const P11SilentError &error) {
            silent = true;
            QCOMPARE(error.getErrorCode(), static_cast<unsigned long>(SCARD_E_NO_SERVICE));
            QCOMPARE(error.getErrorMessage(), QStringLiteral("Falha em: SCardEstablishContext"));
        } catch (const P11Error &error) {
            QCOMPARE(error.getErrorCode(), static_cast<unsigned long>(SCARD_E_NO_SERVICE));
            QCOMPARE(error.getErrorMessage(), QStringLiteral("Falha em: SCardEstablishContext"));
        }
#if defined(SIGNER_EARLIER_BUILD)
        QVERIFY(!silent);
#else
        QVERIFY(silent);
#endif
        QVERIFY(scan.getATRs().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstPcscNoService)
#include "tst_pcsc_no_service.moc"
