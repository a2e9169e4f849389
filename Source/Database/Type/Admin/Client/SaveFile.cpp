#include "SaveFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <utility>

#include "ClassFileMerge.h"
#include "ContentDigest.h"
#include "DirectoryLock.h"
#include "DiskVersion.h"
#include "FileTime.h"
#include "InputFile.h"
#include "SaveProblem.h"
#include "TargetDirectory.h"
#include "TemporaryFile.h"
#include "assert/Assert.h"

namespace orv::type {
namespace {

namespace fs = std::filesystem;

// What a save expects to find at its target.
struct Expectation {
  enum class Kind {
    Unopened,  // no file: one that is there is one that was not opened (whyNotLoaded says why)
    Nothing,   // no file, as the load found: one that is there appeared since, another version
    Unread,    // a file that was opened, but that read rejected
    Version,   // the file of `identity`
  };
  Kind kind = Kind::Unopened;
  FileIdentity identity{};
  std::string_view whyNotLoaded;
};

// Whether a file at the target, of `size` bytes, is another version than the one expected, as far
// as that is known without reading it: then a merge, not the content made beforehand, is saved.
bool knownToBeAnotherVersion(Expectation const& expected, std::uint64_t size) {
  return expected.kind == Expectation::Kind::Nothing ||
         (expected.kind == Expectation::Kind::Version && size != expected.identity.size);
}

// The target as the check under the lock found it.
struct Found {
  bool exists = false;
  // Another version than the one expected, to be merged with (only where a merge may be tried).
  bool changed = false;
  mode_t mode = 0666;  // the permission bits the new file takes
  std::optional<fs::file_time_type> lastWriteTime;
};

// What a save may merge a changed file on disk with: ours, the file saved, and the merge of ours
// with theirs against ours' base (none: ours has no base).
struct Merging {
  FileWithReferenceCounter* ours = nullptr;  // null: the save does not merge
  std::function<std::optional<ClassFileMerge>(FileWithReferenceCounter const& theirs)> with;
};

// What a merge left for the caller: the bases for each outcome, and the version merged.
struct MergeOutcome {
  bool merged = false;   // the merge is in ours
  bool partWay = false;  // applyTo failed: ours is part way between its content and the merge
  // The merge, for its bases: result() once it is saved, theirsAsBase() if its write fails. They
  // are made only when asked for.
  std::optional<ClassFileMerge> merge;
  FileIdentity theirsIdentity{};
  fs::file_time_type theirsTime{};
};

// The new content, in memory.
struct Content {
  std::string bytes;
  FileIdentity identity;
};

SaveResult failed(std::string const& shown, SaveProblem problem) {
  SaveResult result;
  result.status = problem.status;
  result.message = "cannot save " + shown + ": " + problem.text;
  return result;
}

// The reason a failed write gave on this thread. With reporting off write reports nothing, and
// the capture holds no older report that could pass for this failure's reason.
std::string writeFailureReason(assert::ThreadCapture const& capture) {
  if (!assert::Assert::isEnabled()) {
    return "the file could not be serialized (reporting is off, so write gave no reason)";
  }
  auto const& reports = capture.reports();
  for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
    if (it->function == "orv::type::FileWithReferenceCounter::write") {
      return it->message;
    }
  }
  return "the file could not be serialized";
}

StepResult serialize(FileWithReferenceCounter const& file, Content& content) {
  // write stores such a file as header and counts only, a file that reads back empty: saving it
  // over a good file would lose every type object it held.
  if (!file.library && file.data && file.data->size() != 0) {
    return SaveProblem{SaveStatus::RefusedUnstorable,
                       "the file holds entities but no project library, so write would not store "
                       "its type objects"};
  }
  assert::ThreadCapture capture;
  std::ostringstream bytes(std::ios::binary);
  if (!file.write(bytes)) {
    return SaveProblem{SaveStatus::Serialize, writeFailureReason(capture)};
  }
  content.bytes = std::move(bytes).str();
  ContentDigest digest;
  digest.update(content.bytes.data(), content.bytes.size());
  content.identity = digest.identity();
  return std::nullopt;
}

// A write past the process's file-size limit would raise SIGXFSZ, which kills a process that
// does not ignore it: refuse such a file before writing a byte, as write would with EFBIG.
StepResult refuseAboveFileSizeLimit(std::size_t size) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return SaveProblem{SaveStatus::Io, "the file of " + std::to_string(size) +
                                           " bytes exceeds this process's file-size limit of " +
                                           std::to_string(limit.rlim_cur) +
                                           " bytes (ulimit -f): " + systemError(EFBIG)};
  }
  return std::nullopt;
}

// What is at the target must be a regular file (or nothing), before the lock and again under it.
StepResult refuseUnlessRegular(TargetDirectory const& target, struct stat& status, bool& exists) {
  if (auto problem = target.stat(status, exists)) {
    return problem;
  }
  if (exists && S_ISLNK(status.st_mode)) {
    return SaveProblem{SaveStatus::RefusedLink,
                       "the file became a symbolic link during the save; it was not replaced"};
  }
  if (exists && !S_ISREG(status.st_mode)) {
    return SaveProblem{SaveStatus::RefusedNotRegular, "it exists and is not a regular file"};
  }
  return std::nullopt;
}

// Whether the file on disk is the version expected, read through one descriptor of its own.
StepResult compareVersion(TargetDirectory const& target, struct stat const& status,
                          FileIdentity const& expected) {
  auto changed = [](std::string const& how) {
    return SaveProblem{
        SaveStatus::RefusedChangedOnDisk,
        "it changed on disk since it was loaded or last saved (" + how + "); it was not replaced"};
  };
  if (static_cast<std::uint64_t>(status.st_size) != expected.size) {
    return changed("its size differs");
  }
  InputFile onDisk = InputFile::openAt(target.descriptor(), target.name(), O_NOFOLLOW, 4096);
  if (!onDisk.isOpen()) {
    return SaveProblem{SaveStatus::RefusedChangedOnDisk,
                       "it cannot be read (" + onDisk.openError().message() +
                           "), so it counts as changed; it was not replaced"};
  }
  onDisk.startIdentity();
  auto const identity = onDisk.identity();
  if (!identity) {
    return SaveProblem{SaveStatus::RefusedChangedOnDisk,
                       "it could not be read whole, or it changed while it was read, so it counts "
                       "as changed; it was not replaced"};
  }
  if (*identity != expected) {
    return changed("its content differs");
  }
  return std::nullopt;
}

// Under the lock: the target against what the save expects. Another version than the one expected
// is `found.changed` when `mayMerge`, and refused otherwise.
StepResult check(TargetDirectory const& target, Expectation const& expected, bool replace,
                 bool mayMerge, Found& found) {
  struct stat status {};
  if (auto problem = refuseUnlessRegular(target, status, found.exists)) {
    return problem;
  }
  if (!found.exists) {
    return std::nullopt;
  }
  if (!replace) {
    switch (expected.kind) {
      case Expectation::Kind::Unopened:
        return SaveProblem{SaveStatus::RefusedNotLoaded,
                           std::string(expected.whyNotLoaded) + "; it was not replaced"};
      case Expectation::Kind::Nothing:
        if (!mayMerge) {
          return SaveProblem{SaveStatus::RefusedChangedOnDisk,
                             "it changed on disk since it was loaded (a file appeared where the "
                             "load found none); it was not replaced"};
        }
        found.changed = true;
        break;
      case Expectation::Kind::Unread:
        return SaveProblem{SaveStatus::RefusedLoadFailed,
                           "the load could not read the file on disk whole, so saving would "
                           "lose what it did not take in; it was not replaced"};
      case Expectation::Kind::Version:
        if (auto problem = compareVersion(target, status, expected.identity)) {
          if (!mayMerge) {
            return problem;
          }
          found.changed = true;
        }
        break;
    }
  }
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return SaveProblem{SaveStatus::RefusedReadOnly, "the file is read-only"};
  }
  found.mode = status.st_mode & 07777;
  found.lastWriteTime = fileTimeOf(status.st_mtim);
  return std::nullopt;
}

// Under the lock, for a target that is another version than the one expected: reads that version,
// merges it with ours against ours' base, takes the merge into ours and makes it the content.
StepResult mergeWithDisk(TargetDirectory const& target, Merging const& merging, Content& content,
                         MergeOutcome& outcome, std::vector<MergeConflict>& conflicts) {
  std::string const changed = "it changed on disk since it was loaded or last saved, and ";
  DiskVersion theirs = DiskVersion::read(target.descriptor(), target.name(), O_NOFOLLOW, true);
  if (theirs.outcome != DiskVersion::Outcome::Read) {
    std::string const why =
        theirs.outcome == DiskVersion::Outcome::Missing ? "it went while it was read" : theirs.why;
    return SaveProblem{SaveStatus::RefusedChangedOnDisk,
                       changed + why + ", so it cannot be merged; it was not replaced"};
  }
  std::optional<ClassFileMerge> made = merging.with(*theirs.file);
  if (!made) {
    return SaveProblem{SaveStatus::RefusedChangedOnDisk,
                       changed +
                           "the entry has no base to merge it with (its file was changed "
                           "other than through its operations before its base was "
                           "taken); it was not replaced"};
  }
  ClassFileMerge& merge = *made;
  if (!merge.merged()) {
    conflicts = merge.conflicts();
    return SaveProblem{SaveStatus::RefusedConflict,
                       changed + "merging that version in gives " +
                           std::to_string(conflicts.size()) +
                           (conflicts.size() == 1 ? " conflict" : " conflicts") +
                           " (the result lists them); it was not replaced"};
  }
  outcome.theirsIdentity = theirs.identity;
  outcome.theirsTime = theirs.lastWriteTime;
  outcome.partWay = true;
  merge.applyTo(*merging.ours);
  outcome.partWay = false;
  outcome.merged = true;
  outcome.merge = std::move(made);
  if (auto problem = serialize(*merging.ours, content)) {
    return problem;
  }
  return refuseAboveFileSizeLimit(content.bytes.size());
}

// The last-write time to give a new file that replaces one written at `previous` (absent: no
// file, or a time the clock cannot hold): now, but later than `previous` by at least `step`, so
// that each save changes the time for programs that look at it, even when the clock has not moved
// on since, or stands behind the file server's. `previous` when nothing later can be counted.
fs::file_time_type newLastWriteTime(std::optional<fs::file_time_type> previous,
                                    std::chrono::nanoseconds step) {
  auto const now = std::chrono::file_clock::now();
  if (!previous) {
    return now;
  }
  auto const ticks = std::chrono::duration_cast<fs::file_time_type::duration>(step);
  if (*previous > fs::file_time_type::max() - ticks) {
    return *previous;
  }
  return std::max(now, *previous + ticks);
}

// Gives the new file a last-write time after the old one's, in the smallest step that the file
// system keeps (1 ns, 1 µs, 1 ms, 1 s or 2 s); where none can be later (a file system whose times
// end in 2038, with a file dated there), the time stays: what tells versions apart is their
// identity. The time the file got, or nothing with errno set.
std::optional<fs::file_time_type> moveTimeOn(int fd, std::optional<fs::file_time_type> previous) {
  using namespace std::chrono_literals;
  fs::file_time_type got{};
  for (std::chrono::nanoseconds step :
       {1ns, 1'000ns, 1'000'000ns, 1'000'000'000ns, 2'000'000'000ns}) {
    struct timespec const times[2] = {{0, UTIME_NOW}, timespecOf(newLastWriteTime(previous, step))};
    struct stat status {};
    if (::futimens(fd, times) != 0 || ::fstat(fd, &status) != 0) {
      return std::nullopt;
    }
    got = lastWriteTimeOf(status);
    if (!previous || got > *previous) {
      break;
    }
  }
  return got;
}

int flushed(SaveOptions const& options, int fd) {
  return options.flush ? options.flush(fd) : ::fsync(fd);
}

// Writes the content to a new temporary file, flushed and timed; renamed over the target, and the
// rename flushed. The result of the save.
SaveResult writeAndReplace(TargetDirectory const& target, Content const& content,
                           Found const& found, SaveOptions const& options,
                           std::string const& shown) {
  TemporaryFile temporary;
  if (!temporary.create(target.descriptor(), target.directory(), target.name(), found.mode,
                        options.temporaryNameSource)) {
    return failed(
        shown,
        systemProblem("cannot create a temporary file in " + target.directory().string(), errno));
  }
  std::string const temporaryName = temporary.name().string();
  int const fd = temporary.descriptor();
  auto abandon = [&](std::string const& step) { return failed(shown, systemProblem(step, errno)); };
  // The old file's bits exactly, whatever the umask.
  if (found.exists && ::fchmod(fd, found.mode) != 0) {
    return abandon("cannot set the permissions of " + temporaryName);
  }
  std::string const& bytes = content.bytes;
  for (std::size_t written = 0; written < bytes.size();) {
    long const took =
        options.sink
            ? options.sink(fd, bytes.data() + written, bytes.size() - written)
            : static_cast<long>(::write(fd, bytes.data() + written, bytes.size() - written));
    if (took < 0 && errno == EINTR) {
      continue;
    }
    if (took <= 0) {
      if (took == 0) {
        errno = EIO;
      }
      return abandon("cannot write " + temporaryName + " at byte " + std::to_string(written));
    }
    written += static_cast<std::size_t>(took);
  }
  auto const newTime = moveTimeOn(fd, found.lastWriteTime);
  if (!newTime) {
    return abandon("cannot set the last-write time of " + temporaryName);
  }
  if (flushed(options, fd) != 0) {
    return abandon("cannot flush " + temporaryName);
  }
  if (!temporary.close()) {
    return abandon("cannot close " + temporaryName);
  }
  if (::renameat(target.descriptor(), temporary.fileName().c_str(), target.descriptor(),
                 target.name().c_str()) != 0) {
    return abandon("cannot replace the file");
  }
  temporary.commit();
  SaveResult result;
  result.status = SaveStatus::Saved;
  result.lastWriteTime = *newTime;
  result.identity = content.identity;
  // The rename is durable only once the directory is flushed; the new file is in place either way.
  if (flushed(options, target.descriptor()) != 0) {
    result.status = SaveStatus::Unflushed;
    result.message = "saved " + shown + ", but " +
                     systemProblem("its directory " + target.directory().string() +
                                       " could not be flushed, so a crash may yet bring back the "
                                       "old file",
                                   errno)
                         .text;
  }
  return result;
}

SaveResult save(FileWithReferenceCounter const& file, fs::path const& path,
                Expectation const& expected, SaveOptions const& options, Merging const& merging,
                MergeOutcome& outcome) {
  std::string shown = path.string();
  TargetDirectory target;
  auto const resolved = target.resolve(path);
  if (target.target() != path) {
    shown += " (a link to " + target.target().string() + ")";
  }
  if (resolved) {
    return failed(shown, *resolved);
  }
  bool const mayMerge = options.merge && merging.ours != nullptr;
  // The content is made before the lock, which it would hold up, unless the file's size already
  // says that it is another version, to be merged: the merge makes the content then.
  Content content;
  bool serialized = false;
  auto serializeNow = [&]() -> StepResult {
    serialized = true;
    if (auto problem = serialize(file, content)) {
      return problem;
    }
    return refuseAboveFileSizeLimit(content.bytes.size());
  };
  {
    // Nothing that is no regular file gets as far as the lock, which would leave a lock file in
    // a directory such as /dev.
    struct stat status {};
    bool exists = false;
    if (auto problem = refuseUnlessRegular(target, status, exists)) {
      return failed(shown, std::move(*problem));
    }
    bool const toMerge =
        mayMerge && !options.replace && exists &&
        knownToBeAnotherVersion(expected, static_cast<std::uint64_t>(status.st_size));
    if (!toMerge) {
      if (auto problem = serializeNow()) {
        return failed(shown, std::move(*problem));
      }
    }
  }
  DirectoryLock lock;
  if (auto problem = lock.take(target.descriptor(), target.directory(), options.lockTimeout)) {
    return failed(shown, std::move(*problem));
  }
  Found found;
  if (auto problem = check(target, expected, options.replace, mayMerge, found)) {
    return failed(shown, std::move(*problem));
  }
  if (!found.changed && !serialized) {
    // Put back as it was, meanwhile: what was expected is there after all.
    if (auto problem = serializeNow()) {
      return failed(shown, std::move(*problem));
    }
  }
  if (found.changed) {
    std::vector<MergeConflict> conflicts;
    if (auto problem = mergeWithDisk(target, merging, content, outcome, conflicts)) {
      SaveResult result = failed(shown, std::move(*problem));
      result.conflicts = std::move(conflicts);
      result.merged = outcome.merged;
      return result;
    }
  }
  SaveResult result = writeAndReplace(target, content, found, options, shown);
  result.merged = outcome.merged;
  return result;
}

// A merge that failed part way leaves ours neither what it was nor the merge: no base fits it.
template <class Save, class PartWay>
SaveResult guarded(MergeOutcome const& outcome, Save save, PartWay partWay) {
  try {
    return save();
  } catch (...) {
    if (outcome.partWay) {
      partWay();
    }
    throw;
  }
}

bool inPlace(SaveResult const& result) {
  return result.ok() || result.status == SaveStatus::Unflushed;
}

// The entry knows the version on disk whole: one it saved, or one it took in.
void knowOnDisk(FileEntry& entry, FileIdentity const& identity, fs::file_time_type lastWriteTime) {
  entry.identity = identity;
  entry.lastWriteTime = lastWriteTime;
  entry.missing = false;
  entry.opened = true;
  entry.loaded = true;
}

}  // namespace

SaveResult saveFile(FileWithReferenceCounter const& file, fs::path const& path,
                    std::optional<FileIdentity> expected, SaveOptions const& options) {
  Expectation expectation;
  if (expected) {
    expectation = {Expectation::Kind::Version, *expected, {}};
  } else {
    expectation.whyNotLoaded = "a file is there, and no version of it was given to expect";
  }
  MergeOutcome outcome;
  return save(file, path, expectation, options, Merging{}, outcome);
}

SaveResult saveFile(FileWithReferenceCounter& file, fs::path const& path,
                    FileIdentity const& expected, MergeBase& base, SaveOptions const& options) {
  Expectation const expectation{Expectation::Kind::Version, expected, {}};
  Merging const merging{&file, [&](FileWithReferenceCounter const& theirs) {
                          return std::optional<ClassFileMerge>(std::in_place, base, file, theirs);
                        }};
  MergeOutcome outcome;
  auto result = save(file, path, expectation, options, merging, outcome);
  if (inPlace(result)) {
    base = outcome.merged ? outcome.merge->result() : MergeBase::of(file);
  } else if (outcome.merged) {
    base = outcome.merge->theirsAsBase();
    result.identity = outcome.theirsIdentity;
    result.lastWriteTime = outcome.theirsTime;
  }
  return result;
}

SaveResult saveFile(FileEntry& entry, SaveOptions const& options) {
  if (!entry.file) {
    return failed(entry.path.string(), {SaveStatus::RefusedUnstorable, "the entry holds no file"});
  }
  Expectation expectation;
  Merging merging;
  if (entry.missing) {
    expectation.kind = Expectation::Kind::Nothing;
  } else if (!entry.opened) {
    expectation.whyNotLoaded =
        "a file is there that the entry did not load (it could not be opened when the entry was "
        "loaded)";
  } else if (!entry.loaded || !entry.identity) {
    expectation.kind = Expectation::Kind::Unread;
  } else {
    expectation = {Expectation::Kind::Version, *entry.identity, {}};
  }
  if (expectation.kind == Expectation::Kind::Nothing ||
      expectation.kind == Expectation::Kind::Version) {
    merging.ours = entry.file.get();
    merging.with =
        [&entry](FileWithReferenceCounter const& theirs) -> std::optional<ClassFileMerge> {
      auto const snapshot = entry.base();
      if (!snapshot) {
        return std::nullopt;
      }
      return std::optional<ClassFileMerge>(std::in_place, snapshot, *entry.file, theirs);
    };
  }
  MergeOutcome outcome;
  auto result = guarded(
      outcome,
      [&] { return save(*entry.file, entry.path, expectation, options, merging, outcome); },
      [&] { entry.setBase(nullptr); });
  if (inPlace(result)) {
    knowOnDisk(entry, result.identity, result.lastWriteTime);
    entry.setBaseToFile();  // what it saved; taken before the file's next change
  } else if (outcome.merged) {
    // The merge is in the entry's file; what is on disk is the version merged.
    knowOnDisk(entry, outcome.theirsIdentity, outcome.theirsTime);
    entry.setBase(outcome.merge->theirsAsBase().snapshot());
    result.identity = outcome.theirsIdentity;
    result.lastWriteTime = outcome.theirsTime;
  }
  return result;
}

RefreshResult refreshFile(FileEntry& entry) {
  std::string const shown = entry.path.string();
  auto refused = [&](RefreshStatus status, std::string const& text) {
    RefreshResult result;
    result.status = status;
    result.message = "cannot refresh " + shown + ": " + text;
    return result;
  };
  auto done = [](RefreshStatus status) {
    RefreshResult result;
    result.status = status;
    return result;
  };
  auto gone = [&] {
    return refused(RefreshStatus::Gone, "the file is gone; the entry keeps what it holds");
  };
  if (!entry.file) {
    return refused(RefreshStatus::RefusedNotLoaded, "the entry holds no file");
  }
  // The identity alone first: most refreshes find the version they hold, and a digest costs a
  // small part of a read.
  DiskVersion const probe = DiskVersion::read(AT_FDCWD, entry.path, 0, false);
  if (probe.outcome == DiskVersion::Outcome::Missing) {
    return entry.opened ? gone() : done(RefreshStatus::Unchanged);
  }
  if (probe.outcome == DiskVersion::Outcome::Unreadable) {
    return refused(RefreshStatus::Unreadable, probe.why);
  }
  if (entry.loaded && entry.identity && probe.identity == *entry.identity) {
    return done(RefreshStatus::Unchanged);
  }
  if (!entry.opened && !entry.missing) {
    return refused(RefreshStatus::RefusedNotLoaded,
                   "a file is there that the entry could not open when it was loaded, so it has "
                   "no base to merge it with");
  }
  if (entry.opened && (!entry.loaded || !entry.identity)) {
    return refused(RefreshStatus::RefusedNotLoaded,
                   "the entry could not read the file whole when it loaded it, so it has no base "
                   "to merge with");
  }
  auto const snapshot = entry.base();
  if (!snapshot) {
    return refused(RefreshStatus::RefusedNotLoaded,
                   "the entry's file was changed other than through its operations before its "
                   "base was taken, so it has no base to merge with");
  }
  DiskVersion theirs = DiskVersion::read(AT_FDCWD, entry.path, 0, true);
  if (theirs.outcome == DiskVersion::Outcome::Missing) {
    return gone();
  }
  if (theirs.outcome == DiskVersion::Outcome::Unreadable) {
    return refused(RefreshStatus::Unreadable, theirs.why);
  }
  if (entry.identity && theirs.identity == *entry.identity) {
    return done(RefreshStatus::Unchanged);  // put back as it was since the probe
  }
  ClassFileMerge merge(snapshot, *entry.file, *theirs.file);
  if (!merge.merged()) {
    auto result =
        refused(RefreshStatus::RefusedConflict,
                "merging the version on disk in gives " + std::to_string(merge.conflicts().size()) +
                    (merge.conflicts().size() == 1 ? " conflict" : " conflicts") +
                    " (the result lists them); the entry is unchanged");
    result.conflicts = merge.conflicts();
    return result;
  }
  try {
    merge.applyTo(*entry.file);
  } catch (...) {
    entry.setBase(nullptr);
    throw;
  }
  knowOnDisk(entry, theirs.identity, theirs.lastWriteTime);
  // What is on disk is the base now. Where the entry's file is just that (an instance that only
  // reads), it is kept as the file, taken only before a change.
  if (merge.result() == merge.theirsAsBase()) {
    entry.setBaseToFile();
  } else {
    entry.setBase(merge.theirsAsBase().snapshot());
  }
  return done(RefreshStatus::Refreshed);
}

}  // namespace orv::type
