// Test support: a small file system of a given kind, made in an image file and mounted on a loop
// device for the object's lifetime (root only): unmounted, and its loop device detached, when the
// object goes, also when the test fails.
//
// Not thread-safe. ok() says whether it is mounted; why() says why not (not root, no mkfs for the
// kind, no loop device). The image and the mount point live in a temporary directory of their own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace orv::test {

class LoopMount {
 public:
  // `mkfsArguments`: what follows mkfs.<kind> before the image's path, e.g. {"-q", "-I", "128"}.
  LoopMount(std::string const& kind, std::vector<std::string> const& mkfsArguments);
  ~LoopMount();
  LoopMount(LoopMount const&) = delete;
  LoopMount& operator=(LoopMount const&) = delete;

  bool ok() const { return mounted; }
  std::string const& why() const { return reason; }
  // The mounted file system's root.
  std::filesystem::path const& path() const { return mountPoint; }

 private:
  TempDir scratch{"orv-loop"};
  std::filesystem::path mountPoint;
  bool mounted = false;
  std::string reason;
};

}  // namespace orv::test
