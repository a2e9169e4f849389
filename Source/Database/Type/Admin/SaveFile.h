// saveFile: replaces a class file with an entry's content without losing anything already on
// disk: never a file the entry did not read, never another program's change made since, and never
// half a file. Client side, header only, POSIX (Linux).
//
// Thread-safe for different entries; the entry's file must not change while it is saved, and one
// entry is saved by one thread at a time (hold its write access's lock for the call).
//
// A save, in order:
//  1. serializes the file in memory (a file that write rejects, or that holds entities without a
//     project library and so would read back empty, is refused);
//  2. follows the path through symbolic links to the file they end at (the target; at most
//     kMaxSymbolicLinks links, a loop is refused): the target is replaced, the links stay;
//  3. takes the save lock of the target's directory (below), waiting at most options.lockTimeout;
//  4. compares the target with what the entry knows and refuses, unless options.replace says to
//     replace it anyway, a target that the entry did not load (it could not be opened at the
//     load, or it appeared since), whose load failed (read rejected it: what it could not take in
//     would be lost), or whose last-write time is not the entry's (changed since the entry loaded
//     or last saved it; a time that cannot be read counts as changed). A missing target is
//     created. A target that is no regular file, or that is read-only (no write permission bit),
//     is always refused;
//  5. writes a temporary file in the target's directory (a name of the pattern that
//     isSaveTemporary recognises), flushes it, gives it a last-write time later than the old
//     file's, renames it over the target, flushes the directory, and releases the lock.
// After a save the entry's lastWriteTime is the new file's and `loaded` is true. On any failure
// the target is byte for byte as it was, the temporary file is removed, the entry is unchanged,
// and the result says why (status) and what and where (message). A save killed part way leaves
// the target as it was or as saved, and may leave its temporary file: `orv-typeobjects check`
// lists those; remove them when no save is running. Lack of memory, and what the test hooks of
// SaveOptions throw, pass to the caller, with the same guarantees. docs/saving.md says all of it
// at length.
//
// The save lock is flock(2) on the file kSaveLockFileName in the target's directory, held from
// the check of step 4 through the rename. It stays there by design (removing a lock file races
// with its next user). flock belongs to an open file description, and each save opens its own:
// threads of one process exclude each other as processes on one machine do. On Linux NFS, flock
// is carried out as a POSIX lock on the whole file through the server's lock manager, so it holds
// across clients when the server supports locking (an unreachable lock manager fails the save
// with Io rather than letting it go on unlocked), unless a mount option (nolock, local_lock=flock
// or =all) keeps locks local to the client. On other network file systems (SMB/CIFS among them)
// whether flock excludes other clients depends on the file system and its mount options: do not
// rely on it there. The lock only binds programs that take it: one that writes class files without
// it is seen by the last-write time alone, and a change that keeps the time (made within one tick
// of the file system's clock after the load, or that sets the time back) cannot be told apart.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "TypeObjectAdmin.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "assert/Assert.h"

namespace orv::type {

enum class SaveStatus {
  Saved,
  // Refusals that SaveOptions::replace overrides:
  RefusedNotLoaded,      // a file is on disk that was not loaded before (see step 4)
  RefusedLoadFailed,     // the file on disk was opened at the load but read rejected it
  RefusedChangedOnDisk,  // its last-write time is not the one expected, or cannot be read
  // Refusals that nothing overrides:
  RefusedNotRegular,  // the target is a directory, FIFO, socket or device
  RefusedReadOnly,    // the target has no write permission bit
  RefusedUnstorable,  // no file in the entry, or entities without a project library
  LinkLoop,           // the path is a loop of symbolic links, or a longer chain than allowed
  Busy,               // another save held the directory's lock for all of lockTimeout
  Serialize,          // write failed; the message carries its reason
  Io,                 // the system refused a step (the message names it, with the system's text)
};

struct [[nodiscard]] SaveResult {
  SaveStatus status = SaveStatus::Io;
  // Empty when saved; otherwise one line naming the file and the problem.
  std::string message;
  // When saved: the new file's last-write time, as a later load reads it.
  std::filesystem::file_time_type lastWriteTime{};

  bool ok() const { return status == SaveStatus::Saved; }
  explicit operator bool() const { return ok(); }
};

// Where saveFile's bytes go: like ::write, it returns how many bytes of `data` it took, or -1 with
// errno set. Replaceable so that tests can make the disk fail at any byte.
using SaveSink = std::function<long(int fd, char const* data, std::size_t size)>;

struct SaveOptions {
  // Replace the target even when the entry did not load it, its load failed or it changed on
  // disk since: the caller means to overwrite whatever is there.
  bool replace = false;
  // How long to wait for another save's lock on the directory before giving Busy; 0 tries once.
  std::chrono::milliseconds lockTimeout{5000};
  // Test hooks: where the bytes go (empty: ::write), and the random part of the temporary
  // file's name (empty: the system's random source).
  SaveSink sink;
  std::function<std::uint64_t()> temporaryNameSource;
};

// The lock file of a directory's saves; it is never removed.
inline constexpr std::string_view kSaveLockFileName = ".orv-save.lock";
// Linux's own bound on the links of one path.
inline constexpr int kMaxSymbolicLinks = 40;

namespace detail {
// The one pattern of a temporary file's name (saveTemporaryName, isSaveTemporary).
inline constexpr std::string_view kTemporaryMarker = ".orv-tmp";
inline constexpr std::size_t kTemporaryDigits = 16;
}  // namespace detail

// A temporary file's name: the longest prefix of the target's name that leaves room (never cut
// inside a UTF-8 sequence), ".", 16 lower-case hex digits, ".orv-tmp". At most `nameMax` bytes,
// so that no target name is too long to save; empty when `nameMax` leaves no room for a prefix.
inline std::string saveTemporaryName(std::string_view targetName, std::uint64_t random,
                                     std::size_t nameMax) {
  std::size_t const fixed = 1 + detail::kTemporaryDigits + detail::kTemporaryMarker.size();
  if (nameMax <= fixed || targetName.empty()) {
    return {};
  }
  std::size_t cut = std::min(targetName.size(), nameMax - fixed);
  while (cut > 0 && cut < targetName.size() &&
         (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  if (cut == 0) {
    return {};
  }
  std::string name(targetName.substr(0, cut));
  name += '.';
  for (std::size_t digit = detail::kTemporaryDigits; digit-- > 0;) {
    name += "0123456789abcdef"[(random >> (4 * digit)) & 0xF];
  }
  name += detail::kTemporaryMarker;
  return name;
}

// Whether a file name has the pattern of saveTemporaryName: left by a save that was killed, or
// belonging to one that is running.
inline bool isSaveTemporary(std::string_view fileName) {
  using detail::kTemporaryDigits;
  using detail::kTemporaryMarker;
  if (fileName.size() < 1 + 1 + kTemporaryDigits + kTemporaryMarker.size() ||
      !fileName.ends_with(kTemporaryMarker)) {
    return false;
  }
  std::string_view const rest = fileName.substr(0, fileName.size() - kTemporaryMarker.size());
  std::string_view const digits = rest.substr(rest.size() - kTemporaryDigits);
  return rest[rest.size() - kTemporaryDigits - 1] == '.' &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace detail {

// What a save expects to find at its target.
struct OnDisk {
  enum class Kind { Nothing, Unread, WrittenAt };
  Kind kind = Kind::Nothing;
  std::filesystem::file_time_type time{};
  // For Nothing: why a file that is there was not loaded.
  std::string_view whyNotLoaded;
};

inline std::string systemError(int error) {
  return std::generic_category().message(error);
}

// `shown`: the path as the caller gave it, with the link target when it differs.
inline SaveResult saveFailed(std::string const& shown, SaveStatus status,
                             std::string const& problem) {
  return {status, "cannot save " + shown + ": " + problem, {}};
}

// The reason a failed write gave on this thread. With reporting off write reports nothing, and
// the capture holds no older report that could pass for this failure's reason.
inline std::string writeFailureReason(assert::ThreadCapture const& capture) {
  if (!assert::Assert::isEnabled()) {
    return "the file could not be serialized (reporting is off, so write gave no reason)";
  }
  auto const& reports = capture.reports();
  for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
    if (it->function == "orv::type::FileWithReferenceCounter::write") {
      return it->message;
    }
  }
  return "the file could not be serialized";
}

// The file a path ends at after its symbolic links; a missing final file is fine (it is created).
struct ResolvedPath {
  std::filesystem::path target;
  std::error_code error;  // ELOOP for a loop or too long a chain
};

inline ResolvedPath resolveSymbolicLinks(std::filesystem::path const& path) {
  namespace fs = std::filesystem;
  fs::path current = path;
  for (int links = 0; links <= kMaxSymbolicLinks; ++links) {
    std::error_code error;
    auto const status = fs::symlink_status(current, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      return {current, error};
    }
    if (!fs::is_symlink(status)) {
      return {current, {}};
    }
    fs::path next = fs::read_symlink(current, error);
    if (error) {
      return {current, error};
    }
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return {current, std::make_error_code(std::errc::too_many_symbolic_link_levels)};
}

inline std::uint64_t randomNumber() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  // No entropy yet (early boot): unique enough with O_EXCL and a retry behind it.
  static std::atomic<std::uint64_t> counter{0};
  value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<std::uint64_t>(::getpid()) << 32) ^
          std::hash<std::thread::id>{}(std::this_thread::get_id()) ^ (counter++ << 48);
  value ^= value >> 33;  // a splitmix-style finish spreads the bits over the digits
  value *= 0xFF51AFD7ED558CCDULL;
  value ^= value >> 33;
  return value;
}

// The save lock of one directory: held while the object lives (closing releases it).
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  DirectoryLock(DirectoryLock const&) = delete;
  DirectoryLock& operator=(DirectoryLock const&) = delete;

  // Saved with an empty text when taken; otherwise Busy or Io, and why.
  [[nodiscard]] std::pair<SaveStatus, std::string> take(std::filesystem::path const& directory,
                                                        std::chrono::milliseconds timeout) {
    auto const lockPath = directory / kSaveLockFileName;
    // O_NOFOLLOW and the regular-file test: a link or FIFO put there must not redirect or block
    // the lock. Another user's lock file may be read-only to us; flock needs no write access
    // locally (NFS does, and then says so).
    int const flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd = ::open(lockPath.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) {
      fd = ::open(lockPath.c_str(), O_RDONLY | flags, 0666);
    }
    if (fd < 0) {
      return {SaveStatus::Io,
              "cannot open the lock file " + lockPath.string() + ": " + systemError(errno)};
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      return {SaveStatus::Io, "the lock file " + lockPath.string() + " is not a regular file"};
    }
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return {SaveStatus::Saved, {}};
      }
      if (errno == EINTR) {
        continue;
      }
      if (errno != EWOULDBLOCK) {
        return {SaveStatus::Io, "cannot lock " + lockPath.string() + ": " + systemError(errno)};
      }
      auto const now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        return {SaveStatus::Busy, "another save held the lock " + lockPath.string() + " for " +
                                      std::to_string(timeout.count()) + " ms"};
      }
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }

 private:
  int fd = -1;
};

// A temporary file being written; removed unless committed.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (fd >= 0) {
      ::close(fd);
    }
    if (!path.empty()) {
      ::unlink(path.c_str());
    }
  }
  TemporaryFile(TemporaryFile const&) = delete;
  TemporaryFile& operator=(TemporaryFile const&) = delete;

  // Creates a new file of a fresh name beside `target`; false with errno set when it cannot.
  [[nodiscard]] bool create(std::filesystem::path const& target, mode_t mode,
                            std::function<std::uint64_t()> const& nameSource) {
    constexpr int kAttempts = 16;
    auto const directory =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    long const nameMax = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::string const name =
          saveTemporaryName(target.filename().native(), nameSource ? nameSource() : randomNumber(),
                            nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX);
      if (name.empty()) {
        errno = ENAMETOOLONG;
        return false;
      }
      auto const candidate = target.parent_path() / name;
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
      if (fd >= 0) {
        path = candidate;
        return true;
      }
      if (errno != EEXIST) {
        return false;
      }
    }
    return false;  // errno is EEXIST: every name tried was taken
  }

  int descriptor() const { return fd; }
  std::filesystem::path const& name() const { return path; }

  // Closes the file; false with errno set (a write that failed late, on NFS among others). The
  // file stays until commit or destruction.
  [[nodiscard]] bool close() {
    int const result = ::close(fd);
    fd = -1;
    return result == 0;
  }
  // After a rename the name is no longer ours to remove.
  void commit() { path.clear(); }

 private:
  int fd = -1;
  std::filesystem::path path;
};

// The last-write time to give a new file that replaces one written at `previous` (absent: no
// file): now, but always later than `previous`, so that each save changes the time even when the
// clock has not moved on since, or stands behind the file server's.
inline std::filesystem::file_time_type newLastWriteTime(
    std::optional<std::filesystem::file_time_type> previous, std::chrono::nanoseconds step) {
  using namespace std::chrono;
  auto const now = file_clock::now();
  if (!previous || *previous == std::filesystem::file_time_type::min()) {
    return now;
  }
  return std::max(now, *previous + duration_cast<std::filesystem::file_time_type::duration>(step));
}

// 0, or -1 with errno set.
[[nodiscard]] inline int setLastWriteTime(int fd, std::filesystem::file_time_type time) {
  using namespace std::chrono;
  auto const since = duration_cast<nanoseconds>(file_clock::to_sys(time).time_since_epoch());
  auto const secs = floor<seconds>(since);
  struct timespec const times[2] = {
      {0, UTIME_NOW},
      {static_cast<time_t>(secs.count()), static_cast<long>((since - secs).count())}};
  return ::futimens(fd, times);
}

// The target as the check under the lock found it: its last-write time when it exists (the
// clock's minimum when that cannot be read), and the permission bits the new file takes.
struct TargetOnDisk {
  std::optional<std::filesystem::file_time_type> lastWriteTime;
  mode_t mode = 0666;
};

// Under the lock: the target against what the save expects. A refusal, or nothing and `found`.
[[nodiscard]] inline std::optional<SaveResult> checkTarget(std::filesystem::path const& target,
                                                           std::string const& shown,
                                                           OnDisk const& expected, bool replace,
                                                           TargetOnDisk& found) {
  namespace fs = std::filesystem;
  std::error_code error;
  auto const status = fs::symlink_status(target, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return saveFailed(shown, SaveStatus::Io, error.message());
  }
  if (!error && fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      return saveFailed(shown, SaveStatus::RefusedNotRegular,
                        "it exists and is not a regular file");
    }
    auto const time = fs::last_write_time(target, error);
    found.lastWriteTime = error ? fs::file_time_type::min() : time;
    if (!replace) {
      switch (expected.kind) {
        case OnDisk::Kind::Nothing:
          return saveFailed(shown, SaveStatus::RefusedNotLoaded,
                            std::string(expected.whyNotLoaded) + "; it was not replaced");
        case OnDisk::Kind::Unread:
          return saveFailed(shown, SaveStatus::RefusedLoadFailed,
                            "the load could not read the file on disk whole, so saving would lose "
                            "what it did not take in; it was not replaced");
        case OnDisk::Kind::WrittenAt:
          if (error) {
            return saveFailed(shown, SaveStatus::RefusedChangedOnDisk,
                              "its last-write time cannot be read (" + error.message() +
                                  "), so it counts as changed; it was not replaced");
          }
          if (expected.time == fs::file_time_type::min() || time != expected.time) {
            return saveFailed(shown, SaveStatus::RefusedChangedOnDisk,
                              "it changed on disk since it was loaded or last saved (its "
                              "last-write time differs); it was not replaced");
          }
          break;
      }
    }
    auto const permissions = status.permissions();
    if ((permissions & (fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write)) == fs::perms::none) {
      return saveFailed(shown, SaveStatus::RefusedReadOnly, "the file is read-only");
    }
    found.mode = static_cast<mode_t>(permissions & fs::perms::mask);
  }
  return std::nullopt;
}

inline SaveResult save(FileWithReferenceCounter const& file, std::filesystem::path const& path,
                       OnDisk const& expected, SaveOptions const& options) {
  namespace fs = std::filesystem;
  std::string shown = path.string();

  // write stores such a file as header and counts only, a file that reads back empty: saving it
  // over a good file would lose every type object it held.
  if (!file.library && file.data && file.data->size() != 0) {
    return saveFailed(shown, SaveStatus::RefusedUnstorable,
                      "the file holds entities but no project library, so write would not store "
                      "its type objects");
  }
  std::string content;
  {
    assert::ThreadCapture capture;
    std::ostringstream bytes(std::ios::binary);
    if (!file.write(bytes)) {
      return saveFailed(shown, SaveStatus::Serialize, writeFailureReason(capture));
    }
    content = std::move(bytes).str();
  }

  ResolvedPath const resolved = resolveSymbolicLinks(path);
  fs::path const& target = resolved.target;
  if (target != path) {
    shown += " (a link to " + target.string() + ")";
  }
  if (resolved.error) {
    bool const loop = resolved.error == std::errc::too_many_symbolic_link_levels;
    return saveFailed(shown, loop ? SaveStatus::LinkLoop : SaveStatus::Io,
                      loop ? "the path is a loop of symbolic links, or a chain of more than " +
                                 std::to_string(kMaxSymbolicLinks)
                           : resolved.error.message());
  }
  fs::path const directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();

  DirectoryLock lock;
  if (auto [status, problem] = lock.take(directory, options.lockTimeout);
      status != SaveStatus::Saved) {
    return saveFailed(shown, status, problem);
  }
  // A link changed between the resolution and the lock would have the wrong directory locked.
  if (resolveSymbolicLinks(path).target != target) {
    return saveFailed(shown, SaveStatus::RefusedChangedOnDisk,
                      "a symbolic link of the path changed during the save");
  }

  TargetOnDisk onDisk;
  if (auto refusal = checkTarget(target, shown, expected, options.replace, onDisk)) {
    return std::move(*refusal);
  }
  std::optional<fs::file_time_type> const& previous = onDisk.lastWriteTime;

  TemporaryFile temporary;
  if (!temporary.create(target, onDisk.mode, options.temporaryNameSource)) {
    return saveFailed(
        shown, SaveStatus::Io,
        "cannot create a temporary file in " + directory.string() + ": " + systemError(errno));
  }
  std::string const temporaryName = temporary.name().string();
  int const fd = temporary.descriptor();
  auto abandon = [&](std::string const& problem) {
    int const cause = errno;
    return saveFailed(shown, SaveStatus::Io, problem + ": " + systemError(cause));
  };
  // The old file's bits exactly, whatever the umask.
  if (previous && ::fchmod(fd, onDisk.mode) != 0) {
    return abandon("cannot set the permissions of " + temporaryName);
  }
  std::size_t written = 0;
  while (written < content.size()) {
    long took =
        options.sink
            ? options.sink(fd, content.data() + written, content.size() - written)
            : static_cast<long>(::write(fd, content.data() + written, content.size() - written));
    if (took < 0 && errno == EINTR) {
      continue;
    }
    if (took <= 0) {
      if (took == 0) {
        errno = EIO;
      }
      return abandon("cannot write " + temporaryName + " at byte " + std::to_string(written));
    }
    written += static_cast<std::size_t>(took);
  }
  // Each save must change the time that the next one compares, also on a file system whose
  // clock is coarse: the smallest step that the file system keeps.
  using namespace std::chrono_literals;
  fs::file_time_type newTime{};
  std::error_code error;
  for (std::chrono::nanoseconds step :
       {1ns, 1'000ns, 1'000'000ns, 1'000'000'000ns, 2'000'000'000ns}) {
    if (setLastWriteTime(fd, newLastWriteTime(previous, step)) != 0) {
      return abandon("cannot set the last-write time of " + temporaryName);
    }
    newTime = fs::last_write_time(temporary.name(), error);
    if (error) {
      errno = error.value();
      return abandon("cannot read the last-write time of " + temporaryName);
    }
    if (!previous || newTime > *previous) {
      break;
    }
  }
  if (::fsync(fd) != 0) {
    return abandon("cannot flush " + temporaryName);
  }
  if (!temporary.close()) {
    return abandon("cannot close " + temporaryName);
  }
  if (::rename(temporary.name().c_str(), target.c_str()) != 0) {
    return abandon("cannot replace the file");
  }
  temporary.commit();
  // Make the rename itself durable; a failure here no longer puts the old or new content at risk.
  int const directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd >= 0) {
    ::fsync(directoryFd);
    ::close(directoryFd);
  }
  return {SaveStatus::Saved, {}, newTime};
}

}  // namespace detail

// Saves `file` at `path`, for a file that no entry holds. `expected` is the last-write time of
// the file the caller means to replace (as a previous save's result or its own load gave it);
// without it, a file already at `path` is refused unless options.replace says otherwise.
inline SaveResult saveFile(FileWithReferenceCounter const& file, std::filesystem::path const& path,
                           std::optional<std::filesystem::file_time_type> expected = std::nullopt,
                           SaveOptions const& options = {}) {
  detail::OnDisk onDisk;
  if (expected) {
    onDisk = {detail::OnDisk::Kind::WrittenAt, *expected, {}};
  } else {
    onDisk.whyNotLoaded = "a file is there, and no last-write time of it was given to expect";
  }
  return detail::save(file, path, onDisk, options);
}

// Saves an Admin's entry to its own path, as the top of this header says. After a save the
// entry's lastWriteTime is the new file's and `loaded` is true; otherwise it is unchanged.
inline SaveResult saveFile(FileEntry& entry, SaveOptions const& options = {}) {
  if (!entry.file) {
    return detail::saveFailed(entry.path.string(), SaveStatus::RefusedUnstorable,
                              "the entry holds no file");
  }
  detail::OnDisk onDisk;
  if (entry.lastWriteTime == std::filesystem::file_time_type{}) {
    onDisk.whyNotLoaded =
        "a file is there that the entry did not load (it could not be opened when the entry was "
        "loaded, or it appeared since)";
  } else if (!entry.loaded) {
    onDisk.kind = detail::OnDisk::Kind::Unread;
  } else {
    onDisk = {detail::OnDisk::Kind::WrittenAt, entry.lastWriteTime, {}};
  }
  auto result = detail::save(*entry.file, entry.path, onDisk, options);
  if (result) {
    entry.lastWriteTime = result.lastWriteTime;
    entry.loaded = true;
  }
  return result;
}

}  // namespace orv::type
