// saveFile: writes a class file to disk without losing what is there: never over a file that its
// entry did not read, never over another program's change made since, never half a file. Client
// side, POSIX (Linux).
//
// Thread-safe for different entries. One entry is saved by one thread at a time, and its file must
// not change during the save: hold the entry's write access's lock for the call. Saves into one
// directory take turns on its save lock (kSaveLockFileName), across threads and processes.
//
// When saved, the target holds exactly the file's bytes, and the entry (or the result) knows their
// identity. On any failure the target is byte for byte as it was, the save's temporary file is
// removed, the entry is unchanged, and the result says why (status) and what and where (message);
// the one exception is Unflushed, which says that the new file is in place. A save killed part way
// leaves the target as it was or as saved, and may leave its temporary file (isSaveTemporary).
// Lack of memory, and what the test hooks of SaveOptions throw, pass to the caller with the same
// guarantees. docs/saving.md says what a save checks, and what holds across processes, machines,
// forked children, symbolic links and shared directories.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "FileIdentity.h"
#include "TypeObjectAdmin.h"
#include "TypeObjectClientExport.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::type {

enum class SaveStatus {
  Saved,
  // Refusals that SaveOptions::replace overrides:
  RefusedNotLoaded,      // a file is on disk that the entry did not open (or none was expected)
  RefusedLoadFailed,     // the entry opened the file on disk, but read rejected it
  RefusedChangedOnDisk,  // the file on disk is not the version expected, or cannot be read
  // Refusals that nothing overrides:
  RefusedNotRegular,  // the target is a directory, FIFO, socket or device
  RefusedReadOnly,    // the target has no write permission bit
  RefusedUnstorable,  // no file in the entry, or entities without a project library
  LinkLoop,           // the path is a loop of symbolic links, or a longer chain than allowed
  Busy,               // another save held the directory's lock for all of lockTimeout
  Serialize,          // write failed; the message carries its reason
  Io,                 // the system refused a step (the message names it, with the system's text)
  RefusedLink,        // a link the save does not follow: it leads nowhere, or cannot be trusted
  Unflushed,          // the new file replaced the old, but the directory could not be flushed
};

struct [[nodiscard]] SaveResult {
  SaveStatus status = SaveStatus::Io;
  // Empty when saved; otherwise one line naming the file and the problem.
  std::string message;
  // When the new file is in place (Saved, Unflushed): its last-write time, as a later load reads
  // it, and its identity, which a later save of the same path expects.
  std::filesystem::file_time_type lastWriteTime{};
  FileIdentity identity{};

  bool ok() const { return status == SaveStatus::Saved; }
  explicit operator bool() const { return ok(); }
};

// Where saveFile's bytes go: like ::write, it returns how many bytes of `data` it took, or -1 with
// errno set. Replaceable so that tests can make the disk fail at any byte.
using SaveSink = std::function<long(int fd, char const* data, std::size_t size)>;
// How saveFile flushes the new file and then its directory: like ::fsync, 0 or -1 with errno set.
using SaveFlush = std::function<int(int fd)>;

struct SaveOptions {
  // Replace the target even when the entry did not load it, its load failed or it changed on
  // disk since: the caller means to overwrite whatever is there.
  bool replace = false;
  // How long to wait for another save's lock on the directory before giving Busy; 0 (or less)
  // tries once, and a wait too long for the clock waits as long as it takes.
  std::chrono::milliseconds lockTimeout{5000};
  // Test hooks: where the bytes go (empty: ::write), the random part of the temporary file's name
  // (empty: the system's random source), and the flushes (empty: ::fsync).
  SaveSink sink;
  std::function<std::uint64_t()> temporaryNameSource;
  SaveFlush flush;
};

// The lock file of a directory's saves; it is never removed.
inline constexpr std::string_view kSaveLockFileName = ".orv-save.lock";
// Linux's own bound on the links of one path.
inline constexpr int kMaxSymbolicLinks = 40;

// A temporary file's name: the longest prefix of the target's name that leaves room (never cut
// inside a UTF-8 sequence), ".", 16 lower-case hex digits, ".orv-tmp". At most `nameMax` bytes,
// so that no target name is too long to save; empty when `nameMax` leaves no room for a prefix.
ORV_TYPE_CLIENT_EXPORT std::string saveTemporaryName(std::string_view targetName,
                                                     std::uint64_t random, std::size_t nameMax);

// Whether a file name has the pattern of saveTemporaryName: left by a save that was killed, or
// belonging to one that is running.
ORV_TYPE_CLIENT_EXPORT bool isSaveTemporary(std::string_view fileName);

// Saves an Admin's entry to its own path. A file on disk there is replaced only when it is the
// version the entry loaded or last saved (its identity); a missing one is created. After a save
// the entry's identity and lastWriteTime are the new file's, and `opened` and `loaded` are true.
ORV_TYPE_CLIENT_EXPORT SaveResult saveFile(FileEntry& entry, SaveOptions const& options = {});

// Saves `file` at `path`, for a file that no entry holds. `expected` is the identity of the file
// the caller means to replace (a previous save's SaveResult::identity, or an entry's); without it,
// a file already at `path` is refused unless options.replace says otherwise.
ORV_TYPE_CLIENT_EXPORT SaveResult saveFile(FileWithReferenceCounter const& file,
                                           std::filesystem::path const& path,
                                           std::optional<FileIdentity> expected = std::nullopt,
                                           SaveOptions const& options = {});

}  // namespace orv::type
