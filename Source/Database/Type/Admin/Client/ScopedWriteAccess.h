// orv::type::ScopedWriteAccess: a WriteAccess that holds a std::unique_lock on a mutex its owner
// gives it. Client side, header only.
//
// Not thread-safe itself: one access per thread. Every writer of one class file must lock the same
// mutex, which must outlive the access; isLocked() answers from the lock, so unlocking it early
// makes the access's next operation report "Not locked".
#pragma once

#include <mutex>

#include "WriteAccess.h"

namespace orv::type {

class ScopedWriteAccess : public WriteAccess {
 public:
  // Locks `mutex` for the life of the access.
  ScopedWriteAccess(FileEntry& entry, std::mutex& mutex) : WriteAccess(entry), heldLock(mutex) {}
  // Takes `mutex` unlocked; lock() takes it later.
  ScopedWriteAccess(FileEntry& entry, std::mutex& mutex, std::defer_lock_t)
      : WriteAccess(entry), heldLock(mutex, std::defer_lock) {}

  bool isLocked() const override { return heldLock.owns_lock(); }

  void lock() { heldLock.lock(); }
  void unlock() { heldLock.unlock(); }

  // The entry this access changes; its file may be saved while the lock is held.
  FileEntry& entry() const { return fileEntry; }

 private:
  std::unique_lock<std::mutex> heldLock;
};

}  // namespace orv::type
