// The C++ heap of the test process, watched: allocations are counted, and one
// can be made to fail the way the program's own operator new reports it, by
// the shell's fatal error for storage that cannot be had.
#pragma once

#include <cstdint>

// False where something else takes the allocations first (valgrind replaces
// operator new in every object): then nothing is counted or failed here.
bool HeapWatched();
std::uint64_t HeapAllocations();
// The `count`-th C++ allocation from now fails (0 fails none).
void FailHeapAllocation(long count);
