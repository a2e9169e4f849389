/*
 * Lowers the effective user and group of a root process, then restores both.
 */
#include "support/UnprivilegedIdentity.h"

#include <unistd.h>

namespace orv::test {
namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

UnprivilegedIdentity::UnprivilegedIdentity() {
  if (::geteuid() == 0) {
    // The group goes first: once the user is dropped, the process may no longer change it.
    dropped = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    usable = dropped;
  }
}

UnprivilegedIdentity::~UnprivilegedIdentity() {
  if (dropped) {
    [[maybe_unused]] int restoredUser = ::seteuid(0);
    [[maybe_unused]] int restoredGroup = ::setegid(0);
  }
}

}  // namespace orv::test
