#include "app/WindowFonts.h"

#include "platform/FontCache.h"

#include <QFontDatabase>
#include <QStringList>

#include <mutex>
#include <thread>

namespace {

std::mutex &loadMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::jthread &loader()
{
    static std::jthread thread;
    return thread;
}

bool &loaded()
{
    static bool done = false;
    return done;
}

// The font database is safe to use from any thread.
void load()
{
    FontCache::waitUntilWarm();
    for (const char *file : {":/fonts/fontello.ttf", ":/fonts/Quicksand/Quicksand-Bold.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
            qWarning("Font %s could not be loaded", file);
    }
    QFontDatabase::families();
}

} // namespace

void WindowFonts::loadInBackground()
{
    const std::lock_guard<std::mutex> lock(loadMutex());
    if (loaded() || loader().joinable())
        return;
    loaded() = true;
    loader() = std::jthread(load);
}

void WindowFonts::ensureLoaded()
{
    const std::lock_guard<std::mutex> lock(loadMutex());
    if (loader().joinable())
        loader().join();
    if (!loaded()) {
        loaded() = true;
        load();
    }
}
