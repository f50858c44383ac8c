#include "app/WindowFonts.h"

#include <QFontDatabase>
#include <QString>

void WindowFonts::ensureLoaded()
{
    static const bool loaded = [] {
        for (const char *file : {":/fonts/fontello.ttf", ":/fonts/Quicksand/Quicksand-Bold.ttf"}) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
                qWarning("Font %s could not be loaded", file);
        }
        return true;
    }();
    Q_UNUSED(loaded);
}
