// saveFile: writes a type-object file so that a failed or interrupted save never costs the old
// file. Client side, header only, POSIX.
//
// Thread-safe for different paths; the file must not change while it is saved (hold its write
// access's lock). The new content goes to a temporary file beside the target, is flushed to disk,
// and then renamed over the target in one step. On any failure the target is left byte for byte as
// it was, the temporary file is removed, and the result says what failed and where. A target that
// is read-only (no write permission bit) is refused rather than replaced, and so is a file whose
// type objects write would drop (entities without a project library).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

#include "TypeObjectAdmin.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "assert/Assert.h"

namespace orv::type {

struct SaveResult {
  bool ok = false;
  // Empty when ok; otherwise one line naming the file and the problem.
  std::string error;

  explicit operator bool() const { return ok; }
};

// Where saveFile's bytes go: like ::write, it returns how many bytes of `data` it took, or -1 with
// errno set. Replaceable so that tests can make the disk fail at any byte.
using SaveSink = std::function<long(int fd, char const* data, std::size_t size)>;

namespace detail {

inline std::string systemError(int error) {
  return std::generic_category().message(error);
}

inline SaveResult saveFailed(std::filesystem::path const& path, std::string const& problem) {
  return {false, "cannot save " + path.string() + ": " + problem};
}

// The text of the report that a failed write just made, to say why it failed. With reporting off
// write made none, and an older report must not pass for this failure's reason.
inline std::string latestWriteReport() {
  if (!assert::Assert::isEnabled()) {
    return "the file could not be serialized (reporting is off, so write gave no reason)";
  }
  auto kept = assert::Assert::reports();
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (it->function == "orv::type::FileWithReferenceCounter::write") {
      return it->message;
    }
  }
  return "the file could not be serialized";
}

}  // namespace detail

inline SaveResult saveFile(FileWithReferenceCounter const& file, std::filesystem::path const& path,
                           SaveSink const& sink = {}) {
  namespace fs = std::filesystem;
  std::error_code error;
  auto targetStatus = fs::status(path, error);
  mode_t mode = 0666;
  if (fs::exists(targetStatus)) {
    if (!fs::is_regular_file(targetStatus)) {
      return detail::saveFailed(path, "it exists and is not a regular file");
    }
    auto permissions = targetStatus.permissions();
    if ((permissions & (fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write)) == fs::perms::none) {
      return detail::saveFailed(path, "the file is read-only");
    }
    mode = static_cast<mode_t>(permissions & fs::perms::mask);
  }

  // write stores such a file as header and counts only, a file that reads back empty: saving it
  // over a good file would lose every type object it held.
  if (!file.library && file.data && file.data->size() != 0) {
    return detail::saveFailed(path,
                              "the file holds entities but no project library, so write would not "
                              "store its type objects");
  }

  std::ostringstream bytes(std::ios::binary);
  if (!file.write(bytes)) {
    return detail::saveFailed(path, detail::latestWriteReport());
  }
  std::string const content = std::move(bytes).str();

  static std::atomic<unsigned> counter{0};
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    return detail::saveFailed(path, "cannot create temporary file " + temporary.string() + ": " +
                                        detail::systemError(errno));
  }
  auto abandon = [&](std::string const& problem) {
    int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return detail::saveFailed(path, problem + ": " + detail::systemError(saved));
  };
  if (fs::exists(targetStatus) && ::fchmod(fd, mode) != 0) {
    return abandon("cannot set the permissions of " + temporary.string());
  }
  std::size_t written = 0;
  while (written < content.size()) {
    long took =
        sink ? sink(fd, content.data() + written, content.size() - written)
             : static_cast<long>(::write(fd, content.data() + written, content.size() - written));
    if (took < 0 && errno == EINTR) {
      continue;
    }
    if (took <= 0) {
      if (took == 0) {
        errno = EIO;
      }
      return abandon("cannot write " + temporary.string() + " at byte " + std::to_string(written));
    }
    written += static_cast<std::size_t>(took);
  }
  if (::fsync(fd) != 0) {
    return abandon("cannot flush " + temporary.string());
  }
  if (::close(fd) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return detail::saveFailed(
        path, "cannot close " + temporary.string() + ": " + detail::systemError(saved));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return detail::saveFailed(path, "cannot replace the file: " + detail::systemError(saved));
  }
  // Make the rename itself durable; a failure here no longer puts the old or new content at risk.
  fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd >= 0) {
    ::fsync(directoryFd);
    ::close(directoryFd);
  }
  return {true, {}};
}

// Saves an Admin's entry to its own path.
inline SaveResult saveFile(FileEntry const& entry, SaveSink const& sink = {}) {
  if (!entry.file) {
    return detail::saveFailed(entry.path, "the entry holds no file");
  }
  return saveFile(*entry.file, entry.path, sink);
}

}  // namespace orv::type
