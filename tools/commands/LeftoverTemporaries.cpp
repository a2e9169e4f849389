/*
 * Finds the entries of one directory, not of its subdirectories, whose names mark them as
 * temporaries of a save, and turns each into a finding sorted by path. File system errors are
 * taken as error codes and not thrown, so a listing that breaks off returns what it had found.
 */
#include "LeftoverTemporaries.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "SaveFile.h"

namespace orv::tool {

namespace fs = std::filesystem;

std::vector<LeftoverTemporary> leftoverTemporaries(fs::path const& directory) {
  std::vector<LeftoverTemporary> found;
  std::error_code error;
  if (!fs::is_directory(directory, error)) {
    return found;
  }
  // Names only, and the entry's own status (no link followed): a hostile entry cannot stop the
  // listing or make it wait.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (!type::isSaveTemporary(it->path().filename().native())) {
      continue;
    }
    std::string message = "leftover temporary file of an interrupted save";
    std::error_code sizeError;
    // A link or a pipe of such a name is listed without a size. `sizeError` is separate from
    // `error`, which would end the loop: an entry that vanishes meanwhile loses only its size.
    if (fs::is_regular_file(it->symlink_status(sizeError))) {
      auto const size = it->file_size(sizeError);
      if (!sizeError) {
        message += " (" + std::to_string(size) + " bytes)";
      }
    }
    message += "; remove it when no save is running";
    found.push_back({it->path(), {"leftover-temporary", std::move(message), std::nullopt}});
  }
  std::sort(found.begin(), found.end(),
            [](auto const& a, auto const& b) { return a.path < b.path; });
  return found;
}

}  // namespace orv::tool
