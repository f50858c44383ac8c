// Start of Valmorinde to its usable window: the frame with the header, the
// side menu and the page it opens on, the signature history ("Window ready"
// in the log; a normal start: the home and database exist), against a bare
// Qt Quick window showing a text, started the same way, as a process, to its
// first frame. The two take turns, so load from other processes hits them
// alike. Run it offscreen (the default) and under Xvfb with a window manager
// (QT_QPA_PLATFORM=xcb with DISPLAY set).
// ratio = Valmorinde's time / the bare window's time (at most 1.50 wanted).
// Usage: first_frame [rounds, default 10] [launcher, default the one built]
// (another build's launcher, to compare two builds against the same bare window)
#include "BenchSupport.h"
#include "ProcessBench.h"

#include <QCoreApplication>

namespace {

const char kName[] = "first_frame";
const QByteArray kDrawn = "Window ready";

QString launcher = QStringLiteral(SIGNER_VALMORINDE_PATH);

// Nanoseconds from the start to the usable window; -1 when it never came.
qint64 valmorindeStart(const Bench::ProgramRig &rig, int startsBefore)
{
    QProcess app;
    QElapsedTimer timer;
    timer.start();
    rig.start(app, launcher, {QStringLiteral("-show")});
    const bool drawn = rig.waitForLog(app, kDrawn, startsBefore + 1);
    const qint64 ns = timer.nsecsElapsed();
    Bench::ProgramRig::stop(app);
    return drawn ? ns : -1;
}

qint64 bareStart(const Bench::ProgramRig &rig)
{
    QProcess bare;
    QElapsedTimer timer;
    timer.start();
    rig.start(bare, QStringLiteral(SIGNER_BARE_PATH));
    const bool drawn = Bench::ProgramRig::waitForOutput(bare, "first frame");
    const qint64 ns = timer.nsecsElapsed();
    Bench::ProgramRig::stop(bare);
    return drawn ? ns : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(2, atoi(argv[1])) : 10;
    if (argc > 2)
        launcher = QString::fromLocal8Bit(argv[2]);
    const Bench::ProgramRig rig;
    // The first run creates the home and the database; one more start of
    // each side warms the disk caches. None of these is measured.
    int starts = 0;
    for (int warm = 0; warm < 2; ++warm) {
        if (!rig.isValid() || valmorindeStart(rig, starts++) < 0 || bareStart(rig) < 0)
            return Bench::failed(kName, QStringLiteral("a warm-up start drew no frame"));
    }
    qint64 appNs = 0;
    qint64 bareNs = 0;
    for (int round = 0; round < rounds; ++round) {
        qint64 appRound = -1;
        qint64 bareRound = -1;
        if (round % 2 == 0) {
            appRound = valmorindeStart(rig, starts++);
            bareRound = bareStart(rig);
        } else {
            bareRound = bareStart(rig);
            appRound = valmorindeStart(rig, starts++);
        }
        if (appRound < 0 || bareRound < 0)
            return Bench::failed(kName, QStringLiteral("round %1 drew no frame").arg(round));
        appNs += appRound;
        bareNs += bareRound;
    }
    return Bench::verdict(kName,
                          QStringLiteral("%1 starts to the usable window in %2 ms")
                              .arg(rounds)
                              .arg(Bench::ms(appNs), 0, 'f', 0),
                          QStringLiteral("%1 bare Qt Quick windows with a text in %2 ms")
                              .arg(rounds)
                              .arg(Bench::ms(bareNs), 0, 'f', 0),
                          double(appNs) / double(qMax<qint64>(bareNs, 1)), 1.5, false);
}
