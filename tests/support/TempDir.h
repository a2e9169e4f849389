// Test support: a fresh directory under the system's temporary directory, removed with everything
// in it when the object goes; and the names a directory holds.
//
// Not thread-safe while it is being destroyed; one object per test (or per process, as the
// benchmarks keep theirs). Creation throws std::filesystem::filesystem_error when no directory
// can be made; removal never throws. writeFile throws std::runtime_error when the file cannot be
// written; readFile gives an empty text for a file that cannot be read.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace orv::test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "orv-test");
  ~TempDir();
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;

  std::filesystem::path const& path() const { return root; }
  std::filesystem::path operator/(std::filesystem::path const& name) const { return root / name; }

  // Writes `bytes` to `name` inside the directory, replacing any file there; returns its path.
  std::filesystem::path writeFile(std::filesystem::path const& name, std::string_view bytes) const;
  // The whole content of `name` inside the directory.
  std::string readFile(std::filesystem::path const& name) const;

 private:
  std::filesystem::path root;
};

// The names of the entries of `directory`, without its path.
std::set<std::string> namesIn(std::filesystem::path const& directory);

}  // namespace orv::test
