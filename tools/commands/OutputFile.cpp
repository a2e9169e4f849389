/*
 * Judges where a file is to go and puts text there in one step. writeOutputFile looks at the
 * target's name without following a link, asks outputDirectoryProblem when the name is free, then
 * fills and flushes a temporary file and renames or links it into place. saveTargetProblem writes
 * nothing and only gives a verdict ahead of a save. An empty result means no objection, otherwise
 * it holds the text to show. Causes come from errno, so it has to be read before another call
 * changes it.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "TemporaryFile.h"

namespace orv::tool {
namespace {

std::string systemText(int error) {
  return std::generic_category().message(error);
}

}  // namespace

std::optional<std::string> outputDirectoryProblem(std::filesystem::path const& target) {
  // Empty for a bare name: "out/a.txt" gives "out", "a.txt" gives "".
  auto const directory = target.parent_path();
  if (directory.empty()) {
    return std::nullopt;  // the working directory
  }
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      return "the directory " + directory.string() + " does not exist (make it first)";
    }
    // ENOTDIR means that an earlier part of the path is a file. Other errors, such as EACCES, say
    // nothing certain about the directory and count as no problem.
    return errno == ENOTDIR ? std::optional(directory.string() + " is not a directory")
                            : std::nullopt;
  }
  if (!S_ISDIR(status.st_mode)) {
    return directory.string() + " is not a directory";
  }
  return std::nullopt;
}

std::optional<std::string> saveTargetProblem(std::filesystem::path const& target, bool replace) {
  struct stat status {};
  // stat follows links, so a link is judged by the file it leads to.
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      return "is a directory, not a class file";
    }
    if (!S_ISREG(status.st_mode)) {
      return "is not a regular file (a FIFO, socket or device), so no class file can be saved "
             "there";
    }
    if (!replace) {
      return "exists (give --replace to replace it)";
    }
    // Refused only when nobody has a write bit: 0444 is, 0464 is not. The bits are tested because
    // a rename needs write permission on the directory alone and would replace a read-only file.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return "is read-only";
    }
  } else if (errno != ENOENT) {
    return "cannot be saved: " + std::generic_category().message(errno);
  } else {
    std::error_code error;
    // stat also reports ENOENT for a link whose destination is missing. symlink_status looks at
    // the link itself, so its name still counts as taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error)) && !replace) {
      return "exists (give --replace to replace it)";
    }
  }
  // access on an empty path fails with ENOENT, so a bare name is checked against ".".
  std::filesystem::path const directory =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return "cannot be saved in " + directory.string() + ": " +
           std::generic_category().message(errno);
  }
  return std::nullopt;
}

std::optional<std::string> writeOutputFile(std::filesystem::path const& target,
                                           std::string_view content, bool replace) {
  std::string const shown = "cannot write " + target.string() + ": ";
  struct stat status {};
  bool const exists = ::lstat(target.c_str(), &status) == 0;
  if (exists) {
    if (!replace) {
      return shown + "it exists (give --replace to replace it)";
    }
    if (!S_ISREG(status.st_mode)) {
      return shown + "it exists and is not a regular file (a link, a directory or a device)";
    }
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return shown + systemText(errno);
  } else if (auto problem = outputDirectoryProblem(target)) {
    return shown + *problem;
  }

  // The temporary file is saveFile's own: a fresh name of its pattern, removed on every failure.
  type::TemporaryFile temporary;
  if (!temporary.create(target, 0666, {})) {
    int const cause = errno;
    if (cause == ENAMETOOLONG) {
      return shown + systemText(cause);
    }
    if (cause == EEXIST) {
      return shown + "cannot create a temporary file: every name tried was taken";
    }
    return shown + "cannot create a temporary file: " + systemText(cause);
  }
  // The cause first: building the text may touch errno.
  auto fail = [&](std::string const& step) {
    int const cause = errno;
    return shown + step + ": " + systemText(cause);
  };
  int const fd = temporary.descriptor();
  // A file replaced keeps its permission bits exactly (a 0600 export stays private), whatever
  // the umask, as saveFile keeps a class file's.
  if (exists && ::fchmod(fd, status.st_mode & 07777) != 0) {
    return fail("cannot set the permissions of the temporary file");
  }
  // write may take less than it is offered: of 10000 bytes it may take 4096, and the next turn
  // offers the other 5904. Empty content skips the loop and gives an empty file.
  for (std::size_t written = 0; written < content.size();) {
    ssize_t const took = ::write(fd, content.data() + written, content.size() - written);
    if (took < 0 && errno == EINTR) {
      continue;
    }
    if (took <= 0) {
      // A write that returns 0 sets no errno, so one is supplied; otherwise the message would name
      // a stale cause.
      if (took == 0) {
        errno = EIO;
      }
      return fail("cannot write the temporary file");
    }
    written += static_cast<std::size_t>(took);
  }
  // The content must reach the disk before the name does, or a crash could leave the target's name
  // on a partial file.
  if (::fsync(fd) != 0) {
    return fail("cannot flush the temporary file");
  }
  if (!temporary.close()) {
    return fail("cannot close the temporary file");
  }
  // Without replace, the name is taken only where there is none: RENAME_NOREPLACE, or a hard
  // link where the file system cannot do that; never a rename that could replace a file that
  // appeared meanwhile.
  char const* const from = temporary.name().c_str();
  int result = 0;
  if (replace) {
    result = ::rename(from, target.c_str());
  } else {
    result = ::renameat2(AT_FDCWD, from, AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // EINVAL and ENOSYS mean that the flag is not supported here. link also fails with EEXIST on a
    // taken name, so the promise not to replace holds.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = ::link(from, target.c_str());  // the temporary name goes with `temporary`
      if (result == 0) {
        return std::nullopt;
      }
    }
  }
  if (result != 0) {
    int const cause = errno;
    // Reached when a file took the name after the lstat above.
    if (cause == EEXIST) {
      return shown + "it exists (give --replace to replace it)";
    }
    return shown + systemText(cause);
  }
  temporary.commit();
  return std::nullopt;
}

}  // namespace orv::tool
