// StandardOutput: the tool's standard output, with its write errors kept, so that a full disk,
// /dev/full or a file system that fails late is an error of the run and not a silent loss.
//
// Not thread-safe, like the whole tool: main makes one, puts it under std::cout for the run and
// calls finish() before it exits. Output is buffered (a line at a time on a terminal, so that it
// interleaves with standard error as it used to; std::cerr flushes std::cout before each of its
// writes). The first failed write is remembered and everything after it is dropped: once a byte
// is lost the output is not what the command meant, and the run ends with exit 2 and one line.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <system_error>

namespace orv::tool {

class StandardOutput : public std::streambuf {
 public:
  explicit StandardOutput(int descriptor = 1);
  ~StandardOutput() override;
  StandardOutput(StandardOutput const&) = delete;
  StandardOutput& operator=(StandardOutput const&) = delete;

  // Writes what is buffered and closes the descriptor, which is where a file system that writes
  // back late (NFS, among others) reports a lost write. The first error of the whole run, or
  // none. Nothing may be written afterwards.
  [[nodiscard]] std::optional<std::error_code> finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(char const* data, std::streamsize count) override;
  int sync() override;

 private:
  // Writes out [data, data + size) whole, or records why not.
  void writeOut(char const* data, std::size_t size);
  bool drain();

  int fd;
  bool lineBuffered;
  std::unique_ptr<char[]> buffer;
  std::optional<std::error_code> error;
};

}  // namespace orv::tool
