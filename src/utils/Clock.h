#pragma once

#include <QDateTime>

// The time of day for code that decides by it. Tests set a fixed time with
// setTestTime; a null time gives the system clock back. GUI thread only.
class Clock
{
public:
    static QDateTime currentDateTime();
    static QDateTime currentDateTimeUtc();
    static void setTestTime(const QDateTime &time);

private:
    static QDateTime &testTime();
};
