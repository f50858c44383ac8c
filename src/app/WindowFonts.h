#pragma once

// The fonts the main window's first frame draws with (the icon font and the
// menu heading's bold face), registered before the window loads, while the
// font database is still empty: each font registered later makes the
// database read every system font again.
namespace WindowFonts {

// Registers them, and reads the system's fonts, on a thread of its own
// (after the font configuration, FontCache). Call once the application
// object exists.
void loadInBackground();

// Returns once they are registered; registers them here when no thread did.
void ensureLoaded();

} // namespace WindowFonts
