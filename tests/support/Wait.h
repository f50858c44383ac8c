#pragma once

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QtGlobal>

#include <functional>
#include <initializer_list>

// How many times longer every wait of the tests may take: slower builds (the
// sanitizer run) set SIGNER_TEST_WAIT_FACTOR; 1 otherwise.
inline int waitFactor()
{
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("SIGNER_TEST_WAIT_FACTOR", &ok);
    return ok && factor > 1 ? qMin(factor, 20) : 1;
}

// A wait of ms milliseconds on this build. Every QTRY_*_WITH_TIMEOUT of the
// tests takes its time-out through this.
inline int scaledWait(int ms)
{
    return ms * waitFactor();
}

// Qt's QTRY_VERIFY, QTRY_VERIFY2 and QTRY_COMPARE with their 5 s time-out
// scaled for this build. Tests wait with these, or with the _WITH_TIMEOUT forms
// given scaledWait(ms); scripts/check-waits.py refuses any other wait.
#define TRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, scaledWait(5000))
#define TRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, scaledWait(5000))
#define TRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, scaledWait(5000))

// Test functions wait with the QTRY_ macros. A helper that hands back whether
// something came, to its caller's check or to choose its next step, cannot:
// a QTRY_ macro fails and returns from the function it stands in. Such a
// helper waits with this, processing events, for at most timeoutMs (scaled).
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, scaledWait(timeoutMs));
}

// True once any of the spies has caught a signal, within timeoutMs (scaled).
inline bool waitForAny(std::initializer_list<QSignalSpy *> spies, int timeoutMs = 5000)
{
    return waitUntil(
        [&spies] {
            for (const QSignalSpy *spy : spies) {
                if (!spy->isEmpty())
                    return true;
            }
            return false;
        },
        timeoutMs);
}

// For checks that something does not happen: lets events run for ms
// milliseconds (scaled), the time it would take to happen, and is true when
// happened() stayed false all along ("nothing more happens within ms").
inline bool nothingHappensWithin(int ms, const std::function<bool()> &happened)
{
    return !QTest::qWaitFor(happened, scaledWait(ms));
}

// For screenshots and presses at a laid-out place: lets the window draw, then
// waits until no new frame comes for quietMs (an opening or closing slide has
// ended). False when it kept drawing for timeoutMs (both scaled). A template
// over the window (a QQuickWindow) so that this header needs no Qt Quick.
template <typename Window>
bool waitForStillFrames(Window *window, int quietMs = 50, int timeoutMs = 2000)
{
    QSignalSpy frames(window, &Window::frameSwapped);
    window->update();
    waitUntil([&frames] { return !frames.isEmpty(); }, 1000);
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < scaledWait(timeoutMs)) {
        const qsizetype seen = frames.size();
        if (nothingHappensWithin(quietMs, [&] { return frames.size() > seen; }))
            return true;
    }
    return false;
}
