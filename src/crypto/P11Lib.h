#pragma once

#include <QString>

// The operating system a line of the ATR table applies to; 0 means any.
enum OS { ANY_OS = 0, LINUX_OS = 1, WINDOWS_OS = 2 };

// One line of the ATR table: the card's ATR (upper case), the driver name as
// written and the system it is meant for.
struct p11lib
{
    QString atr;
    QString lib;
    OS os = ANY_OS;
};
