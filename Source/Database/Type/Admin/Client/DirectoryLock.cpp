#include "DirectoryLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::type {
namespace {

// The lock files that this process's saves hold open, for the fork handlers: a child closes its
// copies at once, so that it never holds a save's lock. `forks` counts the forks the parent has
// seen, so that an open that a fork overtook (its copy went to the child unregistered) is
// discarded rather than locked. Never destroyed: a fork or a save during the process's end still
// finds it.
struct HeldLocks {
  std::mutex mutex;
  std::vector<int> descriptors;
  std::uint64_t forks = 0;
};

HeldLocks& heldLocks() {
  static HeldLocks* const held = new HeldLocks;
  return *held;
}

void beforeFork() {
  heldLocks().mutex.lock();
}

void afterForkInParent() {
  ++heldLocks().forks;
  heldLocks().mutex.unlock();
}

void afterForkInChild() {
  for (int fd : heldLocks().descriptors) {
    ::close(fd);
  }
  heldLocks().descriptors.clear();
  heldLocks().mutex.unlock();
}

void watchForks() {
  static std::once_flag once;
  std::call_once(once, [] { ::pthread_atfork(beforeFork, afterForkInParent, afterForkInChild); });
}

std::uint64_t forksSoFar() {
  std::lock_guard lock(heldLocks().mutex);
  return heldLocks().forks;
}

// Keeps `fd` among the held ones unless a fork came after `forks`: then it is closed, and false.
bool keep(int fd, std::uint64_t forks) {
  {
    std::lock_guard lock(heldLocks().mutex);
    if (heldLocks().forks == forks) {
      heldLocks().descriptors.push_back(fd);
      return true;
    }
  }
  ::close(fd);
  return false;
}

void letGo(int fd) {
  std::lock_guard lock(heldLocks().mutex);
  auto& descriptors = heldLocks().descriptors;
  descriptors.erase(std::remove(descriptors.begin(), descriptors.end(), fd), descriptors.end());
  ::close(fd);  // under the mutex: no fork sees it open and unlisted
}

// Opens the lock file, never creating one over a name that is taken: an existing file is opened
// without O_CREAT (which fs.protected_regular refuses for another user's file in a sticky
// directory), a missing one is created with O_EXCL. A link or FIFO there must neither redirect
// nor block the lock. Another user's lock file may be read-only to us: flock needs no write access
// locally (NFS does, and then says so). -1 with errno set when it cannot be opened.
int openLockFile(int directory) {
  std::string const name(kSaveLockFileName);
  int const flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::openat(directory, name.c_str(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES) {
      fd = ::openat(directory, name.c_str(), O_RDONLY | flags);
    }
    if (fd >= 0 || errno != ENOENT) {
      return fd;
    }
    fd = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
    // Another save created it since: open that one.
  }
  errno = EEXIST;
  return -1;
}

// When a wait of `timeout` from now ends; the clock's end for a wait longer than it can count.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
  using namespace std::chrono;
  auto const now = steady_clock::now();
  if (timeout <= milliseconds::zero()) {
    return now;
  }
  if (timeout >= duration_cast<milliseconds>(steady_clock::time_point::max() - now)) {
    return steady_clock::time_point::max();
  }
  return now + timeout;
}

}  // namespace

DirectoryLock::~DirectoryLock() {
  if (fd >= 0) {
    ::flock(fd, LOCK_UN);
    letGo(fd);
  }
}

StepResult DirectoryLock::take(int directory, std::filesystem::path const& shown,
                               std::chrono::milliseconds timeout) {
  watchForks();
  std::string const lockPath = (shown / kSaveLockFileName).string();
  for (int attempt = 0; fd < 0; ++attempt) {
    std::uint64_t const forks = forksSoFar();
    int const opened = openLockFile(directory);
    if (opened < 0) {
      if (errno == ELOOP) {
        return SaveProblem{SaveStatus::Io, "the lock file " + lockPath +
                                               " is a symbolic link; remove it (a save "
                                               "creates it anew)"};
      }
      return systemProblem("cannot open the lock file " + lockPath, errno);
    }
    if (keep(opened, forks)) {
      fd = opened;
    } else if (attempt == 16) {
      return SaveProblem{SaveStatus::Io, "cannot open the lock file " + lockPath +
                                             ": every open was overtaken by a fork"};
    }
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return systemProblem("cannot look at the lock file " + lockPath, errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return SaveProblem{SaveStatus::Io, "the lock file " + lockPath +
                                           " is not a regular file; remove it (a save creates "
                                           "it anew)"};
  }
  auto const deadline = deadlineAfter(timeout);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return std::nullopt;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK) {
      return systemProblem("cannot lock " + lockPath, errno);
    }
    auto const now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return SaveProblem{SaveStatus::Busy, "another save held the lock " + lockPath + " for " +
                                               std::to_string(timeout.count()) + " ms"};
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace orv::type
