#include "platform/FontCache.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>

namespace {

std::jthread &warmUp()
{
    static std::jthread thread;
    return thread;
}

std::mutex &warmUpMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// fontconfig initialises itself once per process, safely from any thread; Qt's
// font database then reuses that configuration and its caches. A thread not
// waited for is joined when the program ends.
void FontCache::warmUpInBackground()
{
    const std::lock_guard<std::mutex> lock(warmUpMutex());
    if (!warmUp().joinable())
        warmUp() = std::jthread([] { FcInit(); });
}

void FontCache::waitUntilWarm()
{
    const std::lock_guard<std::mutex> lock(warmUpMutex());
    if (warmUp().joinable())
        warmUp().join();
}
