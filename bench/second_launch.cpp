// A later launch of Valmorinde, which hands its command line to the running
// instance and ends, against a bare program that makes a QGuiApplication and
// ends. Both are started as processes the same way, in turns, so load from
// other processes hits them alike.
// ratio = later launch time / bare start time (at most 1.50 wanted).
// Usage: second_launch [rounds, default 20]
#include "BenchSupport.h"
#include "ProcessBench.h"

#include <QCoreApplication>

namespace {

const char kName[] = "second_launch";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(2, atoi(argv[1])) : 20;
    const Bench::ProgramRig rig;
    QProcess primary;
    rig.start(primary, QStringLiteral(SIGNER_VALMORINDE_PATH));
    if (!rig.isValid() || !rig.waitForLog(primary, "Starting app...", 1))
        return Bench::failed(kName, QStringLiteral("the running instance did not start"));

    qint64 laterNs = 0;
    qint64 bareNs = 0;
    bool ok = true;
    const auto later = [&] {
        const qint64 ns =
            rig.runToEnd(QStringLiteral(SIGNER_VALMORINDE_PATH), {QStringLiteral("-show")});
        ok &= ns >= 0;
        laterNs += ns;
    };
    const auto bare = [&] {
        const qint64 ns = rig.runToEnd(QStringLiteral(SIGNER_BARE_PATH));
        ok &= ns >= 0;
        bareNs += ns;
    };
    for (int round = 0; round < rounds && ok; ++round) {
        if (round % 2 == 0) {
            later();
            bare();
        } else {
            bare();
            later();
        }
    }
    const bool handedOver = rig.waitForLog(primary, "Forwarded launch received", rounds);
    Bench::ProgramRig::stop(primary);
    if (!ok || !handedOver)
        return Bench::failed(
            kName, QStringLiteral("a launch failed or did not reach the running instance"));
    return Bench::verdict(
        kName,
        QStringLiteral("%1 later launches in %2 ms").arg(rounds).arg(Bench::ms(laterNs), 0, 'f', 0),
        QStringLiteral("%1 bare QGuiApplication starts in %2 ms")
            .arg(rounds)
            .arg(Bench::ms(bareNs), 0, 'f', 0),
        double(laterNs) / double(qMax<qint64>(bareNs, 1)), 1.5, false);
}
