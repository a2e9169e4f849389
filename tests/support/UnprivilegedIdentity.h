// Test support: takes an unprivileged effective identity (user and group 65534) for the object's
// lifetime where the process runs as root, so that permission bits stop the calls made meanwhile.
//
// Not thread-safe: the identity is the whole process's. Elsewhere it changes nothing. ok() says
// whether the calls made meanwhile are unprivileged (false: root could not take the identity).
#pragma once

namespace orv::test {

class UnprivilegedIdentity {
 public:
  UnprivilegedIdentity();
  ~UnprivilegedIdentity();
  UnprivilegedIdentity(UnprivilegedIdentity const&) = delete;
  UnprivilegedIdentity& operator=(UnprivilegedIdentity const&) = delete;

  bool ok() const { return usable; }

 private:
  bool dropped = false;
  bool usable = true;
};

}  // namespace orv::test
