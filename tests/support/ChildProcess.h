// Test support: real processes for tests of what several programs do to one directory.
//
// ChildProcess runs a function in a forked child whose exit status is the function's result (an
// exception is exit status 99; gtest assertions there reach nobody, so the function reports by
// its result); the child never returns into the test. Signal is a one-way pipe between two
// processes (make it before the fork). Not thread-safe: fork from a test's only thread. Nothing
// here waits without bound: every wait has a deadline, and a child still running when its
// ChildProcess goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace orv::test {

class Signal {
 public:
  Signal();
  ~Signal();
  Signal(Signal const&) = delete;
  Signal& operator=(Signal const&) = delete;

  void raise();
  // Whether it was raised within `timeout`; each raise is taken by one await.
  bool await(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  int ends[2];
};

class ChildProcess {
 public:
  explicit ChildProcess(std::function<int()> const& body);
  ~ChildProcess();
  ChildProcess(ChildProcess const&) = delete;
  ChildProcess& operator=(ChildProcess const&) = delete;

  bool started() const { return pid > 0; }

  // The exit status; nullopt when the child ended by a signal, or did not end within `timeout`
  // (it is then killed).
  std::optional<int> exitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // SIGKILL, then reaped; nothing when no child runs (none started, or already reaped).
  void kill();

 private:
  pid_t pid;
};

}  // namespace orv::test
