// saveFile and refreshFile: a class file written to disk and read back into its entry without
// losing what is there, when several instances of the application change one type-object
// directory at once. saveFile never writes over a file that its entry did not read, never over
// another program's change made since (it merges that change in, or refuses), and never half a
// file; refreshFile takes what others saved into the entry by the same merge. Client side, POSIX
// (Linux).
//
// Thread-safe for different entries. One entry is saved or refreshed by one thread at a time, and
// nothing else may change its file meanwhile: hold the entry's write access's lock for the call.
// Queries of the same class may run beside either call without a lock: a merge changes the
// entry's file only through the operations that are safe beside them (ClassFileMerge::applyTo).
// Saves into one directory take turns on its save lock (kSaveLockFileName), across threads and
// processes.
//
// When saved, the target holds exactly the file's bytes, and the entry (or the result) knows their
// identity. On any failure the target is byte for byte as it was, the save's temporary file is
// removed, the result says why (status) and what and where (message), and the entry is unchanged
// but for one case: a save that merged another version in and then failed to write keeps the
// merge in the entry, as a refresh would have (the result says `merged`). Unflushed says that the
// new file is in place. A save killed part way leaves the target as it was or as saved, and may
// leave its temporary file (isSaveTemporary). Lack of memory, and what the test hooks of
// SaveOptions throw, pass to the caller with the same guarantees. docs/saving.md says what a save
// checks, how it merges, and what holds across processes, machines, forked children, symbolic
// links and shared directories.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileIdentity.h"
#include "MergeBase.h"
#include "MergeConflict.h"
#include "TypeObjectAdmin.h"
#include "TypeObjectClientExport.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::type {

enum class SaveStatus {
  Saved,
  // Refusals that SaveOptions::replace overrides:
  RefusedNotLoaded,      // a file is on disk where the entry could not open what its load found
                         // (or, without an entry, none was expected)
  RefusedLoadFailed,     // the entry opened the file on disk, but read rejected it
  RefusedChangedOnDisk,  // the file on disk is not the version expected (or appeared where the
                         // load found none), and cannot be merged (merging is off, no base, or it
                         // cannot be read whole)
  RefusedConflict,       // it changed on disk, and the merge with it has conflicts (listed)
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
  // After a merged save that failed to write, the identity and time of the version merged,
  // which is on disk.
  FileIdentity identity{};
  // Whether another version on disk was merged in: the file saved (or, on a failure after the
  // merge, the entry's file) holds the merge.
  bool merged = false;
  // RefusedConflict: what the merge could not decide, in the merge's order; nothing was changed.
  std::vector<MergeConflict> conflicts;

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
  // When the file on disk changed since the entry loaded or last saved it, merge that version
  // with the entry's (ClassFileMerge, against the entry's base) and save the merge; false refuses
  // with RefusedChangedOnDisk instead.
  bool merge = true;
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
// version the entry loaded, last saved or last refreshed (its identity), or, with options.merge,
// when it is another version that merges with the entry's file against the entry's base: the file
// is then read under the save lock, the merge taken into the entry's file (through
// ClassFileMerge::applyTo) and saved. Where the load found no file (FileEntry::missing), the base
// is the empty class file, and a file that appeared since is such another version. Where the load
// found something it could not open, or a file it could not read whole, there is no base, and a
// file there is refused (RefusedNotLoaded, RefusedLoadFailed) unless options.replace says
// otherwise; a missing file is created. After a save the entry's identity and lastWriteTime are
// the new file's, `opened` and `loaded` are true, `missing` false, and its base is what it saved.
ORV_TYPE_CLIENT_EXPORT SaveResult saveFile(FileEntry& entry, SaveOptions const& options = {});

// Saves `file` at `path`, for a file that no entry holds. `expected` is the identity of the file
// the caller means to replace (a previous save's SaveResult::identity, or an entry's); without it,
// a file already at `path` is refused unless options.replace says otherwise. Without a base, a
// file that is not `expected` is refused (RefusedChangedOnDisk).
ORV_TYPE_CLIENT_EXPORT SaveResult saveFile(FileWithReferenceCounter const& file,
                                           std::filesystem::path const& path,
                                           std::optional<FileIdentity> expected = std::nullopt,
                                           SaveOptions const& options = {});

// The same with `base`, what `file` held as the version `expected` (MergeBase::of at its read, or
// a previous save's base): a file on disk that is another version is merged as saveFile(entry)
// merges, the merge taken into `file`. Afterwards `base` is the base of `file`'s next save: what
// was saved; after a merge whose write failed, the version merged (whose identity the result
// gives). Unchanged on a refusal.
ORV_TYPE_CLIENT_EXPORT SaveResult saveFile(FileWithReferenceCounter& file,
                                           std::filesystem::path const& path,
                                           FileIdentity const& expected, MergeBase& base,
                                           SaveOptions const& options = {});

enum class RefreshStatus {
  Unchanged,         // the file on disk is the version the entry holds (or, as at the load, none)
  Refreshed,         // another version (or a file where the load found none) was merged into
                     // the entry's file
  RefusedConflict,   // the merge has conflicts (listed); the entry is unchanged
  RefusedNotLoaded,  // a file is there, but the entry has no base to merge it with: its load
                     // could not open what it found or read it whole, or its file was changed
                     // other than through its operations before the base was taken
  Gone,              // the entry loaded a file, and none is there now; the entry is unchanged
  Unreadable,        // the file cannot be opened, is no regular file, is damaged, or changed
                     // while it was read; the entry is unchanged
};

struct [[nodiscard]] RefreshResult {
  RefreshStatus status = RefreshStatus::Unreadable;
  // Empty when Unchanged or Refreshed; otherwise one line naming the file and the problem.
  std::string message;
  // RefusedConflict: what the merge could not decide, in the merge's order.
  std::vector<MergeConflict> conflicts;

  bool ok() const {
    return status == RefreshStatus::Unchanged || status == RefreshStatus::Refreshed;
  }
  explicit operator bool() const { return ok(); }
};

// Takes what changed on disk into `entry`: when the file at its path is another version than the
// entry's (or a file where the load found none), merges it into the entry's file
// (ClassFileMerge::applyTo) against the entry's base, and the entry knows that version as after a
// save (identity, lastWriteTime, opened, loaded, missing). Writes nothing, takes no lock on the
// directory. The entry's own changes since it last loaded or saved stay, to be saved on top of
// what it took in. A type object whose record is unchanged keeps its identity (the same shared
// object); one that the other version changed comes in as a new object, and the old one stays
// alive for whoever holds it. Lack of memory throws std::bad_alloc: before the merge is taken in,
// with the entry unchanged; during it, with the file part way and the entry left without a base,
// so that it is never saved over another version (a new Admin loads the file anew).
ORV_TYPE_CLIENT_EXPORT RefreshResult refreshFile(FileEntry& entry);

}  // namespace orv::type
