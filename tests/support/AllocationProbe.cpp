// Replaces the global operator new and delete (every form) for the binary it is linked into; see
// AllocationProbe.h. Plain malloc/free underneath, so the sanitizers still see every block and
// LeakSanitizer still finds what a failed operation leaks.
#include "support/AllocationProbe.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Trivial thread_locals: usable from operator new at any point of a thread's life.
thread_local bool active = false;
// These counters outlive a probe: its destructor leaves them as they are, and the next constructor
// on the thread resets them.
thread_local std::size_t count = 0;
thread_local std::size_t largest = 0;
thread_local std::size_t bytes = 0;
// Zero means no failure, because count is raised before it is compared and so is at least 1 by
// then.
thread_local std::size_t failAt = 0;
thread_local bool hasFailed = false;

// Whether this request is the one to fail.
bool record(std::size_t size) {
  if (!active) {
    return false;
  }
  // The failing request is counted too: with failAt 3, the third request makes count 3 and
  // matches, while the fourth makes it 4 and succeeds.
  ++count;
  largest = std::max(largest, size);
  bytes += size;
  if (count == failAt) {
    hasFailed = true;
    return true;
  }
  return false;
}

// Shared by all forms of operator new. A request that record() picks to fail skips the allocation
// and leaves block null, so it takes the same path as a real lack of memory: an exception, or a
// null result for the nothrow forms.
void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  void* block = nullptr;
  if (!record(size)) {
    // A request for zero bytes must still give a non-null pointer, which malloc(0) does not
    // promise. The probe has already recorded the size as asked.
    size = std::max<std::size_t>(size, 1);
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128. The plain forms pass alignment 0 and take
    // the malloc branch.
    block = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  }
  if (!block && !nothrow) {
    throw std::bad_alloc();
  }
  return block;
}

}  // namespace

namespace orv::test {

// Counting is switched on last, once the thread's counters hold their starting values.
AllocationProbe::AllocationProbe(std::size_t failAtCount) {
  count = 0;
  largest = 0;
  bytes = 0;
  hasFailed = false;
  failAt = failAtCount;
  active = true;
}

AllocationProbe::~AllocationProbe() {
  active = false;
}

// Reads the calling thread's counters, so it must be called on the thread that made the probe.
AllocationStats AllocationProbe::stats() const {
  return {count, largest, bytes};
}

bool AllocationProbe::failed() const {
  return hasFailed;
}

}  // namespace orv::test

void* operator new(std::size_t size) {
  return allocate(size, 0, false);
}
void* operator new[](std::size_t size) {
  return allocate(size, 0, false);
}
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  return allocate(size, 0, true);
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  return allocate(size, 0, true);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), true);
}

// Blocks from malloc and from aligned_alloc are both released by free, so each form of delete can
// ignore its size and alignment. Frees are not recorded: the statistics are totals of requests,
// not of live memory.
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::nothrow_t const&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::nothrow_t const&) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  std::free(block);
}
