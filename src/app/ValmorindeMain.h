#pragma once

#include <functional>

// Valmorinde's program from main on, in one process: the single-instance
// check, the window drawn first, the rest of the program built once that
// frame is drawn (ProgramStartup), then the event loop. whenBuilt, when
// given, runs once the whole program is built.
int runValmorinde(int &argc, char **argv, const std::function<void()> &whenBuilt = {});
