/*
 * Tunes glibc's malloc and touches one heap block in advance from a helper thread. One static
 * state holds the block and its thread: while the block pointer is set, another prepare returns at
 * once, until release joins the thread and frees the block. No lock guards that state, so prepare
 * and release belong on one thread.
 */
#include "platform/HeapGrowth.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kTopPadBytes = 4 << 20;
constexpr int kMmapThresholdBytes = 4 << 20;
constexpr int kTrimThresholdBytes = 16 << 20;
constexpr std::uintptr_t kPageBytes = 4096;

struct Prepared
{
    void *block = nullptr;
    std::jthread toucher;
};

Prepared &prepared()
{
    static Prepared state;
    return state;
}

// Page by page: a fault locks only the block's mapping, so the other threads'
// mappings (libraries, plugins) go on meanwhile.
void makeResident(char *block, std::size_t bytes)
{
    // Rounds the start up and the end down, so that only pages wholly inside the block are
    // written: 10000 bytes at address 4112 give 8192 to 12288, one page.
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(block) + kPageBytes - 1) & ~(kPageBytes - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPageBytes - 1);
    if (end <= begin)
        return;
    for (std::uintptr_t page = begin; page < end; page += kPageBytes)
        *reinterpret_cast<volatile char *>(page) = 0;
}

} // namespace

void HeapGrowth::growInLargeSteps()
{
    mallopt(M_TOP_PAD, kTopPadBytes);
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

void HeapGrowth::prepareInBackground(std::size_t bytes)
{
    Prepared &state = prepared();
    if (state.block)
        return;
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        return;
    state.block = block;
    state.toucher = std::jthread([block, bytes] { makeResident(block, bytes); });
}

void HeapGrowth::releasePrepared()
{
    Prepared &state = prepared();
    if (!state.block)
        return;
    // The thread writes into the block, so it must end before the block is freed.
    if (state.toucher.joinable())
        state.toucher.join();
    std::free(state.block);
    state.block = nullptr;
}
