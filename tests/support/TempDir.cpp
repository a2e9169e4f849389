/*
 * Makes a uniquely named directory, reads and writes test files in it, and deletes the whole tree
 * at the end of the object's life. Files are handled in binary mode, so bytes come back exactly as
 * written.
 */
#include "support/TempDir.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace orv::test {

TempDir::TempDir(std::string_view prefix) {
  // mkdtemp needs the six X at the end and overwrites them in place, so the pattern must be a
  // writable string; afterwards it holds the real path.
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp picks a name nobody else holds, so parallel test processes never share a directory.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::filesystem::filesystem_error("cannot create a temporary directory", pattern,
                                            std::error_code(errno, std::generic_category()));
  }
  root = pattern;
}

TempDir::~TempDir() {
  // The overloads that take an error code report failure without throwing a filesystem_error out
  // of the destructor.
  std::error_code ignored;
  // A test may have taken write permission away; give it back so that removal succeeds.
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root, ignored);
}

std::filesystem::path TempDir::writeFile(std::filesystem::path const& name,
                                         std::string_view bytes) const {
  auto target = root / name;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check also catches errors that appear only when buffered bytes are flushed,
  // such as a full disk.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write test file " + target.string());
  }
  return target;
}

std::string TempDir::readFile(std::filesystem::path const& name) const {
  std::ifstream in(root / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> namesIn(std::filesystem::path const& directory) {
  // A set makes comparisons independent of the order in which the system lists entries.
  std::set<std::string> names;
  for (auto const& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace orv::test
