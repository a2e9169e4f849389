/*
 * Replaces the global operator new and delete. Every form of new goes through allocate, the
 * throwing ones by way of allocateOrThrow, and allocate adds to the calling thread's counts before
 * it asks the C library for memory. The forms of delete only free and leave the counts alone, so a
 * caller measures a stretch of code by subtracting two results of allocationsOnThisThread.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace orv::bench {
namespace {

// Constant-initialised, so counting works before main and in any thread.
thread_local AllocationCount counts;

// Counts the request before trying it, so a failed one counts too; a request for 0 bytes adds one
// call and 0 bytes. Nothing here may use operator new, which would call back into this function.
void* allocate(std::size_t size, std::size_t alignment) {
  ++counts.calls;
  counts.bytes += size;
  // malloc(0) may return null, which allocateOrThrow would take for lack of memory.
  if (size == 0) {
    size = 1;
  }
  void* memory = nullptr;
  // malloc guarantees alignment only up to that of max_align_t; where that is 16, a request for 64
  // goes to posix_memalign.
  if (alignment <= alignof(std::max_align_t)) {
    memory = std::malloc(size);
  } else if (posix_memalign(&memory, alignment, size) != 0) {
    memory = nullptr;
  }
  return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  void* memory = allocate(size, alignment);
  if (!memory) {
    throw std::bad_alloc();
  }
  return memory;
}

}  // namespace

AllocationCount allocationsOnThisThread() {
  return counts;
}

}  // namespace orv::bench

using orv::bench::allocate;
using orv::bench::allocateOrThrow;

constexpr std::size_t kDefault = alignof(std::max_align_t);

void* operator new(std::size_t size) {
  return allocateOrThrow(size, kDefault);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size, kDefault);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
// Failure must come back as null here, hence allocate directly: an exception leaving a noexcept
// function would end the program.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  return allocate(size, kDefault);
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  return allocate(size, kDefault);
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}

// free takes memory from malloc and posix_memalign alike, so no form of delete needs the size or
// alignment.
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::nothrow_t const&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::nothrow_t const&) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t, std::nothrow_t const&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, std::nothrow_t const&) noexcept {
  std::free(memory);
}
