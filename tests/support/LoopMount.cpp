#include "support/LoopMount.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

namespace orv::test {
namespace {

// Runs a program with its output discarded; whether it exited 0.
bool succeeds(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int const spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return false;
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

LoopMount::LoopMount(std::string const& kind, std::vector<std::string> const& mkfsArguments)
    : mountPoint(scratch / "mounted") {
  if (::geteuid() != 0) {
    reason = "mounting a file system needs root";
    return;
  }
  auto const image = scratch / "image";
  { std::ofstream out(image, std::ios::binary); }
  std::filesystem::resize_file(image, 16 << 20);
  std::vector<std::string> mkfs{"mkfs." + kind};
  mkfs.insert(mkfs.end(), mkfsArguments.begin(), mkfsArguments.end());
  mkfs.push_back(image.string());
  if (!succeeds(mkfs)) {
    reason = "mkfs." + kind + " is missing or failed";
    return;
  }
  std::filesystem::create_directory(mountPoint);
  // -o loop attaches a loop device that the unmount detaches (autoclear).
  mounted = succeeds({"mount", "-o", "loop", image.string(), mountPoint.string()});
  if (!mounted) {
    reason = "cannot mount a loop device here";
  }
}

LoopMount::~LoopMount() {
  if (mounted && !succeeds({"umount", mountPoint.string()})) {
    succeeds({"umount", "-l", mountPoint.string()});  // busy: detached once the last user goes
  }
}

}  // namespace orv::test
