// orv::type::InputFile: a class file opened for reading only if it is a regular file, without
// ever blocking on what the path turns out to be. Header only, POSIX; internal to the library and
// its tool (not installed).
//
// Not thread-safe: one InputFile per thread. The path is opened once, non-blocking, and the open
// descriptor is checked with fstat, so a FIFO, socket, device or directory behind the path (or
// behind a chain of symbolic links) is refused without a read that could wait or run forever, and
// a file swapped between a check and the open cannot slip through. Everything afterwards (the
// stream, the size, the last-write time, the identity) is of that one open file. A read error of
// the disk throws std::ios_base::failure from the stream buffer, so it is never taken for the
// file's end by a reader that reads; std::istream itself turns it into badbit (and peek into
// the end of the file), without the reason: readError() keeps what the system said.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ios>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <system_error>

#include "ContentDigest.h"
#include "FileIdentity.h"
#include "FileTime.h"

namespace orv::type {
namespace detail {

// A read-only stream buffer over a descriptor that it owns. Seeks are absolute or relative to the
// current position (what tellg and seekg need); the get area is refilled by ::read. Once digesting
// is on, every byte of the file from its start is given to the digest once, in order, as the reads
// pass it (a gap that a forward seek leaves is read for it), so that the digest costs no second
// pass over what a reader reads anyway.
class DescriptorBuffer : public std::streambuf {
 public:
  DescriptorBuffer(int descriptor, std::size_t bufferSize)
      : fd(descriptor), size(bufferSize), buffer(std::make_unique_for_overwrite<char[]>(size)) {
    setg(buffer.get(), buffer.get(), buffer.get());
  }
  ~DescriptorBuffer() override { ::close(fd); }
  DescriptorBuffer(DescriptorBuffer const&) = delete;
  DescriptorBuffer& operator=(DescriptorBuffer const&) = delete;

  // From the file's start, before the first read.
  void startDigest() { digest.emplace(); }

  // The first read that failed, or none.
  std::optional<std::error_code> const& readError() const { return failure; }

  // The identity of the file's first `length` bytes, reading what the reads have not covered;
  // nullopt when digesting is off, a read fails, or the file does not end after exactly `length`
  // bytes (it changed while it was read).
  std::optional<FileIdentity> identityOf(std::uint64_t length) {
    if (!digest || !digestUpTo(length) || digested != length) {
      return std::nullopt;
    }
    char probe = 0;
    ssize_t got = 0;
    do {
      got = ::pread(fd, &probe, 1, static_cast<off_t>(length));
    } while (got < 0 && errno == EINTR);
    return got == 0 ? std::optional<FileIdentity>(digest->identity()) : std::nullopt;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    std::size_t const got = readSome(buffer.get(), size);
    setg(buffer.get(), buffer.get(), buffer.get() + got);
    return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

  // Long reads go straight into the destination instead of through the buffer.
  std::streamsize xsgetn(char* destination, std::streamsize count) override {
    std::streamsize done = 0;
    while (done < count) {
      std::streamsize const buffered = egptr() - gptr();
      if (buffered > 0) {
        std::streamsize const take = std::min(buffered, count - done);
        std::memcpy(destination + done, gptr(), static_cast<std::size_t>(take));
        gbump(static_cast<int>(take));
        done += take;
        continue;
      }
      auto const wanted = static_cast<std::size_t>(count - done);
      if (wanted >= size) {
        std::size_t const got = readSome(destination + done, wanted);
        if (got == 0) {
          break;
        }
        done += static_cast<std::streamsize>(got);
      } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
        break;
      }
    }
    return done;
  }

  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode /*which*/) override {
    off_type const current = static_cast<off_type>(filePosition) - (egptr() - gptr());
    if (direction == std::ios_base::cur) {
      if (offset == 0) {
        return pos_type(current);  // tellg: no system call, the buffer stays
      }
      return seekTo(current + offset);
    }
    if (direction == std::ios_base::beg) {
      return seekTo(offset);
    }
    return pos_type(off_type(-1));
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode /*which*/) override {
    return seekTo(off_type(position));
  }

 private:
  pos_type seekTo(off_type target) {
    if (target < 0 || ::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
      return pos_type(off_type(-1));
    }
    filePosition = static_cast<std::uint64_t>(target);
    setg(buffer.get(), buffer.get(), buffer.get());
    return pos_type(target);
  }

  // 0 at the end of the file; throws on a read error, which must not pass for the end.
  std::size_t readSome(char* destination, std::size_t count) {
    if (digest && digested < filePosition && !digestUpTo(filePosition)) {
      fail();
    }
    for (;;) {
      ssize_t const got = ::read(fd, destination, count);
      if (got >= 0) {
        std::uint64_t const from = filePosition;
        filePosition += static_cast<std::uint64_t>(got);
        if (digest && digested >= from && digested < filePosition) {
          digest->update(destination + (digested - from), filePosition - digested);
          digested = filePosition;
        }
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) {
        fail();
      }
    }
  }

  // Keeps the first failure of a read (errno's), and throws it.
  [[noreturn]] void fail() {
    std::error_code const error(errno, std::generic_category());
    if (!failure) {
      failure = error;
    }
    throw std::ios_base::failure("cannot read the file: " + error.message(), error);
  }

  // Gives the digest the bytes from `digested` to `end` with pread, which leaves the stream's
  // position and buffer alone; false with errno set when a read fails, true (short of `end`) at
  // the file's end.
  bool digestUpTo(std::uint64_t end) {
    char scratch[16 * 1024];
    while (digested < end) {
      auto const want =
          static_cast<std::size_t>(std::min<std::uint64_t>(end - digested, sizeof scratch));
      ssize_t const got = ::pread(fd, scratch, want, static_cast<off_t>(digested));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        return false;
      }
      if (got == 0) {
        return true;
      }
      digest->update(scratch, static_cast<std::size_t>(got));
      digested += static_cast<std::uint64_t>(got);
    }
    return true;
  }

  int fd;
  std::size_t size;
  std::unique_ptr<char[]> buffer;
  std::uint64_t filePosition = 0;
  std::optional<ContentDigest> digest;
  std::uint64_t digested = 0;  // the digest holds the bytes before this position
  std::optional<std::error_code> failure;
};

}  // namespace detail

class InputFile {
 public:
  // Why open gave no file.
  enum class Problem {
    None,
    NotFound,    // no such file (or a dangling link)
    NotRegular,  // a directory, FIFO, socket or device
    Failed,      // any other failure to open or to stat: permissions, a link loop, EMFILE, ...
  };

  // Opens `path`, following symbolic links; a read buffer of `bufferSize` bytes. Never throws for
  // anything about the path; lack of memory passes to the caller.
  static InputFile open(std::filesystem::path const& path, std::size_t bufferSize = 64 * 1024) {
    return openAt(AT_FDCWD, path, 0, bufferSize);
  }

  // The same for `path` read from the directory open as `directory`, with further open flags
  // (O_NOFOLLOW: a final link is an error, ELOOP).
  static InputFile openAt(int directory, std::filesystem::path const& path, int moreFlags,
                          std::size_t bufferSize = 64 * 1024) {
    InputFile file;
    int const fd =
        ::openat(directory, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | moreFlags);
    if (fd < 0) {
      file.error = std::error_code(errno, std::generic_category());
      file.problem = errno == ENOENT ? Problem::NotFound : Problem::Failed;
      return file;
    }
    if (::fstat(fd, &file.status) != 0) {
      file.error = std::error_code(errno, std::generic_category());
      file.problem = Problem::Failed;
      ::close(fd);
      return file;
    }
    if (!S_ISREG(file.status.st_mode)) {
      file.error = std::make_error_code(S_ISDIR(file.status.st_mode) ? std::errc::is_a_directory
                                                                     : std::errc::invalid_argument);
      file.problem = Problem::NotRegular;
      ::close(fd);
      return file;
    }
    // A regular file never blocks; reads then behave as usual.
    int const flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    try {
      file.buffer = std::make_unique<detail::DescriptorBuffer>(fd, bufferSize);
    } catch (...) {
      ::close(fd);
      throw;
    }
    file.input = std::make_unique<std::istream>(file.buffer.get());
    return file;
  }

  bool isOpen() const { return input != nullptr; }
  Problem openProblem() const { return problem; }
  // What the system said when open failed; empty when it succeeded.
  std::error_code openError() const { return error; }

  // The file's binary stream, positioned at its start after open. Only for an open file.
  std::istream& stream() { return *input; }

  // Of the open file, as fstat saw it when it was opened.
  std::uintmax_t size() const { return static_cast<std::uintmax_t>(status.st_size); }
  // The clock's minimum when the file clock cannot hold the file's time.
  std::filesystem::file_time_type lastWriteTime() const { return lastWriteTimeOf(status); }

  // Digesting, for identity(): call before the first read.
  void startIdentity() { buffer->startDigest(); }
  // The identity of the file as it was opened (size() bytes), from what the stream read and, for
  // the rest, reads of its own that leave the stream alone; nullopt when a read failed or the file
  // no longer ends after size() bytes. Only after startIdentity().
  std::optional<FileIdentity> identity() { return buffer->identityOf(size()); }

  // The first read of the open file that failed (EIO of a failing disk, ...), with what the
  // system said; none while every read succeeded. A stream that went bad or a reader that
  // stopped at an "end" of the file may have met one: ask here before calling it damaged or
  // short. A rewind does not clear it.
  std::optional<std::error_code> readError() const { return buffer->readError(); }

  // Back to the first byte with a clear stream state, for a second pass over the same file; false
  // when the seek failed, and the stream is then not at the start.
  [[nodiscard]] bool rewind() {
    input->clear();
    return input->seekg(0).good();
  }

 private:
  InputFile() = default;

  Problem problem = Problem::None;
  std::error_code error;
  struct stat status {};
  std::unique_ptr<detail::DescriptorBuffer> buffer;
  std::unique_ptr<std::istream> input;
};

}  // namespace orv::type
