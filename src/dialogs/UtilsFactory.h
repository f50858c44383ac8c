#pragma once

#include "dialogs/Utils.h"

class QQmlApplicationEngine;

// Hands out the process-wide dialog layer. On the desktop getUtils() returns
// the DesktopUtils object; a plain Utils object exists for in-window builds.
// Both live until the program ends. GUI thread only.
class UtilsFactory
{
public:
    UtilsFactory() = default;

    // Creates both objects on first use and gives them the engine.
    static void initializeUtils(QQmlApplicationEngine *engine);
    // The DesktopUtils object, created without an engine when
    // initializeUtils has not run yet.
    static Utils *getUtils();

    // Tests only: makes getUtils() return the given object (not owned) until
    // called again with null.
    static void setUtilsForTesting(Utils *utils);
};
