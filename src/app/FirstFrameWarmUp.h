#pragma once

// What the main window's first frame needs on the GUI thread, made while
// main.qml compiles on the engine's loader thread: the image format plugins
// Qt Quick loads with its first image, and the font engines of the header and
// the side menu. Font engines are cached per thread, so no other thread can
// make them for the window. Meanwhile another thread makes resident the heap
// pages the window and its first frame take (HeapGrowth). GUI thread only.
namespace FirstFrameWarmUp {

// Waits for the window's fonts (WindowFonts) on the way. Between steps it
// processes events: the loader thread waits on the GUI thread while it
// imports the QML modules.
void run();

} // namespace FirstFrameWarmUp
