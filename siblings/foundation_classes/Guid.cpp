#include "foundation_classes/Guid.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>

#include "foundation_classes/SipHash.h"

namespace orv {
namespace {

// Drawn once per process, at its first hash. getrandom never waits here (GRND_NONBLOCK): before
// the kernel's pool is ready, early at boot, or where the call is missing, the clocks, the
// process id and the addresses that address-space randomisation chose take its place, which no
// file author can know either.
fc::detail::SipKey freshKey() noexcept {
  fc::detail::SipKey key;
  if (::getrandom(&key, sizeof key, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof key)) {
    return key;
  }
  auto const now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  auto const steady =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  int local = 0;
  key.k0 = fc::detail::sipHash<2, 4>(
      {}, {now, static_cast<std::uint64_t>(::getpid()), reinterpret_cast<std::uintptr_t>(&local)});
  key.k1 =
      fc::detail::sipHash<2, 4>({}, {steady, reinterpret_cast<std::uintptr_t>(&freshKey), key.k0});
  return key;
}

fc::detail::SipKey const& processKey() noexcept {
  static fc::detail::SipKey const key = freshKey();
  return key;
}

}  // namespace

std::size_t hashGuid(Guid const& guid) noexcept {
  std::uint64_t const head =
      std::uint64_t{guid.Data1} | std::uint64_t{guid.Data2} << 32 | std::uint64_t{guid.Data3} << 48;
  std::uint64_t tail = 0;
  for (int i = 7; i >= 0; --i) {
    tail = tail << 8 | guid.Data4[i];
  }
  return static_cast<std::size_t>(fc::detail::sipHash<1, 3>(processKey(), {head, tail}));
}

}  // namespace orv
