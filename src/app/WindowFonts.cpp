#include "app/WindowFonts.h"

#include <QFontDatabase>
#include <QString>

#include <initializer_list>

namespace {

bool registerFonts(std::initializer_list<const char *> files)
{
    for (const char *file : files) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
            qWarning("Font %s could not be loaded", file);
    }
    return true;
}

} // namespace

void WindowFonts::ensureLoaded()
{
    static const bool loaded =
        registerFonts({":/fonts/fontello.ttf", ":/fonts/Quicksand/Quicksand-Bold.ttf"});
    Q_UNUSED(loaded);
}

void WindowFonts::ensureScreenFontsLoaded()
{
    // Each screen names the code point of the icon it shows.
    static const bool loaded = registerFonts(
        {":/fonts/fontello_storage.ttf", ":/fonts/otp.ttf", ":/fonts/Quicksand/Quicksand-Light.ttf",
         ":/fonts/Quicksand/Quicksand-Regular.ttf", ":/fonts/Quicksand/Quicksand-Medium.ttf"});
    Q_UNUSED(loaded);
}
