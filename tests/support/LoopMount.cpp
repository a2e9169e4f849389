#include "support/LoopMount.h"

#include <unistd.h>

#include <fstream>
#include <utility>

#include "support/ChildProcess.h"

namespace orv::test {
namespace {

// Runs a program; whether it exited 0.
bool succeeds(std::vector<std::string> arguments) {
  return runProgram(std::move(arguments)).exitStatus == 0;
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
