// orv::type::TemporaryFile: a new file beside a target, in the target's directory, under a fresh
// name of saveTemporaryName's pattern; removed when the object goes unless committed. Internal to
// the client library (not installed); exported for the tool's output files, which use it too.
//
// Not thread-safe: one per save. It keeps its own descriptor of the directory, so that its
// removal (and the caller's rename) lands in the directory it was made in, whatever happens to
// the path meanwhile.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "TypeObjectClientExport.h"

namespace orv::type {

class ORV_TYPE_CLIENT_EXPORT TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(TemporaryFile const&) = delete;
  TemporaryFile& operator=(TemporaryFile const&) = delete;

  // Creates the file in the directory open as `directory` (shown as `shownDirectory`), beside
  // `targetName`, with `mode` (less the umask); up to 16 names are drawn from `nameSource` (empty:
  // the system's random source) before giving up. False with errno set when it cannot: EEXIST
  // when every name was taken, ENAMETOOLONG when no name fits.
  [[nodiscard]] bool create(int directory, std::filesystem::path const& shownDirectory,
                            std::string_view targetName, mode_t mode,
                            std::function<std::uint64_t()> const& nameSource);
  // The same beside the file `target` names, in the directory its path names.
  [[nodiscard]] bool create(std::filesystem::path const& target, mode_t mode,
                            std::function<std::uint64_t()> const& nameSource);

  int descriptor() const { return fd; }
  // The directory's descriptor, the file's name in it, and its path as shown.
  int directory() const { return directoryFd; }
  std::string const& fileName() const { return nameInDirectory; }
  std::filesystem::path const& name() const { return path; }

  // Closes the file; false with errno set (a write that failed late, on NFS among others). The
  // file stays until commit or destruction.
  [[nodiscard]] bool close();
  // After a rename the name is no longer ours to remove.
  void commit();

 private:
  int fd = -1;
  int directoryFd = -1;
  std::string nameInDirectory;
  std::filesystem::path path;
};

}  // namespace orv::type
