// orv::type::TargetDirectory: the file a save replaces, found once: the directory it lies in, held
// open, and its name there. Internal to the client library (not installed).
//
// Not thread-safe: one per save. resolve() follows the path's final symbolic links itself (the
// directories on the way are the kernel's to resolve), by the rules below, and every later step of
// the save (lock, check, temporary file, rename, flush) goes through descriptor(), so that a
// directory link re-pointed during the save cannot move any of them elsewhere. A link is
// followed only when the kernel's own rule for sticky directories would follow it: in a sticky
// world-writable directory, only a link that belongs to the caller or to the directory's owner. A
// link that leads to no file is never followed: a save creates no file through a link.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SaveProblem.h"

namespace orv::type {

class TargetDirectory {
 public:
  TargetDirectory() = default;
  ~TargetDirectory();
  TargetDirectory(TargetDirectory const&) = delete;
  TargetDirectory& operator=(TargetDirectory const&) = delete;

  // Finds the file that `path` ends at. Fails with LinkLoop, RefusedLink, RefusedNotRegular (the
  // path names a directory) or Io; the directory must open for reading, as its flush needs.
  [[nodiscard]] StepResult resolve(std::filesystem::path const& path);

  // The target's directory, open for reading, for *at() calls; valid while this object lives.
  int descriptor() const { return directoryFd; }
  // The target's name in that directory.
  std::string const& name() const { return fileName; }
  // The target's path as the resolution went (for messages), and whether a link led there.
  std::filesystem::path const& target() const { return targetPath; }
  std::filesystem::path directory() const;

  // The target's status, not following a link. Fails with Io; a missing target is `exists` false.
  [[nodiscard]] StepResult stat(struct stat& status, bool& exists) const;

 private:
  int directoryFd = -1;
  std::string fileName;
  std::filesystem::path targetPath;
};

}  // namespace orv::type
