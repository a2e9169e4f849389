// Counts the calls of the global operator new (every form) made on the calling thread, and the
// bytes they asked for. The counting operators are defined in AllocationCounter.cpp and replace
// the standard ones for the whole process, shared libraries included.
//
// Thread-safe: each thread has its own counts, so counting adds no shared cache line.
#pragma once

#include <cstdint>

namespace orv::bench {

struct AllocationCount {
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
};

// The calling thread's counts since it started.
AllocationCount allocationsOnThisThread();

}  // namespace orv::bench
