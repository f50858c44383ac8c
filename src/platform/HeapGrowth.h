#pragma once

#include <cstddef>

// How the process's heap grows, tuned for a start in which several threads
// allocate at once and the GUI thread's first frame touches fresh memory.
namespace HeapGrowth {

// Call first in main, before other threads start. Heaps grow a few megabytes
// at a time (each growth takes the address space lock the other threads'
// page faults wait on); blocks up to a few megabytes, a window's backing
// store among them, come from the heap; freed memory at the heap's top stays
// for reuse. Untouched pages cost no memory.
void growInLargeSteps();

// Takes a block of the calling thread's heap and has another thread make its
// pages resident. releasePrepared() frees it, so that the calling thread's
// next allocations (the window and its first frame) find their pages there.
void prepareInBackground(std::size_t bytes);
void releasePrepared();

} // namespace HeapGrowth
