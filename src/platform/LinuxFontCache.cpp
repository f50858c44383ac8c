#include "platform/FontCache.h"

#include <fontconfig/fontconfig.h>

#include <thread>

// fontconfig initialises itself once per process, safely from any thread; Qt's
// font database, set up later on the GUI thread, then reuses that
// configuration and its caches.
void FontCache::warmUpInBackground()
{
    std::thread([] { FcInit(); }).detach();
}
