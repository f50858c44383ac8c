#pragma once

#include <QTest>
#include <QtGlobal>

#include <functional>

// How many times longer every wait of the tests may take: slower builds (the
// sanitizer run) set SIGNER_TEST_WAIT_FACTOR; 1 otherwise.
inline int waitFactor()
{
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("SIGNER_TEST_WAIT_FACTOR", &ok);
    return ok && factor > 1 ? qMin(factor, 20) : 1;
}

// A wait of ms milliseconds on this build.
inline int scaledWait(int ms)
{
    return ms * waitFactor();
}

// Test functions wait with the QTRY_ macros. A helper that hands back whether
// something came, to its caller's check or to choose its next step, cannot:
// a QTRY_ macro fails and returns from the function it stands in. Such a
// helper waits with this, processing events, for at most timeoutMs (scaled).
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, scaledWait(timeoutMs));
}
