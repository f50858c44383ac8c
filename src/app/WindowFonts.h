#pragma once

// The fonts of the main window. Those its first frame draws with (the icon
// font and the menu heading's bold face) are registered before the window
// loads, while the font database is still empty; the ones only other screens
// and dialogs use, once the first page is drawn (the page comes sooner:
// bench/first_frame figures in ValmorindeProgram.cpp).
namespace WindowFonts {

// Registers the first frame's fonts once; later calls do nothing. Needs the
// application object.
void ensureLoaded();

// Registers the other screens' fonts once; later calls do nothing.
void ensureScreenFontsLoaded();

} // namespace WindowFonts
