/*
 * Checks what callers see when SCardEstablishContext finds no service: PCSCScan::init throws, with
 * the code and text pinned here, and SmartCardDiscovery turns the failure into an empty list and a
 * log line. The build flag decides which exception type is expected and whether the discovery test
 * exists.
 */
#include "LogCapture.h"
#include "crypto/P11Error.h"
#include "crypto/PCSCScan.h"
#include "dao/valmorinde/SmartCardDiscovery.h"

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
        // Both handlers expect the same code and text; the flag only records which type arrived.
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
#if defined(SIGNER_OZM_BUILD)
        QVERIFY(!silent);
#else
        QVERIFY(silent);
#endif
        QVERIFY(scan.getATRs().isEmpty());
    }

#if !defined(SIGNER_OZM_BUILD)
    // The certificates page polls every few seconds: the missing service is
    // logged once, not at every poll.
    void missingServiceLoggedOnce()
    {
        SmartCardDiscovery discovery;
        LogCapture log;
        for (int poll = 0; poll < 4; ++poll)
            QVERIFY(discovery.getCertListSC().isEmpty());
        QCOMPARE(
            log.count(QStringLiteral("P11Erro in initialize: Falha em: SCardEstablishContext")), 1);
        // The log-once state belongs to each discovery object, so a second one adds its own line
        // and the count goes from 1 to 2.
        SmartCardDiscovery another;
        another.getCertListSC();
        QCOMPARE(
            log.count(QStringLiteral("P11Erro in initialize: Falha em: SCardEstablishContext")), 2);
    }
#endif
};

QTEST_GUILESS_MAIN(TstPcscNoService)
#include "tst_pcsc_no_service.moc"
