#pragma once

// The system's font configuration, read once per process. Reading it is the
// longest part of drawing the first text, so the program starts it at once.
namespace FontCache {

// Starts reading the font configuration on a thread of its own; the first
// text drawn then finds it ready, or waits only for the rest. Call once,
// before the application object exists.
void warmUpInBackground();

} // namespace FontCache
