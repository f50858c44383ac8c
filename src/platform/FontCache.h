#pragma once

// The system's font configuration, read once per process. Reading it is the
// longest part of drawing the first text, so the program starts it at once.
namespace FontCache {

// Starts reading the font configuration on a thread of its own. Call once,
// before the application object exists.
void warmUpInBackground();

// Returns once that reading is done (at once when it was never started).
void waitUntilWarm();

} // namespace FontCache
