// Test support: real processes for tests of what several programs do to one directory.
//
// ChildProcess runs a function in a forked child whose exit status is the function's result (an
// exception is exit status 99; gtest assertions there reach nobody, so the function reports by
// its result); the child never returns into the test. Signal is a one-way pipe between two
// processes (make it before the fork). Not thread-safe: fork from a test's only thread. Nothing
// here waits without bound: every wait has a deadline, and a child still running when its
// ChildProcess goes is killed and reaped.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace orv::test {

class Signal {
 public:
  Signal() {
    if (::pipe(ends) != 0) {
      ends[0] = ends[1] = -1;
    }
  }
  ~Signal() {
    for (int fd : ends) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  Signal(Signal const&) = delete;
  Signal& operator=(Signal const&) = delete;

  void raise() {
    char const byte = 1;
    [[maybe_unused]] auto written = ::write(ends[1], &byte, 1);
  }
  // Whether it was raised within `timeout`; each raise is taken by one await.
  bool await(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    pollfd ready{ends[0], POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) {
      return false;
    }
    char byte = 0;
    return ::read(ends[0], &byte, 1) == 1;
  }

 private:
  int ends[2];
};

class ChildProcess {
 public:
  explicit ChildProcess(std::function<int()> const& body) : pid(::fork()) {
    if (pid == 0) {
      int status = 99;
      try {
        status = body();
      } catch (...) {
      }
      ::_exit(status);
    }
  }
  ~ChildProcess() {
    if (pid > 0) {
      kill();
    }
  }
  ChildProcess(ChildProcess const&) = delete;
  ChildProcess& operator=(ChildProcess const&) = delete;

  bool started() const { return pid > 0; }

  // The exit status; nullopt when the child ended by a signal, or did not end within `timeout`
  // (it is then killed).
  std::optional<int> exitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (pid > 0) {
      int status = 0;
      pid_t const done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
      }
      if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
        kill();
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }

  // SIGKILL, then reaped.
  void kill() {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }

 private:
  pid_t pid;
};

}  // namespace orv::test
