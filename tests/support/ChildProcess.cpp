/*
 * Forks functions and spawns programs, and bounds the wait for each by a deadline on the steady
 * clock. ChildProcess::exitStatus and runProgram both end in reapBy, which polls for the exit and
 * falls back to killAndReap. Both helpers take the pid by reference and set it to -1 once the
 * child is gone, so a later kill, wait or destructor cannot hit a pid the system has since reused.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace orv::test {
namespace {

using Clock = std::chrono::steady_clock;

// SIGKILL, then reaped; never with a pid of -1 (a failed fork, or a child already reaped):
// kill(-1) signals every process the user may signal.
void killAndReap(pid_t& pid) {
  if (pid <= 0) {
    return;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// The exit status of `pid` once it ends; nullopt when a signal ended it, or when it is still
// running at `deadline` (it is then killed). Reaped either way.
std::optional<int> reapBy(pid_t& pid, Clock::time_point deadline) {
  while (pid > 0) {
    int status = 0;
    // WNOHANG returns 0 while the child runs. Asking before looking at the clock means a child
    // that has already ended still gives its status after the deadline.
    pid_t const done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      pid = -1;
      return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    if (done < 0 || Clock::now() >= deadline) {
      killAndReap(pid);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace

Signal::Signal() {
  // With both ends at -1 the destructor closes nothing, and await returns false because poll
  // ignores negative descriptors.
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
  // The child leaves through _exit, which skips the exit handlers and stream buffers it inherited
  // from the parent.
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
  return reapBy(pid, Clock::now() + timeout);
}

void ChildProcess::kill() {
  killAndReap(pid);
}

ProgramRun runProgram(std::vector<std::string> arguments, std::chrono::milliseconds timeout) {
  // One deadline covers both reading the output and waiting for the exit.
  auto const deadline = Clock::now() + timeout;
  ProgramRun run;
  if (arguments.empty()) {
    return run;
  }
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  // The argument array must end in a null pointer; the others point into the by-value arguments,
  // which live until the return.
  argv.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int const spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's copy of the write end has to go as well, or read would never report end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }
  run.started = true;
  // Its output until it closes it, the deadline passes or it writes too much.
  char buffer[65536];
  for (;;) {
    auto const left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{out[0], POLLIN, 0};
    int const polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      killAndReap(pid);
      break;
    }
    ssize_t const got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Zero is end of file: the program closed its output but may still be running, so reapBy waits
    // below.
    if (got <= 0) {
      break;
    }
    // The chunk that would pass the limit is dropped, not cut to fit.
    if (run.output.size() + static_cast<std::size_t>(got) > kMaxProgramOutput) {
      killAndReap(pid);
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // After a kill above pid is -1, so this gives nullopt at once.
  run.exitStatus = reapBy(pid, deadline);
  return run;
}

}  // namespace orv::test
