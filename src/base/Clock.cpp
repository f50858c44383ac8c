#include "base/Clock.h"

#include <atomic>
#include <limits>

namespace {

constexpr qint64 kSystemTime = std::numeric_limits<qint64>::min();

// Milliseconds since the epoch set by a test, or kSystemTime.
std::atomic<qint64> setTime{kSystemTime};

} // namespace

QDateTime Clock::currentDateTime()
{
    const qint64 set = setTime.load(std::memory_order_relaxed);
    return set == kSystemTime ? QDateTime::currentDateTime() : QDateTime::fromMSecsSinceEpoch(set);
}

QDateTime Clock::currentDateTimeUtc()
{
    const qint64 set = setTime.load(std::memory_order_relaxed);
    return set == kSystemTime ? QDateTime::currentDateTimeUtc()
                              : QDateTime::fromMSecsSinceEpoch(set, Qt::UTC);
}

void Clock::setTestTime(const QDateTime &time)
{
    setTime.store(time.isValid() ? time.toMSecsSinceEpoch() : kSystemTime,
                  std::memory_order_relaxed);
}
