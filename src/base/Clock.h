#pragma once

#include <QDateTime>

// The time of day for code that decides by it or records it. Tests set a
// fixed time with setTestTime; a null time gives the system clock back. Read
// from any thread (log lines are stamped by it); set only while no other
// thread depends on the value.
class Clock
{
public:
    static QDateTime currentDateTime();
    static QDateTime currentDateTimeUtc();
    static QDate currentDate() { return currentDateTime().date(); }
    static void setTestTime(const QDateTime &time);
};
