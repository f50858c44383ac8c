/*
 * Polls the readers about every 50 ms, with a new scan object each time.
 */
#include "PcscWait.h"

#include "crypto/P11Error.h"
#include "crypto/PCSCScan.h"

#include <QElapsedTimer>
#include <QThread>

QStringList waitForAtrs(const QStringList &expected, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QStringList seen;
    while (true) {
        try {
            PCSCScan scan;
            scan.init();
            seen = scan.getATRs();
        } catch (const P11Error &) {
            seen.clear();
        }
        // Checked after a scan, so even a zero time-out scans once; order and duplicates must
        // match too.
        if (seen == expected || timer.elapsed() > timeoutMs)
            return seen;
        QThread::msleep(50);
    }
}
