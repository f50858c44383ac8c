#pragma once

#include <QTest>

#include <functional>

// Test functions wait with the QTRY_ macros. A helper that hands back whether
// something came, to its caller's check or to choose its next step, cannot:
// a QTRY_ macro fails and returns from the function it stands in. Such a
// helper waits with this, processing events, for at most timeoutMs.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}
