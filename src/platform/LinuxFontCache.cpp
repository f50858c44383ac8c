#include "platform/FontCache.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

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

// A new thread starts on its creator's processor and shares it until the
// scheduler balances them, which at start-up takes milliseconds that main()
// would lose. The thread moves at once to another allowed processor; its
// allowed set is then put back, and it stays where it was moved.
void moveAwayFromCaller(std::jthread &thread)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    const int current = sched_getcpu();
    if (current < 0 || !CPU_ISSET(current, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t others = allowed;
    CPU_CLR(current, &others);
    if (pthread_setaffinity_np(thread.native_handle(), sizeof others, &others) == 0)
        pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
}

} // namespace

// fontconfig initialises itself once per process, safely from any thread; Qt's
// font database then reuses that configuration and its caches. A thread not
// waited for is joined when the program ends.
void FontCache::warmUpInBackground()
{
    const std::lock_guard<std::mutex> lock(warmUpMutex());
    if (!warmUp().joinable()) {
        warmUp() = std::jthread([] { FcInit(); });
        moveAwayFromCaller(warmUp());
    }
}

void FontCache::waitUntilWarm()
{
    const std::lock_guard<std::mutex> lock(warmUpMutex());
    if (warmUp().joinable())
        warmUp().join();
}
