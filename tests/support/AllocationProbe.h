// Test support: counts, measures and fails the calling thread's allocations through the global
// operator new, which AllocationProbe.cpp replaces for the whole binary.
//
// Per thread: a probe started on one thread sees only that thread's allocations, so other
// threads (a test runner's, a sanitizer's) neither count nor fail. Outside a probe, operator new
// behaves as the standard one. Not nestable: one probe per thread at a time.
//
// Only a binary that links the OrvAllocationProbe target has it (see tests/support/CMakeLists.txt):
// elsewhere this header's functions are undefined at link time, rather than counting nothing.
#pragma once

#include <cstddef>
#include <new>

namespace orv::test {

struct AllocationStats {
  // Allocations made through operator new while the probe ran, the failed one included.
  std::size_t count = 0;
  // The largest single request, in bytes.
  std::size_t largest = 0;
  // All requests together, in bytes.
  std::size_t bytes = 0;
};

class AllocationProbe {
 public:
  // Starts counting; with failAt = n >= 1 the n-th allocation throws std::bad_alloc (only that
  // one: later ones succeed, so cleanup after the failure still works).
  explicit AllocationProbe(std::size_t failAt = 0);
  ~AllocationProbe();
  AllocationProbe(AllocationProbe const&) = delete;
  AllocationProbe& operator=(AllocationProbe const&) = delete;

  // What the probe has seen so far.
  AllocationStats stats() const;
  // Whether the armed failure has happened.
  bool failed() const;
};

// What one run of an operation under a probe gave.
struct ProbeRun {
  std::size_t allocations = 0;  // as AllocationStats::count
  bool failed = false;          // the armed allocation failed
  bool threwBadAlloc = false;   // and std::bad_alloc left the operation
};

// Runs `operation` under a probe whose `failAt`-th allocation fails (0: none fails), and catches
// the std::bad_alloc that leaves it. No test macro may run inside `operation`: its own
// allocations would be counted, and failed, with the operation's.
template <class Operation>
ProbeRun underProbe(std::size_t failAt, Operation&& operation) {
  ProbeRun run;
  AllocationProbe probe(failAt);
  try {
    operation();
  } catch (std::bad_alloc const&) {
    run.threwBadAlloc = true;
  }
  run.allocations = probe.stats().count;
  run.failed = probe.failed();
  return run;
}

}  // namespace orv::test
