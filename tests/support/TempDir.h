// Test support: a fresh directory under the system's temporary directory, removed with everything
// in it when the object goes.
//
// One object per test; not for sharing between threads while it is being destroyed. Creation
// throws std::filesystem::filesystem_error when no directory can be made; removal never throws.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "orv-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp picks a name nobody else holds, so parallel test processes never share a directory.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("cannot create a temporary directory", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    root = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may have taken write permission away; give it back so that removal succeeds.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
  }
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;

  std::filesystem::path const& path() const { return root; }
  std::filesystem::path operator/(std::filesystem::path const& name) const { return root / name; }

  // Writes `bytes` to `name` inside the directory, replacing any file there; returns its path.
  std::filesystem::path writeFile(std::filesystem::path const& name, std::string_view bytes) const {
    auto target = root / name;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write test file " + target.string());
    }
    return target;
  }

  // The whole content of `name` inside the directory.
  std::string readFile(std::filesystem::path const& name) const {
    std::ifstream in(root / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path root;
};

}  // namespace orv::test
