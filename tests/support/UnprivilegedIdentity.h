// Test support: takes an unprivileged effective identity (user and group 65534) for the object's
// lifetime where the process runs as root, so that permission bits stop the calls made meanwhile.
//
// Not thread-safe: the identity is the whole process's. Elsewhere it changes nothing. ok() says
// whether the calls made meanwhile are unprivileged (false: root could not take the identity).
#pragma once

#include <unistd.h>

namespace orv::test {

class UnprivilegedIdentity {
 public:
  UnprivilegedIdentity() {
    if (::geteuid() == 0) {
      dropped = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
      usable = dropped;
    }
  }
  ~UnprivilegedIdentity() {
    if (dropped) {
      [[maybe_unused]] int restoredUser = ::seteuid(0);
      [[maybe_unused]] int restoredGroup = ::setegid(0);
    }
  }
  UnprivilegedIdentity(UnprivilegedIdentity const&) = delete;
  UnprivilegedIdentity& operator=(UnprivilegedIdentity const&) = delete;

  bool ok() const { return usable; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool dropped = false;
  bool usable = true;
};

}  // namespace orv::test
