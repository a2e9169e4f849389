/*
 * Makes streams that can be read only once openable by path, as often as a command needs.
 * openableClassFile sorts the name: "-" goes to spoolStandardInput, a pipe or character device to
 * openHandedOver, and either descriptor ends in spool, which copies it to a temporary file;
 * another name passes through untouched. System errors on that path are returned as text, while
 * standardInputBuffer throws.
 */
#include "StandardInput.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "InputFile.h"

namespace orv::tool {

std::unique_ptr<std::streambuf> standardInputBuffer() {
  int const fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    std::error_code const error(errno, std::generic_category());
    throw std::ios_base::failure("cannot read standard input: " + error.message(), error);
  }
  return std::make_unique<type::detail::DescriptorBuffer>(fd, 64 * 1024);
}

namespace {

Spooled spool(int from) {
  // Reads errno, so call it straight after the failed call, before anything else can change it.
  auto system = [](std::string_view step) {
    return Spooled{std::nullopt, std::string(step) + ": " + std::generic_category().message(errno)};
  };
  char const* directory = ::getenv("TMPDIR");
  if (!directory || !*directory) {
    directory = "/tmp";
  }
  // Never closed: the path names it until the process ends, and the file goes with it.
  int const fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    return system("cannot make a temporary file for standard input");
  }
  auto in = std::make_unique<type::detail::DescriptorBuffer>(from, 64 * 1024);
  std::string chunk(64 * 1024, '\0');
  std::uint64_t copied = 0;
  for (;;) {
    std::streamsize got = 0;
    try {
      got = in->sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    } catch (std::ios_base::failure const& failure) {
      return Spooled{std::nullopt, "cannot read: " + failure.code().message()};
    }
    if (got <= 0) {
      break;
    }
    copied += static_cast<std::uint64_t>(got);
    // Tested before the chunk is written, so the file never grows past the limit: exactly 1 GiB
    // passes, one byte more is refused.
    if (copied > kMaxSpooledBytes) {
      return Spooled{std::nullopt, "cannot read: more than " +
                                       std::to_string(kMaxSpooledBytes >> 20) +
                                       " MiB on a stream (the most the tool copies of one)"};
    }
    for (std::streamsize written = 0; written < got;) {
      ssize_t const took =
          ::write(fd, chunk.data() + written, static_cast<std::size_t>(got - written));
      if (took < 0 && errno == EINTR) {
        continue;
      }
      if (took <= 0) {
        return system("cannot copy standard input to a temporary file");
      }
      written += took;
    }
  }
  // Opening this path gives a new file offset at 0, so each reader starts at the beginning
  // although fd itself stands at the end.
  return Spooled{"/proc/self/fd/" + std::to_string(fd), {}};
}

}  // namespace

Spooled spoolStandardInput() {
  static bool taken = false;
  // Set before the copy starts, so a first call that fails also uses up standard input.
  if (std::exchange(taken, true)) {
    return Spooled{std::nullopt, std::string(kStandardInputTwice)};
  }
  int const fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    return Spooled{std::nullopt, "cannot read: " + std::generic_category().message(errno)};
  }
  return spool(fd);
}

std::optional<HandedOver> openHandedOver(std::string const& named) {
  struct stat status {};
  if (!isHandedOver(named) || ::stat(named.c_str(), &status) != 0 ||
      !(S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) {
    return std::nullopt;
  }
  // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
  int const fd = ::open(named.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return HandedOver{-1, "cannot read: " + std::generic_category().message(errno)};
  }
  return HandedOver{fd, {}};
}

Spooled openableClassFile(std::string const& named) {
  if (named == kStandardStream) {
    return spoolStandardInput();
  }
  auto const handed = openHandedOver(named);
  if (!handed) {
    return Spooled{named, {}};
  }
  if (handed->descriptor < 0) {
    return Spooled{std::nullopt, handed->problem};
  }
  return spool(handed->descriptor);
}

}  // namespace orv::tool
