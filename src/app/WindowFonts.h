#pragma once

// The fonts the main window's first frame draws with (the icon font and the
// menu heading's bold face), registered before the window loads, while the
// font database is still empty: each font registered later makes the
// database read every system font again.
namespace WindowFonts {

// Registers them once; later calls do nothing. Needs the application object.
void ensureLoaded();

} // namespace WindowFonts
