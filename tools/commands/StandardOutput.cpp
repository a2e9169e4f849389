/*
 * Collects output in a 64 KiB buffer and hands it to write(2), keeping the first failure in error.
 * overflow, xsputn and sync all empty the buffer through drain, which relies on writeOut to finish
 * short writes and to do nothing once error is set. finish drains a last time, closes the
 * descriptor and reports that stored error.
 */
#include "StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::tool {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

StandardOutput::StandardOutput(int descriptor)
    : fd(descriptor),
      lineBuffered(::isatty(descriptor) == 1),
      buffer(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
  setp(buffer.get(), buffer.get() + kBufferSize);
}

StandardOutput::~StandardOutput() = default;

void StandardOutput::writeOut(char const* data, std::size_t size) {
  while (size > 0 && !error) {
    ssize_t const took = ::write(fd, data, size);
    if (took < 0 && errno == EINTR) {
      continue;
    }
    if (took <= 0) {
      // A write that takes 0 bytes sets no errno, so EIO stands for it.
      error = std::error_code(took == 0 ? EIO : errno, std::generic_category());
      return;
    }
    data += took;
    size -= static_cast<std::size_t>(took);
  }
}

bool StandardOutput::drain() {
  writeOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failure, so the unwritten bytes are dropped and not tried
  // again.
  setp(buffer.get(), buffer.get() + kBufferSize);
  return !error;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (lineBuffered && traits_type::to_char_type(c) == '\n' && !drain()) {
      return traits_type::eof();
    }
  }
  return traits_type::not_eof(c);
}

std::streamsize StandardOutput::xsputn(char const* data, std::streamsize count) {
  if (error) {
    return 0;
  }
  auto const size = static_cast<std::size_t>(count);
  if (size >= kBufferSize) {
    // Large pieces (an exported document) go out directly, after what is buffered.
    if (drain()) {
      writeOut(data, size);
    }
    return error ? 0 : count;
  }
  // The piece is shorter than the buffer here, so after a drain it fits whole.
  if (size > static_cast<std::size_t>(epptr() - pptr()) && !drain()) {
    return 0;
  }
  std::memcpy(pptr(), data, size);
  pbump(static_cast<int>(size));
  if (lineBuffered && std::memchr(data, '\n', size) != nullptr && !drain()) {
    return 0;
  }
  return count;
}

int StandardOutput::sync() {
  return drain() ? 0 : -1;
}

std::optional<std::error_code> StandardOutput::finish() {
  drain();
  // EBADF: standard output was closed before the run; a write to it has said so already.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR && errno != EBADF && !error) {
    error = std::error_code(errno, std::generic_category());
  }
  // A second finish() then closes nothing and gives the same error.
  fd = -1;
  return error;
}

}  // namespace orv::tool
