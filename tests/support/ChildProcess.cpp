#include "support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace orv::test {

Signal::Signal() {
  if (::pipe(ends) != 0) {
    ends[0] = ends[1] = -1;
  }
}

Signal::~Signal() {
  for (int fd : ends) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

void Signal::raise() {
  char const byte = 1;
  [[maybe_unused]] auto written = ::write(ends[1], &byte, 1);
}

bool Signal::await(std::chrono::milliseconds timeout) {
  pollfd ready{ends[0], POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) {
    return false;
  }
  char byte = 0;
  return ::read(ends[0], &byte, 1) == 1;
}

ChildProcess::ChildProcess(std::function<int()> const& body) : pid(::fork()) {
  if (pid == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
}

ChildProcess::~ChildProcess() {
  if (pid > 0) {
    kill();
  }
}

std::optional<int> ChildProcess::exitStatus(std::chrono::milliseconds timeout) {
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

void ChildProcess::kill() {
  // Never with a pid of -1 (a failed fork, or a child already reaped): kill(-1) signals every
  // process the user may signal.
  if (pid <= 0) {
    return;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace orv::test
