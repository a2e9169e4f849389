// orv::type::DiskVersion: the version of a class file that is on disk now, read whole through one
// descriptor: what a merged save or a refresh takes as theirs. Internal to the client library (not
// installed).
//
// Not thread-safe: one per call. Opening never blocks (InputFile: a FIFO, socket, device or
// directory is refused as it is opened); read's reports go to this thread's capture, and the first
// of them, read's own reason, into `why`.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FileIdentity.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::type {

struct DiskVersion {
  enum class Outcome {
    Read,        // `file`, `identity` and `lastWriteTime` are the version read
    Missing,     // no file there (or a link that leads nowhere)
    Unreadable,  // it cannot be opened, is no regular file, is damaged or changed while read
  };

  // The file `name` in the directory open as `directory` (AT_FDCWD: the working directory), with
  // further open flags (O_NOFOLLOW: a final link is Unreadable). With `parse` false only its
  // identity is taken, and `file` stays null.
  static DiskVersion read(int directory, std::filesystem::path const& name, int moreFlags,
                          bool parse);

  Outcome outcome = Outcome::Unreadable;
  std::string why;  // Unreadable: what went wrong, in words
  std::unique_ptr<FileWithReferenceCounter> file;
  FileIdentity identity{};
  std::filesystem::file_time_type lastWriteTime{};
};

}  // namespace orv::type
