// Test support: counts, measures and fails the calling thread's allocations through the global
// operator new, which AllocationProbe.cpp replaces for the whole binary.
//
// Per thread: a probe started on one thread sees only that thread's allocations, so other
// threads (a test runner's, a sanitizer's) neither count nor fail. Outside a probe, operator new
// behaves as the standard one. Not nestable: one probe per thread at a time.
#pragma once

#include <cstddef>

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

}  // namespace orv::test
