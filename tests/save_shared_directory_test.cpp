// saveFile where a directory is shared, on real file systems: a file system whose times end in
// 2038 (a file dated there cannot get a later time, and inodes are reused at once), a sticky
// world-writable directory where another user made the lock file, and links that another user
// planted there. Each needs root (a loop-mounted image, a second identity, a kernel setting) and
// is skipped, saying why, elsewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/ChildProcess.h"
#include "support/LoopMount.h"
#include "support/Printers.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/SystemSetting.h"
#include "support/TempDir.h"
#include "support/UnprivilegedIdentity.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using type::SaveStatus;

std::string const kLock(type::kSaveLockFileName);

// Loads `directory`'s pipe file through a fresh Admin, adds one usage of guidOf(1) and saves.
type::SaveResult addOneUsageAndSave(fs::path const& directory) {
  type::TypedAdmin admin(directory);
  std::mutex writers;
  type::ScopedWriteAccess access(admin.fileEntry<FcPipeSegmentType>(), writers);
  access.addTypeObjectUsage(guidOf(1));
  return type::saveFile(access.entry());
}

std::uint64_t usagesOnDisk(fs::path const& directory) {
  type::TypedAdmin fresh(directory);
  return fresh.fileEntry<FcPipeSegmentType>().file->referenceCount(guidOf(1));
}

// ext2 with 128-byte inodes keeps times up to 2038-01-19 03:14:07: a file dated there keeps its
// time through every save. Two Admins that loaded one version both add a usage and save: the
// second sees the first's version by its bytes and merges with it (it once saved over it, and the
// count went 9 -> 10, not 11); without merging it is refused. Then processes that load, add and
// save over and over, as designers' instances do: no save is refused, and every one counts.
TEST(SaveOnAFileSystemWhoseTimesEnd, VersionsAreToldApartWhenTheTimeCannotMoveOn) {
  ReportCapture capture;
  LoopMount ext2("ext2", {"-q", "-F", "-I", "128"});
  if (!ext2.ok()) {
    GTEST_SKIP() << ext2.why();
  }
  auto const directory = ext2.path() / "d";
  fs::create_directory(directory);
  auto const pipes = directory / "FcPipeSegmentType.type";
  {
    type::FileWithReferenceCounter file;
    use(file, pipeType(guidOf(1), 50), 9);
    use(file, pipeType(guidOf(2), 80), 3);
    auto saved = type::saveFile(file, pipes);
    ASSERT_TRUE(saved) << saved.message;
  }
  auto const year2040 = fs::last_write_time(pipes) + std::chrono::hours(24 * 365 * 14);
  fs::last_write_time(pipes, year2040);
  auto const latest = fs::last_write_time(pipes);
  ASSERT_LT(latest, year2040) << "this file system keeps times after 2038";

  type::TypedAdmin first(directory);
  type::TypedAdmin second(directory);
  std::mutex firstWriters;
  std::mutex secondWriters;
  type::ScopedWriteAccess firstAccess(first.fileEntry<FcPipeSegmentType>(), firstWriters);
  type::ScopedWriteAccess secondAccess(second.fileEntry<FcPipeSegmentType>(), secondWriters);
  firstAccess.addTypeObjectUsage(guidOf(1));
  secondAccess.addTypeObjectUsage(guidOf(1));
  auto saved = type::saveFile(firstAccess.entry());
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_EQ(fs::last_write_time(pipes), latest);  // it could not move on
  type::SaveOptions notMerging;
  notMerging.merge = false;
  auto stale = type::saveFile(secondAccess.entry(), notMerging);
  EXPECT_EQ(stale.status, SaveStatus::RefusedChangedOnDisk) << stale.message;
  EXPECT_EQ(usagesOnDisk(directory), 10u);
  auto merged = type::saveFile(secondAccess.entry());
  ASSERT_TRUE(merged) << merged.message;
  EXPECT_TRUE(merged.merged);
  EXPECT_EQ(usagesOnDisk(directory), 11u);

  constexpr int kProcesses = 4;
  constexpr int kSavesEach = 25;
  std::vector<std::unique_ptr<ChildProcess>> savers;
  for (int p = 0; p < kProcesses; ++p) {
    savers.push_back(std::make_unique<ChildProcess>([&] {
      int saves = 0;
      for (int i = 0; i < kSavesEach; ++i) {
        auto result = addOneUsageAndSave(directory);
        while (result.status == SaveStatus::Busy) {
          result = addOneUsageAndSave(directory);
        }
        if (!result.ok()) {
          return 100;
        }
        ++saves;
      }
      return saves;
    }));
  }
  std::uint64_t saves = 0;
  for (auto& saver : savers) {
    auto const status = saver->exitStatus(std::chrono::seconds(120));
    ASSERT_TRUE(status.has_value());
    ASSERT_LE(*status, kSavesEach) << "a save failed for another reason";
    saves += static_cast<std::uint64_t>(*status);
  }
  EXPECT_GT(saves, 0u);
  EXPECT_EQ(saves, std::uint64_t{kProcesses * kSavesEach});
  EXPECT_EQ(usagesOnDisk(directory), 11u + saves);
}

// A sticky world-writable directory (mode 1777, as /tmp) that two users save into. The test runs
// as root and plays the other user through an unprivileged identity (nobody).
class SaveInAStickyDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "playing a second user needs root";
    }
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  }

  // Saves a new file of one pipe type at `path`, as the other user when `asOther`.
  type::SaveResult saveNew(fs::path const& path, bool asOther, type::SaveOptions options = {}) {
    type::FileWithReferenceCounter file;
    use(file, pipeType(guidOf(7), 70));
    if (!asOther) {
      return type::saveFile(file, path, std::nullopt, options);
    }
    UnprivilegedIdentity other;
    EXPECT_TRUE(other.ok());
    return type::saveFile(file, path, std::nullopt, options);
  }

  ReportCapture capture;
  TempDir dir{"orv-sticky"};
  fs::path shared = dir / "shared";
};

// With fs.protected_regular (systemd's default), opening another user's file there with O_CREAT
// is refused even when it exists: every save of the second user failed with "Permission denied",
// new files included.
TEST_F(SaveInAStickyDirectory, SecondUserSavesBesideTheLockFileOfTheFirst) {
  SystemSetting protectedRegular("fs/protected_regular", "1");
  if (!protectedRegular.ok()) {
    GTEST_SKIP() << protectedRegular.why();
  }
  auto mine = saveNew(shared / "FcDuctSegmentType.type", true);
  ASSERT_TRUE(mine) << mine.message;
  struct stat lock {};
  ASSERT_EQ(::stat((shared / kLock).c_str(), &lock), 0);
  ASSERT_NE(lock.st_uid, ::geteuid()) << "the other user's save made the lock file";

  auto theirs = saveNew(shared / "FcPipeSegmentType.type", false);
  ASSERT_TRUE(theirs) << theirs.message;
  EXPECT_EQ(namesIn(shared),
            (std::set<std::string>{"FcDuctSegmentType.type", "FcPipeSegmentType.type", kLock}));
}

// Links that the other user put in the shared directory, by whose link it is and where it leads.
// The kernel (fs.protected_symlinks) follows a link there only for its owner or the directory's;
// saveFile follows the same rule itself, and never creates a file through a link.
TEST_F(SaveInAStickyDirectory, PlantedLinksAreNotFollowed) {
  auto const victim = dir / "victim";
  fs::create_directory(victim);
  auto const existing = dir.writeFile("victim/existing.type", "the victim's own file");
  struct Case {
    char const* what;
    fs::path pointsTo;
    bool plantedByOther;
    SaveStatus expected;
    char const* reason;
  };
  Case const cases[] = {
      {"another user's link to a missing file", victim / "planted.type", true,
       SaveStatus::RefusedLink, "belongs neither to this user nor to the directory's owner"},
      {"another user's link to an existing file", existing, true, SaveStatus::RefusedLink,
       "is not followed"},
      {"this user's link to a missing file", victim / "planted.type", false,
       SaveStatus::RefusedLink, "leads to no file"},
  };
  auto const link = shared / "FcPipeSegmentType.type";
  type::SaveOptions replacing;
  replacing.replace = true;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.plantedByOther) {
      UnprivilegedIdentity other;
      ASSERT_TRUE(other.ok());
      fs::create_symlink(c.pointsTo, link);
    } else {
      fs::create_symlink(c.pointsTo, link);
    }
    auto saved = saveNew(link, false, replacing);
    EXPECT_EQ(saved.status, c.expected);
    EXPECT_THAT(saved.message, HasSubstr(c.reason));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(namesIn(victim), (std::set<std::string>{"existing.type"}));
    EXPECT_EQ(dir.readFile("victim/existing.type"), "the victim's own file");
    fs::remove(link);
  }

  // This user's own link to an existing file is saved through, as anywhere.
  fs::create_symlink(existing, link);
  auto saved = saveNew(link, false, replacing);
  ASSERT_TRUE(saved) << saved.message;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(dir.readFile("victim/existing.type"), "the victim's own file");
}

}  // namespace
}  // namespace orv::test
