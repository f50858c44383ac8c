#include "app/FirstFrameWarmUp.h"

#include "app/WindowFonts.h"
#include "platform/HeapGrowth.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QTextLayout>

#include <cstddef>

namespace {

// Fresh pages the window and its first frame take from the heap: the backing
// store of a window of the default size, and some room.
constexpr std::size_t kFirstFrameHeapBytes = 3 << 20;

// The fonts of the header, the menu's heading and its entries, with text
// that takes the same engines: the entries' words come from the icon font's
// fallback.
struct WindowFont
{
    const char *family;
    int pixelSize;
    bool bold;
    const char16_t *sample;
};

constexpr WindowFont kWindowFonts[] = {
    {"fontello", 17, false, u"\ue815 Assinaturas"},
    {"fontello", 14, false, u"Configura\u00e7\u00f5es"},
    {"Quicksand", 20, true, u"Valmorinde"},
};

void processEvents()
{
    QCoreApplication::processEvents();
}

void prepare(const WindowFont &windowFont)
{
    QFont font;
    font.setFamily(QString::fromLatin1(windowFont.family));
    font.setPixelSize(windowFont.pixelSize);
    font.setBold(windowFont.bold);
    // What a Text asks first, then its layout with the fallback's engine.
    QFontInfo(font).weight();
    QFontMetricsF(font).height();
    QTextLayout layout(QString::fromUtf16(windowFont.sample), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

} // namespace

void FirstFrameWarmUp::run()
{
    HeapGrowth::prepareInBackground(kFirstFrameHeapBytes);
    // Qt Quick reads the list of image formats once, loading every plugin.
    QImageReader::supportedImageFormats();
    processEvents();
    WindowFonts::ensureLoaded();
    HeapGrowth::releasePrepared();
    for (const WindowFont &font : kWindowFonts) {
        prepare(font);
        processEvents();
    }
    // Every Text compares its font with the default one.
    QFontInfo(QGuiApplication::font()).weight();
    processEvents();
}
