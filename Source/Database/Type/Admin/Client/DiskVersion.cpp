/*
 * Reads one file through a single open descriptor and sorts the attempt into missing, unreadable
 * or read. The result starts as Unreadable, so an early return need only fill in `why`; Read is
 * set last, once parsing, when asked for, and the identity have both succeeded.
 */
#include "DiskVersion.h"

#include <ios>

#include "InputFile.h"
#include "assert/Assert.h"

namespace orv::type {

DiskVersion DiskVersion::read(int directory, std::filesystem::path const& name, int moreFlags,
                              bool parse) {
  DiskVersion version;
  InputFile input = InputFile::openAt(directory, name, moreFlags);
  if (!input.isOpen()) {
    // `why` stays empty for Missing; mergeWithDisk and refreshFile supply their own wording.
    if (input.openProblem() == InputFile::Problem::NotFound) {
      version.outcome = Outcome::Missing;
    } else if (input.openProblem() == InputFile::Problem::NotRegular) {
      version.why = "it is not a regular file";
    } else {
      version.why = "it cannot be opened (" + input.openError().message() + ")";
    }
    return version;
  }
  version.lastWriteTime = input.lastWriteTime();
  input.startIdentity();
  if (parse) {
    auto file = std::make_unique<FileWithReferenceCounter>();
    assert::ThreadCapture capture;
    bool read = false;
    // Only a stream failure is turned into a reason; another exception, such as std::bad_alloc,
    // passes to the caller.
    try {
      read = file->read(input.stream());
    } catch (std::ios_base::failure const& failure) {
      version.why = std::string("it cannot be read (") + failure.what() + ")";
      return version;
    }
    if (!read) {
      version.why = capture.reports().empty()
                        ? "it is damaged"
                        : "it is damaged (" + capture.reports().front().message + ")";
      return version;
    }
    version.file = std::move(file);
  }
  auto const identity = input.identity();
  if (!identity) {
    // A parse that succeeded is dropped here, so `file` is never set without the identity that
    // belongs to it.
    version.file.reset();
    version.why = "it could not be read whole, or it changed while it was read";
    return version;
  }
  version.identity = *identity;
  version.outcome = Outcome::Read;
  return version;
}

}  // namespace orv::type
