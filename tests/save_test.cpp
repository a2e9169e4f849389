// saveFile never replaces what its entry did not read: a class file that could not be opened at
// the load, one whose load failed, one changed on disk since (with merging off); it replaces them
// only when told to, merges a file that appeared where the load found none, saves through
// symbolic links, saves names of any allowed length, steps around a stale temporary file, and
// gives each call its own reason when threads save at once.
// The processes' side of it is in save_processes_test.cpp.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/AdminProbe.h"
#include "support/Printers.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"
#include "support/UnprivilegedIdentity.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using type::SaveStatus;

std::string const kLock(type::kSaveLockFileName);

std::vector<std::shared_ptr<FcTypeObject>> pipeTypes(int count, std::uint32_t firstGuid = 1) {
  std::vector<std::shared_ptr<FcTypeObject>> pipes;
  for (int i = 0; i < count; ++i) {
    pipes.push_back(pipeType(guidOf(firstGuid + i), 15.0 + i));
  }
  return pipes;
}

type::SaveOptions replacing() {
  type::SaveOptions options;
  options.replace = true;
  return options;
}

type::SaveOptions notMerging() {
  type::SaveOptions options;
  options.merge = false;
  return options;
}

// A type-object directory with a pipe file of 19 type objects, as a catalogue holds it.
class SaveGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(writeClassFile(pipes, pipeTypes(19)));
    catalogueBytes = dir.readFile(pipes.filename());
  }

  // Adds one usage of a new pipe type through a write access and saves, as a client does.
  type::SaveResult addOneUsageAndSave(type::TypedAdmin const& admin,
                                      type::SaveOptions const& options = {}) {
    std::mutex writers;
    type::ScopedWriteAccess access(admin.fileEntry<FcPipeSegmentType>(), writers);
    access.addTypeObject(pipeType(guidOf(100), 100), false);
    return type::saveFile(access.entry(), options);
  }

  // What a new Admin reads from the pipe file: its type objects, by count.
  std::size_t typeObjectsOnDisk() const {
    type::TypedAdmin fresh(dir.path());
    auto const& entry = fresh.fileEntry<FcPipeSegmentType>();
    EXPECT_TRUE(entry.loaded);
    return entry.file->data->typeObjects().size();
  }

  ReportCapture capture;
  TempDir dir{"orv-save-guard"};
  fs::path pipes = dir / "FcPipeSegmentType.type";
  std::string catalogueBytes;
};

// The file could not be opened when the entry was loaded (another user's 0600 file, here one
// that is write-only to everybody, so that its owner cannot read it either): adding one usage and
// saving used to replace the 19 type objects by one, and report success. A file of mode 0000 was
// never at risk: saveFile refused it as read-only.
TEST_F(SaveGuard, FileTheEntryCouldNotOpenIsNotReplaced) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(pipes, fs::perms::owner_write);
  type::TypedAdmin admin(dir.path());
  {
    UnprivilegedIdentity identity;
    if (!identity.ok() || ::faccessat(AT_FDCWD, pipes.c_str(), R_OK, AT_EACCESS) == 0) {
      GTEST_SKIP() << "this identity may read a write-only file";
    }
    (void)admin.fileEntry<FcPipeSegmentType>();  // the load, as the unprivileged user
  }
  auto const& entry = admin.fileEntry<FcPipeSegmentType>();
  EXPECT_FALSE(entry.opened);
  EXPECT_FALSE(entry.loaded);

  auto saved = addOneUsageAndSave(admin);
  EXPECT_EQ(saved.status, SaveStatus::RefusedNotLoaded);
  EXPECT_THAT(saved.message, HasSubstr(pipes.string()));
  EXPECT_THAT(saved.message, HasSubstr("did not load"));
  fs::permissions(pipes, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(dir.readFile(pipes.filename()), catalogueBytes);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{pipes.filename(), kLock}));
  // Nor is it taken in: what could not be opened was not the empty class file.
  std::mutex writers;
  type::ScopedWriteAccess access(admin.fileEntry<FcPipeSegmentType>(), writers);
  EXPECT_EQ(type::refreshFile(access.entry()).status, type::RefreshStatus::RefusedNotLoaded);
}

// The refusals of a file the entry does not know as it is (merging off: a changed file is then
// refused too), each case by the state it leaves the entry in; and the same save with replace,
// which goes through and makes the entry current.
TEST_F(SaveGuard, FileNotAsTheEntryKnowsItIsRefusedUnlessReplaceIsSaid) {
  struct Case {
    char const* what;
    std::function<void(type::TypedAdmin const&)> arrange;
    SaveStatus refusal;
    char const* reason;
  };
  auto const damaged = catalogueBytes.substr(0, catalogueBytes.size() - 5);
  Case const cases[] = {
      {"appeared after the load",
       [&](type::TypedAdmin const& admin) {
         fs::rename(pipes, dir / "away");
         (void)admin.fileEntry<FcPipeSegmentType>();
         fs::rename(dir / "away", pipes);
       },
       SaveStatus::RefusedChangedOnDisk, "appeared where the load found none"},
      {"damaged, so read rejected it",
       [&](type::TypedAdmin const& admin) {
         dir.writeFile(pipes.filename(), damaged);
         (void)admin.fileEntry<FcPipeSegmentType>();
       },
       SaveStatus::RefusedLoadFailed, "could not read the file on disk whole"},
      {"changed by another Admin's save",
       [&](type::TypedAdmin const& admin) {
         (void)admin.fileEntry<FcPipeSegmentType>();
         type::TypedAdmin other(dir.path());
         auto saved = addOneUsageAndSave(other);
         ASSERT_TRUE(saved) << saved.message;
       },
       SaveStatus::RefusedChangedOnDisk, "changed on disk"},
      // In place (the inode stays), the size kept and the time set back, as a program that does
      // not take the lock may do, or a file system whose clock cannot move on (times that end in
      // 2038): only the bytes tell.
      {"rewritten in place with its last-write time kept",
       [&](type::TypedAdmin const& admin) {
         auto const loadedAt = admin.fileEntry<FcPipeSegmentType>().lastWriteTime;
         std::string changed = catalogueBytes;
         changed.back() ^= 1;  // a count's last byte
         dir.writeFile(pipes.filename(), changed);
         fs::last_write_time(pipes, loadedAt);
       },
       SaveStatus::RefusedChangedOnDisk, "its content differs"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    dir.writeFile(pipes.filename(), catalogueBytes);
    type::TypedAdmin admin(dir.path());
    ASSERT_NO_FATAL_FAILURE(c.arrange(admin));
    auto const before = dir.readFile(pipes.filename());
    auto const& entry = admin.fileEntry<FcPipeSegmentType>();
    auto const knownTime = entry.lastWriteTime;

    auto refused = addOneUsageAndSave(admin, notMerging());
    EXPECT_EQ(refused.status, c.refusal);
    EXPECT_THAT(refused.message, HasSubstr(pipes.string()));
    EXPECT_THAT(refused.message, HasSubstr(c.reason));
    EXPECT_EQ(dir.readFile(pipes.filename()), before);
    EXPECT_EQ(entry.lastWriteTime, knownTime);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{pipes.filename(), kLock}));

    auto saved = type::saveFile(admin.fileEntry<FcPipeSegmentType>(), replacing());
    ASSERT_TRUE(saved) << saved.message;
    EXPECT_TRUE(entry.loaded);
    EXPECT_EQ(entry.lastWriteTime, fs::last_write_time(pipes));
    EXPECT_EQ(entry.lastWriteTime, saved.lastWriteTime);
    EXPECT_EQ(typeObjectsOnDisk(), entry.file->data->typeObjects().size());
    // Current again: the next save needs no replace.
    EXPECT_TRUE(addOneUsageAndSave(admin));
  }
}

// What the load found at the path decides what a file there later is to the entry. Nothing (no
// file, or a link to none): the empty class file was what the entry loaded, so another instance's
// file there since is merged with the entry's own change, and a refresh takes it in; a damaged one
// cannot be merged. Something it could not open, or could not read whole: the entry has no base
// for what it did not read, and both refuse. The file there since is the catalogue of 19 pipe
// types; the entry's own change is one more.
TEST_F(SaveGuard, WhatTheLoadFoundDecidesWhetherAFileThereSinceIsMerged) {
  using type::RefreshStatus;
  fs::path const target = dir / "target.type";  // where the links lead
  auto const damaged = catalogueBytes.substr(0, catalogueBytes.size() - 5);
  struct Case {
    char const* what;  // at the path at the load, then at the save
    std::function<void()> atLoad;
    std::function<void()> atSave;  // over what atLoad left, after both entries loaded it
    SaveStatus save;
    RefreshStatus refresh;
  };
  auto nothing = [] {};
  auto catalogue = [&] { dir.writeFile(pipes.filename(), catalogueBytes); };
  auto replacedByCatalogue = [&] {
    fs::remove_all(pipes);
    catalogue();
  };
  Case const cases[] = {
      {"no file, then another instance's", nothing, catalogue, SaveStatus::Saved,
       RefreshStatus::Refreshed},
      {"a link to no file, then another instance's file where it leads",
       [&] { fs::create_symlink(target.filename(), pipes); },
       [&] { dir.writeFile(target.filename(), catalogueBytes); }, SaveStatus::Saved,
       RefreshStatus::Refreshed},
      {"no file, then a damaged one", nothing, [&] { dir.writeFile(pipes.filename(), damaged); },
       SaveStatus::RefusedChangedOnDisk, RefreshStatus::Unreadable},
      {"a FIFO, then a file", [&] { ASSERT_EQ(::mkfifo(pipes.c_str(), 0600), 0); },
       replacedByCatalogue, SaveStatus::RefusedNotLoaded, RefreshStatus::RefusedNotLoaded},
      {"a directory, then a file", [&] { fs::create_directory(pipes); }, replacedByCatalogue,
       SaveStatus::RefusedNotLoaded, RefreshStatus::RefusedNotLoaded},
      {"a link to a device, then a file", [&] { fs::create_symlink("/dev/null", pipes); },
       replacedByCatalogue, SaveStatus::RefusedNotLoaded, RefreshStatus::RefusedNotLoaded},
      {"a loop of links, then a file",
       [&] {
         fs::create_symlink(target.filename(), pipes);
         fs::create_symlink(pipes.filename(), target);
       },
       [&] {
         fs::remove(target);
         replacedByCatalogue();
       },
       SaveStatus::RefusedNotLoaded, RefreshStatus::RefusedNotLoaded},
      {"a damaged file, then another version", [&] { dir.writeFile(pipes.filename(), damaged); },
       replacedByCatalogue, SaveStatus::RefusedLoadFailed, RefreshStatus::RefusedNotLoaded},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(pipes);
    fs::remove_all(target);
    ASSERT_NO_FATAL_FAILURE(c.atLoad());
    type::TypedAdmin saver(dir.path());
    type::TypedAdmin refresher(dir.path());
    (void)saver.fileEntry<FcPipeSegmentType>();
    auto& refreshed = refresher.fileEntry<FcPipeSegmentType>();
    ASSERT_NO_FATAL_FAILURE(c.atSave());
    auto const before = dir.readFile(fs::canonical(pipes).filename());
    bool const merges = c.save == SaveStatus::Saved;

    std::mutex writers;
    auto const held = refreshed.file->data->typeObjects().size();  // what read left, if anything
    {
      type::ScopedWriteAccess access(refreshed, writers);
      auto result = type::refreshFile(access.entry());
      EXPECT_EQ(result.status, c.refresh) << result.message;
    }
    EXPECT_EQ(refreshed.file->data->typeObjects().size(), merges ? 19u : held);
    auto saved = addOneUsageAndSave(saver);
    EXPECT_EQ(saved.status, c.save) << saved.message;
    EXPECT_EQ(saved.merged, merges);
    if (merges) {
      EXPECT_EQ(typeObjectsOnDisk(), 20u);
      // Both now work from what is on disk: the refresher's next refresh takes in the save, and
      // the saver's next save needs no merge.
      type::ScopedWriteAccess access(refreshed, writers);
      EXPECT_EQ(type::refreshFile(access.entry()).status, RefreshStatus::Refreshed);
      EXPECT_EQ(refreshed.file->data->typeObjects().size(), 20u);
      auto again = type::saveFile(saver.fileEntry<FcPipeSegmentType>());
      EXPECT_TRUE(again) << again.message;
      EXPECT_FALSE(again.merged);
    } else {
      EXPECT_EQ(dir.readFile(fs::canonical(pipes).filename()), before);
    }
  }
}

TEST_F(SaveGuard, MissingFileIsCreatedAndEachSaveMovesTheTimeOn) {
  fs::remove(pipes);
  type::TypedAdmin admin(dir.path());
  auto& entry = admin.fileEntry<FcPipeSegmentType>();
  auto saved = addOneUsageAndSave(admin);
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_EQ(typeObjectsOnDisk(), 1u);
  // A file last written in the future (a server's clock ahead of ours): the save's time must
  // still be later than it, or a reader that loaded it could not tell the change.
  auto const future = fs::last_write_time(pipes) + std::chrono::hours(1);
  fs::last_write_time(pipes, future);
  entry.lastWriteTime = future;
  auto times = std::vector<fs::file_time_type>{future};
  for (int i = 0; i < 5; ++i) {
    auto again = type::saveFile(entry);
    ASSERT_TRUE(again) << again.message;
    EXPECT_GT(again.lastWriteTime, times.back());
    EXPECT_EQ(fs::last_write_time(pipes), again.lastWriteTime);
    times.push_back(again.lastWriteTime);
  }
}

// The file clock's epoch (2174-01-01) is a time like any other: a file dated exactly there loads
// whole and saves. It was once taken for "could not be opened", and the save refused.
TEST_F(SaveGuard, FileDatedAtTheClocksEpochSaves) {
  fs::last_write_time(pipes, fs::file_time_type{});
  if (fs::last_write_time(pipes) != fs::file_time_type{}) {
    GTEST_SKIP() << "this file system cannot keep a time in 2174";
  }
  type::TypedAdmin admin(dir.path());
  auto const& entry = admin.fileEntry<FcPipeSegmentType>();
  EXPECT_TRUE(entry.opened);
  EXPECT_TRUE(entry.loaded);
  EXPECT_EQ(entry.lastWriteTime, fs::file_time_type{});
  auto saved = addOneUsageAndSave(admin);
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_EQ(typeObjectsOnDisk(), 20u);
}

// The class file is a link into a shared catalogue: the catalogue's file gets the new content
// and the link stays a link, for a relative link, an absolute one and a chain of two.
TEST_F(SaveGuard, SymbolicLinkIsSavedThroughToItsTarget) {
  fs::create_directory(dir / "shared");
  fs::rename(pipes, dir / "shared" / "catalogue.type");
  fs::create_symlink("catalogue.type", dir / "shared" / "hop.type");
  struct Case {
    char const* what;
    fs::path link;
  };
  Case const cases[] = {
      {"relative", "shared/catalogue.type"},
      {"absolute", dir / "shared" / "catalogue.type"},
      {"chain of two", "shared/hop.type"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    dir.writeFile("shared/catalogue.type", catalogueBytes);
    fs::create_symlink(c.link, pipes);
    {
      type::TypedAdmin admin(dir.path());
      auto saved = addOneUsageAndSave(admin);
      ASSERT_TRUE(saved) << saved.message;
      EXPECT_TRUE(fs::is_symlink(pipes));
      EXPECT_EQ(fs::read_symlink(pipes), c.link);
      EXPECT_EQ(typeObjectsOnDisk(), 20u);
      EXPECT_NE(dir.readFile("shared/catalogue.type"), catalogueBytes);
      EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{pipes.filename(), "shared", kLock}));
      EXPECT_EQ(namesIn(dir / "shared"),
                (std::set<std::string>{"catalogue.type", "hop.type", kLock}));
      // The entry knows the target's time: the next save goes through the link as well.
      EXPECT_TRUE(addOneUsageAndSave(admin));
      EXPECT_TRUE(fs::is_symlink(pipes));
    }
    fs::remove(pipes);
  }
}

// A link that leads nowhere is not followed: the save would create a file wherever it points,
// which in a shared directory may be another user's.
TEST_F(SaveGuard, DanglingLinkIsRefusedAndCreatesNothing) {
  fs::create_directory(dir / "shared");
  fs::remove(pipes);
  fs::create_symlink("shared/new.type", pipes);
  type::TypedAdmin admin(dir.path());
  auto saved = addOneUsageAndSave(admin);
  EXPECT_EQ(saved.status, SaveStatus::RefusedLink);
  EXPECT_THAT(saved.message, HasSubstr("leads to no file"));
  EXPECT_TRUE(fs::is_symlink(pipes));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{pipes.filename(), "shared", kLock}));
  EXPECT_TRUE(namesIn(dir / "shared").empty());
}

// A temporary file's name never exceeds what the directory allows, whatever the target's name.
TEST(SaveTemporaryName, FitsTheLimitAndIsRecognised) {
  std::string const utf8Name = std::string(100, 'a') + "\xC3\xA9\xC3\xA9" + ".type";  // é é
  struct Case {
    std::string target;
    std::size_t nameMax;
    std::string expected;
  };
  Case const cases[] = {
      {"X.type", 255, "X.type.00000000000000ff.orv-tmp"},
      {std::string(250, 'n'), 255, std::string(230, 'n') + ".00000000000000ff.orv-tmp"},
      // A cut that would fall inside the second é falls before it.
      {utf8Name, 128, std::string(100, 'a') + "\xC3\xA9" + ".00000000000000ff.orv-tmp"},
      {"X.type", 26, "X.00000000000000ff.orv-tmp"},
      {"X.type", 25, ""},  // no room left for even one byte of the name
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.target.size());
    auto const name = type::saveTemporaryName(c.target, 0xFF, c.nameMax);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), c.nameMax);
    EXPECT_EQ(type::isSaveTemporary(name), !name.empty());
  }
  for (std::string_view other :
       {"X.type", ".orv-save.lock", "X.type.tmp-1234-0", "X.type.00000000000000FF.orv-tmp",
        "X.type.0000000000000ff.orv-tmp", ".0123456789abcdef.orv-tmp",
        "X.type_0123456789abcdef.orv-tmp"}) {
    EXPECT_FALSE(type::isSaveTemporary(other)) << other;
  }
}

TEST_F(SaveGuard, NameOfTheLongestAllowedLengthSaves) {
  fs::path const longName = dir / (std::string(250, 'n') + ".type");
  type::FileWithReferenceCounter file;
  use(file, pipeType(guidOf(1), 50));
  auto created = type::saveFile(file, longName);
  ASSERT_TRUE(created) << created.message;
  use(file, pipeType(guidOf(2), 80));
  auto replaced = type::saveFile(file, longName, created.identity);
  ASSERT_TRUE(replaced) << replaced.message;
  EXPECT_EQ(namesIn(dir.path()),
            (std::set<std::string>{pipes.filename(), longName.filename(), kLock}));
}

// A file of a killed save holds the very name this save draws first: it takes the next one and
// leaves the stale file alone (it is not this save's to remove).
TEST_F(SaveGuard, StaleTemporaryWithTheNextNameIsSteppedAround) {
  auto const stale = type::saveTemporaryName(pipes.filename().native(), 5, NAME_MAX);
  dir.writeFile(stale, "left by a killed save");
  type::TypedAdmin admin(dir.path());
  type::SaveOptions options;
  options.temporaryNameSource = [next = std::uint64_t{5}]() mutable { return next++; };
  auto saved = addOneUsageAndSave(admin, options);
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_EQ(typeObjectsOnDisk(), 20u);
  EXPECT_EQ(dir.readFile(stale), "left by a killed save");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{pipes.filename(), stale, kLock}));
}

// A wait for the lock longer than the steady clock can count from now (milliseconds::max(), or
// some 292 years) waits until the lock is free, as any long wait does; it once overflowed into a
// deadline in the past and gave Busy at once.
TEST(SaveConcurrency, LockTimeoutBeyondTheClockWaitsForTheLock) {
  ReportCapture capture;
  TempDir dir{"orv-save-timeout"};
  using namespace std::chrono;
  for (milliseconds timeout :
       {milliseconds::max(), duration_cast<milliseconds>(hours(24 * 365 * 292)),
        duration_cast<milliseconds>(hours(1))}) {
    SCOPED_TRACE(timeout.count());
    int const holder = ::open((dir / kLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::jthread release([holder] {
      std::this_thread::sleep_for(milliseconds(50));
      ::close(holder);
    });
    type::FileWithReferenceCounter file;
    use(file, pipeType(guidOf(1), 50));
    type::SaveOptions options;
    options.replace = true;
    options.lockTimeout = timeout;
    auto saved = type::saveFile(file, dir / "X.type", std::nullopt, options);
    EXPECT_TRUE(saved) << saved.message;
  }
}

// Two threads whose saves fail at the same time, each for its own reason, in one directory; and
// two threads whose saves into one directory succeed at the same time (the lock keeps their
// checks and renames apart, each save opening its own lock).
TEST(SaveConcurrency, EachCallGetsItsOwnReason) {
  ReportCapture capture;
  TempDir dir{"orv-save-threads"};
  constexpr int kRounds = 200;
  auto failing = [&](std::uint32_t id, int& ownReasons) {
    type::FileWithReferenceCounter file;
    use(file, pipeType(guidOf(id), 50));
    file.data->addEntity(std::make_shared<UnstorableEntity>(id));
    auto const path = dir / (std::to_string(id) + ".type");
    for (int i = 0; i < kRounds; ++i) {
      auto saved = type::saveFile(file, path);
      ownReasons +=
          saved.status == SaveStatus::Serialize &&
          saved.message.find("unknown class id " + std::to_string(id)) != std::string::npos &&
          saved.message.find(path.string()) != std::string::npos;
    }
  };
  int reasons9998 = 0;
  int reasons9999 = 0;
  {
    std::jthread first(failing, 9998u, std::ref(reasons9998));
    std::jthread second(failing, 9999u, std::ref(reasons9999));
  }
  EXPECT_EQ(reasons9998, kRounds);
  EXPECT_EQ(reasons9999, kRounds);

  auto succeeding = [&](std::uint32_t id, int& saves) {
    type::FileWithReferenceCounter file;
    auto const path = dir / ("ok" + std::to_string(id) + ".type");
    std::optional<type::FileIdentity> written;
    for (int i = 0; i < 20; ++i) {
      use(file, pipeType(guidOf(id * 100 + i), 50));
      auto saved = type::saveFile(file, path, written);
      saves += saved.ok();
      written = saved.identity;
    }
  };
  int savesA = 0;
  int savesB = 0;
  {
    std::jthread first(succeeding, 1u, std::ref(savesA));
    std::jthread second(succeeding, 2u, std::ref(savesB));
  }
  EXPECT_EQ(savesA, 20);
  EXPECT_EQ(savesB, 20);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"ok1.type", "ok2.type", kLock}));
}

}  // namespace
}  // namespace orv::test
