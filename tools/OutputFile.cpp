/*
 * Writes content to a temporary file beside the target and gives it the target's name only once
 * everything is written, flushed and closed. A failure before that step leaves an existing target
 * as it was. The result is empty on success and otherwise a complete message for the user; the
 * failure paths after the temporary file is created also unlink it.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <system_error>

#include "SaveFile.h"

namespace orv::tool {
namespace {

std::string systemText(int error) {
  return std::generic_category().message(error);
}

}  // namespace

std::optional<std::string> writeOutputFile(std::filesystem::path const& target,
                                           std::string_view content, bool replace) {
  std::string const shown = "cannot write " + target.string() + ": ";
  struct stat status {};
  // lstat does not follow a symbolic link, so a link is refused as such, even with replace. ENOENT
  // is the one error that lets the write go on.
  if (::lstat(target.c_str(), &status) == 0) {
    if (!replace) {
      return shown + "it exists (give --replace to replace it)";
    }
    if (!S_ISREG(status.st_mode)) {
      return shown + "it exists and is not a regular file (a link, a directory or a device)";
    }
  } else if (errno != ENOENT) {
    return shown + systemText(errno);
  }

  // Using the target's own directory keeps the final rename or link within one file system, which
  // both need. A bare file name has an empty parent, hence ".".
  auto const directory = target.parent_path();
  long const nameMax = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  std::random_device random;
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::uint64_t const draw = (std::uint64_t{random()} << 32) | random();
    std::string const name =
        type::saveTemporaryName(target.filename().native(), draw,
                                nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX);
    if (name.empty()) {
      return shown + systemText(ENAMETOOLONG);
    }
    temporary = directory / name;
    // O_EXCL makes open fail with EEXIST on a taken name, and only that error leads to another
    // draw, up to 16 in all.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) {
      return shown + "cannot create a temporary file: " + systemText(errno);
    }
  }
  if (fd < 0) {
    return shown + "cannot create a temporary file: every name tried was taken";
  }
  auto abandon = [&](std::string const& step) {
    // Saved first, because close and unlink may overwrite errno.
    int const cause = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return shown + step + ": " + systemText(cause);
  };
  // write may take less than asked: if 4 of 10 bytes go, the next call starts at offset 4 with 6
  // left. Empty content skips the loop and gives an empty file.
  for (std::size_t written = 0; written < content.size();) {
    ssize_t const took = ::write(fd, content.data() + written, content.size() - written);
    if (took < 0 && errno == EINTR) {
      continue;
    }
    if (took <= 0) {
      if (took == 0) {
        // A write of 0 bytes sets no errno, so one is supplied for the message.
        errno = EIO;
      }
      return abandon("cannot write the temporary file");
    }
    written += static_cast<std::size_t>(took);
  }
  // Flushed before the rename, so that the target's name is not given to data still waiting to be
  // written.
  if (::fsync(fd) != 0) {
    return abandon("cannot flush the temporary file");
  }
  if (::close(fd) != 0) {
    fd = -1;
    int const cause = errno;
    ::unlink(temporary.c_str());
    return shown + "cannot close the temporary file: " + systemText(cause);
  }
  // Without replace, the name is taken only where there is none: RENAME_NOREPLACE, or a hard
  // link where the file system cannot do that; never a rename that could replace a file that
  // appeared meanwhile.
  int result = 0;
  if (replace) {
    result = ::rename(temporary.c_str(), target.c_str());
  } else {
    result = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // link fails with EEXIST when the target exists, so it keeps the no-replace rule; on success
      // the file has two names and the temporary one is dropped.
      result = ::link(temporary.c_str(), target.c_str());
      if (result == 0) {
        ::unlink(temporary.c_str());
      }
    }
  }
  if (result != 0) {
    int const cause = errno;
    ::unlink(temporary.c_str());
    if (cause == EEXIST) {
      return shown + "it exists (give --replace to replace it)";
    }
    return shown + systemText(cause);
  }
  return std::nullopt;
}

}  // namespace orv::tool
