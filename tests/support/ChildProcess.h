// Test support: real processes for tests of what several programs do to one directory, and
// other programs run to their end.
//
// ChildProcess runs a function in a forked child whose exit status is the function's result (an
// exception is exit status 99; gtest assertions there reach nobody, so the function reports by
// its result); the child never returns into the test. Signal is a one-way pipe between two
// processes (make it before the fork). runProgram runs another program and gives its exit status
// and standard output. ChildProcess is not thread-safe: fork from a test's only thread; runProgram
// is thread-safe (posix_spawn, its pipe close-on-exec). Nothing here waits without bound:
// every wait has a deadline, and a child still running when its ChildProcess goes (or at
// runProgram's deadline) is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// How a program that runProgram ran ended.
struct ProgramRun {
  bool started = false;           // false: it could not be started (not found, say)
  std::optional<int> exitStatus;  // nullopt: a signal ended it, or it was killed at the deadline
  std::string output;             // its standard output, at most kMaxProgramOutput bytes
};

// What runProgram keeps of a program's output; a program that writes more is killed.
inline constexpr std::size_t kMaxProgramOutput = std::size_t{64} << 20;

// Runs `arguments` (the first is the program, looked up in PATH as a shell would), with standard
// input and standard error on /dev/null and the environment of this process, until it ends or
// `timeout` has passed.
ProgramRun runProgram(std::vector<std::string> arguments,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace orv::test
