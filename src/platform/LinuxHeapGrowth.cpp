#include "platform/HeapGrowth.h"

#include <malloc.h>

namespace {

constexpr int kTopPadBytes = 4 << 20;

} // namespace

void HeapGrowth::growInLargeSteps()
{
    mallopt(M_TOP_PAD, kTopPadBytes);
}
