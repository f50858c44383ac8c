#pragma once

#include "Config.h"

// Lets a test drop the settings singleton so the next getInstance() reads the
// table afresh, as a new start of the program would.
class ConfigTestAccess
{
public:
    static void destroy() { delete Config::instance.exchange(nullptr); }
};
