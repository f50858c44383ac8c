#pragma once

// How the process's heap grows. GUI thread, before other threads start.
namespace HeapGrowth {

// While the window loads, several threads allocate at once and each growth
// of a heap takes the process's address space lock. Growing by a few
// megabytes at a time saves most of those waits; untouched pages cost no
// memory.
void growInLargeSteps();

} // namespace HeapGrowth
