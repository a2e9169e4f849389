// The libFuzzer driver of one target; ORV_FUZZ_TARGET names it (see FuzzChecks.h). A fault, and
// an allocation beyond allocationLimit, abort so that libFuzzer keeps the input.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzChecks.h"

#ifndef ORV_FUZZ_TARGET
#error "ORV_FUZZ_TARGET must name the target"
#endif

namespace {

orv::fuzz::Check check = nullptr;
// Only while one input runs: libFuzzer's own bookkeeping is not the readers' business.
bool measuring = false;
std::size_t largest = 0;

void onMalloc(void const volatile*, std::size_t size) {
  if (measuring) {
    largest = std::max(largest, size);
  }
}
void onFree(void const volatile*) {}

[[noreturn]] void fail(std::string const& fault) {
  std::fprintf(stderr, "%s: %s\n", ORV_FUZZ_TARGET, fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check = orv::fuzz::findCheck(ORV_FUZZ_TARGET);
  if (!check) {
    fail("no such target");
  }
  orv::fuzz::silenceReports();
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view input(reinterpret_cast<char const*>(data), size);
  largest = 0;
  measuring = true;
  auto fault = check(input);
  measuring = false;
  if (fault) {
    fail(*fault);
  }
  if (auto tooLarge = orv::fuzz::checkAllocation(largest, size)) {
    fail(*tooLarge);
  }
  return 0;
}
