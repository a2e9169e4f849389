/*
 * Makes a uniquely named file beside a target and removes it again unless the caller commits. A
 * name is the target's name, cut to fit, then a dot, 16 hex digits and the marker; isSaveTemporary
 * recognises that shape. create() draws names until an exclusive open succeeds, and the caller
 * then writes through the descriptor, closes, renames and calls commit(). A non-empty
 * nameInDirectory is what tells the destructor to unlink.
 */
#include "TemporaryFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "SaveFile.h"

namespace orv::type {
namespace {

// The one pattern of a temporary file's name (saveTemporaryName, isSaveTemporary).
constexpr std::string_view kTemporaryMarker = ".orv-tmp";
constexpr std::size_t kTemporaryDigits = 16;

std::uint64_t randomNumber() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  // No entropy yet (early boot): unique enough with O_EXCL and a retry behind it.
  static std::atomic<std::uint64_t> counter{0};
  // The counter sits in the top 16 bits, so calls by one thread within one clock tick still
  // differ.
  value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<std::uint64_t>(::getpid()) << 32) ^
          std::hash<std::thread::id>{}(std::this_thread::get_id()) ^ (counter++ << 48);
  value ^= value >> 33;  // a splitmix-style finish spreads the bits over the digits
  value *= 0xFF51AFD7ED558CCDULL;
  value ^= value >> 33;
  return value;
}

}  // namespace

std::string saveTemporaryName(std::string_view targetName, std::uint64_t random,
                              std::size_t nameMax) {
  // 1 + 16 + 8 = 25 bytes; with a nameMax of 255, up to 230 bytes of the target's name remain.
  std::size_t const fixed = 1 + kTemporaryDigits + kTemporaryMarker.size();
  if (nameMax <= fixed || targetName.empty()) {
    return {};
  }
  std::size_t cut = std::min(targetName.size(), nameMax - fixed);
  // A cut before a UTF-8 continuation byte would split a character, so it moves back to that
  // character's first byte. A name that fits whole is left alone.
  while (cut > 0 && cut < targetName.size() &&
         (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  if (cut == 0) {
    return {};
  }
  std::string name(targetName.substr(0, cut));
  name += '.';
  // Highest four bits first, with leading zeros kept, so the length is constant.
  for (std::size_t digit = kTemporaryDigits; digit-- > 0;) {
    name += "0123456789abcdef"[(random >> (4 * digit)) & 0xF];
  }
  name += kTemporaryMarker;
  return name;
}

bool isSaveTemporary(std::string_view fileName) {
  // At least 26 bytes: one of the target's name besides the fixed 25. This also keeps the index of
  // the dot below in range.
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

TemporaryFile::~TemporaryFile() {
  if (fd >= 0) {
    ::close(fd);
  }
  // Must come before directoryFd is closed, since the name is relative to it.
  if (!nameInDirectory.empty()) {
    ::unlinkat(directoryFd, nameInDirectory.c_str(), 0);
  }
  if (directoryFd >= 0) {
    ::close(directoryFd);
  }
}

bool TemporaryFile::create(int directory, std::filesystem::path const& shownDirectory,
                           std::string_view targetName, mode_t mode,
                           std::function<std::uint64_t()> const& nameSource) {
  if (directoryFd < 0) {
    // A duplicate, so the caller keeps ownership of its own descriptor.
    directoryFd = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (directoryFd < 0) {
      return false;
    }
  }
  constexpr int kAttempts = 16;
  long const nameMax = ::fpathconf(directoryFd, _PC_NAME_MAX);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name =
        saveTemporaryName(targetName, nameSource ? nameSource() : randomNumber(),
                          nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX);
    if (name.empty()) {
      errno = ENAMETOOLONG;
      return false;
    }
    // O_EXCL makes a taken name fail with EEXIST, never opening an existing file; only that error
    // draws another name.
    fd = ::openat(directoryFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  mode);
    if (fd >= 0) {
      path = shownDirectory / name;
      nameInDirectory = std::move(name);
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;  // errno is EEXIST: every name tried was taken
}

bool TemporaryFile::create(std::filesystem::path const& target, mode_t mode,
                           std::function<std::uint64_t()> const& nameSource) {
  auto const parent = target.parent_path();
  int const directory =
      ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return false;
  }
  // Owned from here: the other create() then skips its duplicate, and the destructor closes it
  // even on failure.
  directoryFd = directory;
  return create(directory, parent, target.filename().native(), mode, nameSource);
}

bool TemporaryFile::close() {
  int const result = ::close(fd);
  // Cleared even on failure, because Linux frees the number anyway and a second close could hit
  // another file.
  fd = -1;
  return result == 0;
}

void TemporaryFile::commit() {
  nameInDirectory.clear();
  path.clear();
}

}  // namespace orv::type
