/*
 * Answers with the time set for tests, converted to local time or UTC, and with the system clock
 * while that time is invalid.
 */
#include "utils/Clock.h"

QDateTime &Clock::testTime()
{
    static QDateTime time;
    return time;
}

QDateTime Clock::currentDateTime()
{
    return testTime().isValid() ? testTime().toLocalTime() : QDateTime::currentDateTime();
}

QDateTime Clock::currentDateTimeUtc()
{
    return testTime().isValid() ? testTime().toUTC() : QDateTime::currentDateTimeUtc();
}

void Clock::setTestTime(const QDateTime &time)
{
    testTime() = time;
}
