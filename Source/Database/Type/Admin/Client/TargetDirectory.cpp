#include "TargetDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

namespace orv::type {
namespace {

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int value = -1) : fd(value) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor const&) = delete;
  Descriptor& operator=(Descriptor const&) = delete;

  int get() const { return fd; }
  int release() { return std::exchange(fd, -1); }
  void reset(int value = -1) {
    if (fd >= 0) {
      ::close(fd);
    }
    fd = value;
  }

 private:
  int fd;
};

// The kernel's rule for following a link (fs.protected_symlinks): in a directory that is sticky
// and world-writable, only a link of the caller's or of the directory's owner.
bool mayFollow(struct stat const& link, struct stat const& directory) {
  bool const shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

// What a link says, or nothing with errno set.
std::optional<std::string> linkText(int directory, std::string const& name, off_t size) {
  std::string text(static_cast<std::size_t>(size > 0 && size < PATH_MAX ? size : PATH_MAX), '\0');
  for (;;) {
    ssize_t const got = ::readlinkat(directory, name.c_str(), text.data(), text.size());
    if (got < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    if (text.size() >= 16 * PATH_MAX) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    text.resize(text.size() * 2);  // it grew since its lstat
  }
}

}  // namespace

TargetDirectory::~TargetDirectory() {
  if (directoryFd >= 0) {
    ::close(directoryFd);
  }
}

std::filesystem::path TargetDirectory::directory() const {
  auto parent = targetPath.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

StepResult TargetDirectory::resolve(std::filesystem::path const& path) {
  // `current` is read from `anchor` (none: the working directory, or an absolute path); `shown`
  // is the same path as the caller would spell it, for messages.
  std::filesystem::path current = path;
  Descriptor anchor;
  bool viaLink = false;
  for (int links = 0;; ++links) {
    targetPath = current.is_absolute() || !viaLink ? current : targetPath.parent_path() / current;
    fileName = current.filename().native();
    if (fileName.empty() || fileName == "." || fileName == "..") {
      return SaveProblem{SaveStatus::RefusedNotRegular, "the path names a directory, not a file"};
    }
    auto const parent =
        current.parent_path().empty() ? std::filesystem::path(".") : current.parent_path();
    int const from = anchor.get() >= 0 && !current.is_absolute() ? anchor.get() : AT_FDCWD;
    Descriptor opened(::openat(from, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) {
      return systemProblem("cannot open the directory " + directory().string(), errno);
    }
    anchor.reset(opened.release());
    struct stat entry {};
    if (::fstatat(anchor.get(), fileName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        return systemProblem("cannot look at " + targetPath.string(), errno);
      }
      if (viaLink) {
        return SaveProblem{SaveStatus::RefusedLink,
                           "the symbolic link leads to no file, and a save creates no file "
                           "through a link"};
      }
      break;  // a new file
    }
    if (!S_ISLNK(entry.st_mode)) {
      break;
    }
    if (links == kMaxSymbolicLinks) {
      return SaveProblem{SaveStatus::LinkLoop,
                         "the path is a loop of symbolic links, or a chain of more than " +
                             std::to_string(kMaxSymbolicLinks)};
    }
    struct stat directoryStatus {};
    if (::fstat(anchor.get(), &directoryStatus) != 0) {
      return systemProblem("cannot look at the directory " + directory().string(), errno);
    }
    if (!mayFollow(entry, directoryStatus)) {
      return SaveProblem{SaveStatus::RefusedLink,
                         targetPath.string() +
                             " is a symbolic link in a sticky world-writable directory that "
                             "belongs neither to this user nor to the directory's owner, so it "
                             "is not followed"};
    }
    auto const text = linkText(anchor.get(), fileName, entry.st_size);
    if (!text) {
      return systemProblem("cannot read the symbolic link " + targetPath.string(), errno);
    }
    current = *text;  // relative to the link's directory, which `anchor` holds
    viaLink = true;
  }
  // Reopened for reading: the flush of the rename needs a descriptor that fsync takes.
  directoryFd = ::openat(anchor.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) {
    return systemProblem("cannot open the directory " + directory().string() +
                             " to flush the save there (nothing was written)",
                         errno);
  }
  return std::nullopt;
}

StepResult TargetDirectory::stat(struct stat& status, bool& exists) const {
  exists = ::fstatat(directoryFd, fileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    return systemProblem("cannot look at the file", errno);
  }
  return std::nullopt;
}

}  // namespace orv::type
