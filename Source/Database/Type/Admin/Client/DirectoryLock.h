// orv::type::DirectoryLock: the save lock of one directory, held while the object lives. Internal
// to the client library (not installed).
//
// Not thread-safe itself: one per save; different saves exclude one another, threads of one
// process as processes do (each save opens the lock file anew, and flock belongs to that open
// file). A child forked while the lock is held does not hold it: the library closes its copy of
// the descriptor at the fork (pthread_atfork), so the lock ends with the save that took it, not
// with the last process that inherited it. A child that execs loses it by O_CLOEXEC; one made
// with a raw clone(2) and no exec is not seen and would hold it as long as it lives.
#pragma once

#include <chrono>
#include <string>

#include "SaveProblem.h"

namespace orv::type {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(DirectoryLock const&) = delete;
  DirectoryLock& operator=(DirectoryLock const&) = delete;

  // Takes the lock of the directory open as `directory` (shown in messages as `shown`), waiting
  // at most `timeout` for another save to release it. Fails with Busy, or Io when the lock file
  // cannot be opened or locked (a link or other non-regular file there says so).
  [[nodiscard]] StepResult take(int directory, std::filesystem::path const& shown,
                                std::chrono::milliseconds timeout);

 private:
  int fd = -1;
};

}  // namespace orv::type
