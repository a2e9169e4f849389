// saveFile against faults: the disk failing at every byte or part way, a directory that cannot be
// written, a path under a regular file, a read-only file, a file that cannot be serialized, the
// save lock held by another, a link loop, every temporary name taken, a refusal. Each must leave
// the old file byte for byte, leave no temporary file behind, and say what failed and where. CI
// runs as root, where permission bits stop nothing: the directory case drops to an unprivileged
// identity for the save.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "SaveFile.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "support/Printers.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"
#include "support/UnprivilegedIdentity.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string const kLock(type::kSaveLockFileName);

// An old class file, saved by its owner, and a changed file to save over it.
class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    use(before, pipeType(guidOf(1), 50, propertySet("old")), 2);
    auto saved = type::saveFile(before, target);
    ASSERT_TRUE(saved) << saved.message;
    written = saved.identity;
    oldBytes = dir.readFile("FcPipeSegmentType.type");
    use(after, pipeType(guidOf(2), 80));
    use(after, ductType(guidOf(3), 300, 150, propertySet("new")), 3);
    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(after.write(out));
    newBytes = std::move(out).str();
  }

  // Saves `after` over the file that SetUp wrote, as its owner would.
  type::SaveResult saveAfter(type::SaveOptions const& options = {}) {
    return type::saveFile(after, target, written, options);
  }

  // The save failed, said why and where, and the old file is as it was, alone in its directory
  // but for the lock file (and `alsoThere`, which the test put there).
  void expectRefusedKeepingTheOldFile(type::SaveResult const& saved, std::string const& reason,
                                      type::SaveStatus status = type::SaveStatus::Io,
                                      std::set<std::string> alsoThere = {}) {
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(saved.status, status);
    EXPECT_THAT(saved.message, HasSubstr(target.string()));
    EXPECT_THAT(saved.message, HasSubstr(reason));
    expectOldFileIntact(std::move(alsoThere));
  }

  // The old file is as it was, alone in its directory but for the lock file (which stays by
  // design) and `alsoThere`.
  void expectOldFileIntact(std::set<std::string> alsoThere = {}) {
    EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), oldBytes);
    alsoThere.insert({"FcPipeSegmentType.type", std::string(type::kSaveLockFileName)});
    EXPECT_EQ(namesIn(dir.path()), alsoThere);
  }

  ReportCapture capture;
  TempDir dir{"orv-save-faults"};
  fs::path target = dir / "FcPipeSegmentType.type";
  type::FileWithReferenceCounter before;
  type::FileWithReferenceCounter after;
  type::FileIdentity written;
  std::string oldBytes;
  std::string newBytes;
};

// A disk that takes at most `piece` bytes per call and fails once `failAt` bytes are down.
struct FailingDisk {
  enum class Failure { noSpace, ioError, noProgress };
  std::size_t failAt;
  Failure failure;
  std::size_t piece = 7;

  type::SaveSink sink() const {
    return [*this, written = std::size_t{0}](int fd, char const* data, std::size_t size) mutable {
      if (written >= failAt) {
        switch (failure) {
          case Failure::noSpace:
            errno = ENOSPC;
            return -1L;
          case Failure::ioError:
            errno = EIO;
            return -1L;
          case Failure::noProgress:
            return 0L;
        }
      }
      std::size_t take = std::min({size, piece, failAt - written});
      long took = static_cast<long>(::write(fd, data, take));
      written += static_cast<std::size_t>(std::max(took, 0L));
      return took;
    };
  }
};

TEST_F(SaveFaults, DiskFailingAtEveryByteKeepsTheOldFile) {
  struct Row {
    FailingDisk::Failure failure;
    char const* reason;
  };
  for (Row row : {Row{FailingDisk::Failure::noSpace, "No space left on device"},
                  Row{FailingDisk::Failure::ioError, "Input/output error"},
                  Row{FailingDisk::Failure::noProgress, "Input/output error"}}) {
    for (std::size_t k = 0; k < newBytes.size(); ++k) {
      SCOPED_TRACE("fails at byte " + std::to_string(k) + ": " + row.reason);
      type::SaveOptions options;
      options.sink = FailingDisk{k, row.failure}.sink();
      auto saved = saveAfter(options);
      expectRefusedKeepingTheOldFile(saved, "at byte " + std::to_string(k) + ": " + row.reason);
    }
  }
}

TEST_F(SaveFaults, ShortAndInterruptedWritesStillSaveEveryByte) {
  auto interruptedEveryOtherCall = [calls = 0](int fd, char const* data, std::size_t size) mutable {
    if (calls++ % 2 == 0) {
      errno = EINTR;
      return -1L;
    }
    return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 3)));
  };
  type::SaveOptions options;
  options.sink = interruptedEveryOtherCall;
  auto saved = saveAfter(options);
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), newBytes);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"FcPipeSegmentType.type",
                                                        std::string(type::kSaveLockFileName)}));
}

TEST_F(SaveFaults, DiskFailingPartWayKeepsTheOldFile) {
  // Takes the first eight bytes (without writing them anywhere), then the disk is full.
  auto failAfterFewBytes = [calls = 0](int, char const*, std::size_t size) mutable -> long {
    if (calls++ == 0) {
      return static_cast<long>(std::min<std::size_t>(size, 8));
    }
    errno = ENOSPC;
    return -1;
  };
  type::SaveOptions options;
  options.sink = failAfterFewBytes;
  auto saved = saveAfter(options);
  EXPECT_EQ(saved.status, type::SaveStatus::Io);
  EXPECT_THAT(saved.message, HasSubstr(target.string()));
  EXPECT_THAT(saved.message, HasSubstr("No space left on device"));
  expectOldFileIntact();
}

TEST_F(SaveFaults, PathWhoseParentIsARegularFileKeepsTheOldFile) {
  auto const blocker = dir.writeFile("not-a-directory", "x");
  auto const blocked = blocker / "FcPipeSegmentType.type";
  auto saved = type::saveFile(after, blocked);
  EXPECT_EQ(saved.status, type::SaveStatus::Io);
  EXPECT_THAT(saved.message, HasSubstr(blocked.string()));
  EXPECT_THAT(saved.message, HasSubstr("Not a directory"));
  EXPECT_EQ(dir.readFile("not-a-directory"), "x");
  EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), oldBytes);
}

TEST_F(SaveFaults, DirectoryThatCannotBeWrittenKeepsTheOldFile) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  type::SaveResult saved;
  {
    UnprivilegedIdentity identity;
    if (!identity.ok()) {
      GTEST_SKIP() << "running as root without the right to take another identity";
    }
    if (::faccessat(AT_FDCWD, dir.path().c_str(), W_OK, AT_EACCESS) == 0) {
      GTEST_SKIP() << "this identity may write a directory without write permission";
    }
    saved = saveAfter();
  }
  fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
  expectRefusedKeepingTheOldFile(saved, "cannot create a temporary file");
  EXPECT_THAT(saved.message, HasSubstr("Permission denied"));
}

TEST_F(SaveFaults, ReadOnlyFileIsRefusedAndKept) {
  auto const readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(target, readOnly);
  // The refusal rests on the permission bits, not on access(), so it holds for root as well.
  expectRefusedKeepingTheOldFile(saveAfter(), "the file is read-only",
                                 type::SaveStatus::RefusedReadOnly);
  EXPECT_EQ(fs::status(target).permissions(), readOnly);
}

TEST_F(SaveFaults, FileThatCannotBeSerializedKeepsTheOldFileAndSaysWhy) {
  // An entity of a class the graph cannot store: write fails before any byte reaches the disk.
  after.data->addEntity(std::make_shared<UnstorableEntity>(9999));
  expectRefusedKeepingTheOldFile(saveAfter(), "unknown class id 9999", type::SaveStatus::Serialize);
}

TEST_F(SaveFaults, FileWithoutProjectLibraryIsRefusedRatherThanEmptied) {
  // write would store header and counts only, and the saved file would read back without its
  // type objects.
  ASSERT_FALSE(after.data->typeObjects().empty());
  after.library.reset();
  expectRefusedKeepingTheOldFile(saveAfter(), "no project library",
                                 type::SaveStatus::RefusedUnstorable);
}

// The failures of the steps around the write: each leaves the old file and nothing of its own.
TEST_F(SaveFaults, RefusalsAndLockAndNameFailuresKeepTheOldFile) {
  {
    SCOPED_TRACE("changed on disk since the version the caller expects");
    auto other = written;
    other.digest[0] ^= 1;
    expectRefusedKeepingTheOldFile(type::saveFile(after, target, other), "it changed on disk",
                                   type::SaveStatus::RefusedChangedOnDisk);
  }
  {
    SCOPED_TRACE("a file there and no time expected");
    expectRefusedKeepingTheOldFile(type::saveFile(after, target), "no version of it was given",
                                   type::SaveStatus::RefusedNotLoaded);
  }
  {
    SCOPED_TRACE("the directory's save lock held by another open file");
    int const holder =
        ::open((dir / std::string(type::kSaveLockFileName)).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    type::SaveOptions options;
    options.lockTimeout = std::chrono::milliseconds(20);
    expectRefusedKeepingTheOldFile(saveAfter(options), "another save held the lock",
                                   type::SaveStatus::Busy);
    ::close(holder);
  }
  {
    SCOPED_TRACE("every temporary name taken");
    auto const taken = type::saveTemporaryName("FcPipeSegmentType.type", 7, NAME_MAX);
    dir.writeFile(taken, "stale");
    type::SaveOptions options;
    options.temporaryNameSource = [] { return 7u; };
    expectRefusedKeepingTheOldFile(saveAfter(options), "File exists", type::SaveStatus::Io,
                                   {taken});
    EXPECT_EQ(dir.readFile(taken), "stale");
    fs::remove(dir / taken);
  }
}

// A target that is no regular file is refused before the save takes its directory's lock, so
// that no lock file is left where none belongs: a FIFO beside class files, /dev/null. The refusal
// holds with replace.
TEST_F(SaveFaults, TargetThatIsNoRegularFileIsRefusedBeforeTheLock) {
  TempDir other{"orv-save-not-regular"};
  ASSERT_EQ(::mkfifo((other / "fifo.type").c_str(), 0600), 0);
  fs::create_directory(other / "directory.type");
  bool const devHadALock = fs::exists(fs::symlink_status(fs::path("/dev") / kLock));
  type::SaveOptions replacing;
  replacing.replace = true;
  for (fs::path const& path :
       {other / "fifo.type", other / "directory.type", fs::path("/dev/null")}) {
    SCOPED_TRACE(path.string());
    auto saved = type::saveFile(after, path, std::nullopt, replacing);
    EXPECT_EQ(saved.status, type::SaveStatus::RefusedNotRegular);
    EXPECT_THAT(saved.message, HasSubstr("not a regular file"));
  }
  EXPECT_EQ(namesIn(other.path()), (std::set<std::string>{"fifo.type", "directory.type"}));
  if (!devHadALock) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path("/dev") / kLock)));
  }
}

// A lock file that is a link, or anything but a regular file, is not used, and the message says
// what to do: every save of the directory once failed with "Too many levels of symbolic links".
TEST_F(SaveFaults, LockFileThatIsNoRegularFileIsNamedAndKept) {
  auto const lock = dir / kLock;
  struct Case {
    char const* what;
    std::function<void()> plant;
    char const* reason;
  };
  Case const cases[] = {
      {"a link to nowhere", [&] { fs::create_symlink("elsewhere", lock); },
       "is a symbolic link; remove it"},
      {"a link to a file", [&] { fs::create_symlink("FcPipeSegmentType.type", lock); },
       "is a symbolic link; remove it"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       "is not a regular file; remove it"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(lock);
    ASSERT_NO_FATAL_FAILURE(c.plant());
    auto saved = saveAfter();
    EXPECT_EQ(saved.status, type::SaveStatus::Io);
    EXPECT_THAT(saved.message, HasSubstr("the lock file " + lock.string()));
    EXPECT_THAT(saved.message, HasSubstr(c.reason));
    EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), oldBytes);
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
  }
}

// The directory link on the path is re-pointed while the save writes: the lock, the check, the
// rename and the clean-up all stay in the directory the save resolved at its start. The save once
// renamed by name, into the other directory, failed with Io and left its temporary file behind.
TEST_F(SaveFaults, DirectoryLinkRepointedDuringTheSaveMovesNothing) {
  fs::create_directory(dir / "elsewhere");
  fs::create_symlink(dir.path(), dir / "here");
  auto const throughLink = dir / "here" / "FcPipeSegmentType.type";
  type::SaveOptions options;
  options.sink = [&, first = true](int fd, char const* data, std::size_t size) mutable {
    if (first) {
      first = false;
      fs::remove(dir / "here");
      fs::create_symlink(dir / "elsewhere", dir / "here");
    }
    return static_cast<long>(::write(fd, data, size));
  };
  auto saved = type::saveFile(after, throughLink, written, options);
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), newBytes);
  EXPECT_EQ(namesIn(dir.path()),
            (std::set<std::string>{"FcPipeSegmentType.type", kLock, "elsewhere", "here"}));
  EXPECT_TRUE(namesIn(dir / "elsewhere").empty());
}

// The rename is flushed to disk with its directory, and a failure of that flush is reported: the
// new file is in place (and the result knows it), but a crash may still bring the old one back.
// A directory that cannot be opened for the flush (mode 0300) is refused before anything is
// written. Both once reported Saved.
TEST_F(SaveFaults, DirectoryThatCannotBeFlushedIsReported) {
  type::SaveOptions options;
  options.flush = [](int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  };
  auto unflushed = saveAfter(options);
  EXPECT_EQ(unflushed.status, type::SaveStatus::Unflushed);
  EXPECT_FALSE(unflushed.ok());
  EXPECT_THAT(unflushed.message, HasSubstr(target.string()));
  EXPECT_THAT(unflushed.message, HasSubstr("could not be flushed"));
  EXPECT_THAT(unflushed.message, HasSubstr("Input/output error"));
  EXPECT_EQ(dir.readFile("FcPipeSegmentType.type"), newBytes);
  EXPECT_EQ(unflushed.identity.size, newBytes.size());
  // What the result knows is on disk: the next save expecting it goes through.
  auto next = type::saveFile(before, target, unflushed.identity);
  ASSERT_TRUE(next) << next.message;
  written = next.identity;

  // Mode 0303: everybody may create and rename there, nobody may read it.
  fs::permissions(dir.path(), fs::perms::owner_write | fs::perms::owner_exec |
                                  fs::perms::others_write | fs::perms::others_exec);
  type::SaveResult saved;
  {
    UnprivilegedIdentity identity;
    if (!identity.ok() || ::faccessat(AT_FDCWD, dir.path().c_str(), R_OK, AT_EACCESS) == 0) {
      fs::permissions(dir.path(), fs::perms::owner_all);
      GTEST_SKIP() << "this identity may read a directory without read permission";
    }
    saved = saveAfter();
  }
  fs::permissions(dir.path(), fs::perms::owner_all);
  expectRefusedKeepingTheOldFile(saved, "to flush the save there (nothing was written)");
  EXPECT_THAT(saved.message, HasSubstr("Permission denied"));
}

TEST_F(SaveFaults, LinkLoopIsRefusedAndCreatesNothing) {
  fs::create_symlink("b.type", dir / "a.type");
  fs::create_symlink("a.type", dir / "b.type");
  type::SaveOptions replacing;
  replacing.replace = true;
  auto saved = type::saveFile(after, dir / "a.type", std::nullopt, replacing);
  EXPECT_EQ(saved.status, type::SaveStatus::LinkLoop);
  EXPECT_THAT(saved.message, HasSubstr((dir / "a.type").string()));
  EXPECT_THAT(saved.message, HasSubstr("loop of symbolic links"));
  EXPECT_TRUE(fs::is_symlink(dir / "a.type"));
  EXPECT_TRUE(fs::is_symlink(dir / "b.type"));
  EXPECT_EQ(namesIn(dir.path()),
            (std::set<std::string>{"FcPipeSegmentType.type", std::string(type::kSaveLockFileName),
                                   "a.type", "b.type"}));
}

}  // namespace
}  // namespace orv::test
