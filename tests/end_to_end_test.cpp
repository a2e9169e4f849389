// A client's whole road: typed queries, usages through a scoped write access, saving, and reading
// the saved directory back in a new Admin; and saves that fail without costing the old file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "SaveFile.h"
#include "ScopedWriteAccess.h"
#include "TypedAdmin.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using type::ScopedWriteAccess;
using type::TypedAdmin;

std::set<std::string> namesIn(fs::path const& directory) {
  std::set<std::string> names;
  for (auto const& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(EndToEnd, UsagesSavedAndReadBackByANewAdmin) {
  TempDir dir{"orv-e2e"};
  ReportCapture capture;
  auto const p50 = pipeType(guidOf(50), 50, propertySet("Steel pipe"));
  auto const p80 = pipeType(guidOf(80), 80);
  auto const p100 = pipeType(guidOf(100), 100);
  auto const d1 = ductType(guidOf(1), 400, 200);
  {
    TypedAdmin admin(dir.path());
    std::mutex pipes;
    std::mutex ducts;
    {
      ScopedWriteAccess access(admin.fileEntry<FcPipeSegmentType>(), pipes);
      access.addTypeObject(p50, false);
      access.addTypeObjectUsage(p50->guid);
      access.addTypeObject(p80, false);
      access.addTypeObject(p80, false);
      access.removeTypeObject(p80->guid);
      access.addTypeObject(p100, false);
      access.removeTypeObject(p100->guid);
      auto saved = type::saveFile(access.entry());
      ASSERT_TRUE(saved) << saved.message;
    }
    {
      ScopedWriteAccess access(admin.fileEntry<FcDuctSegmentType>(), ducts);
      access.addTypeObject(d1, false);
      auto saved = type::saveFile(access.entry());
      ASSERT_TRUE(saved) << saved.message;
    }
    EXPECT_TRUE(admin.hasTypeObjectMatchingPredicate<FcPipeSegmentType>(
        [](FcPipeSegmentType const& p) { return p.nominalDiameter == 80; }));
  }
  EXPECT_EQ(namesIn(dir.path()),
            (std::set<std::string>{"FcPipeSegmentType.type", "FcDuctSegmentType.type",
                                   std::string(type::kSaveLockFileName)}));

  TypedAdmin reopened(dir.path());
  auto byDiameter = [&](double diameter) {
    return reopened.getTypeObjectMatchingPredicate<FcPipeSegmentType>(
        [diameter](FcPipeSegmentType const& p) { return p.nominalDiameter == diameter; });
  };
  auto const back50 = byDiameter(50);
  ASSERT_NE(back50, nullptr);
  EXPECT_EQ(back50->guid, p50->guid);
  EXPECT_EQ(back50->name, p50->name);
  ASSERT_EQ(back50->propertySets.size(), 1u);
  EXPECT_EQ(back50->propertySets[0]->properties, p50->propertySets[0]->properties);
  ASSERT_NE(byDiameter(80), nullptr);
  EXPECT_EQ(byDiameter(100), nullptr);

  auto const& pipeFile = *reopened.fileEntry<FcPipeSegmentType>().file;
  EXPECT_EQ(pipeFile.referenceCount(p50->guid), 2u);
  EXPECT_EQ(pipeFile.referenceCount(p80->guid), 1u);
  EXPECT_EQ(pipeFile.referenceCount(p100->guid), 0u);
  EXPECT_EQ(pipeFile.data->typeObjects().size(), 2u);

  auto const duct = reopened.getTypeObjectMatchingPredicate<FcDuctSegmentType>(
      [](FcDuctSegmentType const&) { return true; });
  ASSERT_NE(duct, nullptr);
  EXPECT_EQ(duct->guid, d1->guid);
  EXPECT_EQ(duct->width, 400);
  EXPECT_EQ(reopened.fileEntry<FcDuctSegmentType>().file->referenceCount(d1->guid), 1u);
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

// An old class file X.type and a changed file to save over it.
class FailedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    use(before, pipeType(guidOf(1), 50));
    auto saved = type::saveFile(before, dir / "X.type");
    ASSERT_TRUE(saved) << saved.message;
    written = saved.lastWriteTime;
    oldBytes = dir.readFile("X.type");
    use(after, pipeType(guidOf(2), 80));
  }

  // The old file is as it was, and no temporary file is left beside it (the save lock's file
  // stays by design).
  void expectOldFileIntact() {
    EXPECT_EQ(dir.readFile("X.type"), oldBytes);
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"X.type", std::string(type::kSaveLockFileName)}));
  }

  TempDir dir{"orv-save"};
  type::FileWithReferenceCounter before;
  type::FileWithReferenceCounter after;
  fs::file_time_type written;
  std::string oldBytes;
};

TEST_F(FailedSave, IntoAPathWhoseParentIsARegularFile) {
  auto const blocker = dir.writeFile("not-a-directory", "x");
  auto const target = blocker / "X.type";
  auto saved = type::saveFile(after, target);
  EXPECT_EQ(saved.status, type::SaveStatus::Io);
  EXPECT_THAT(saved.message, HasSubstr(target.string()));
  EXPECT_THAT(saved.message, HasSubstr("Not a directory"));
  EXPECT_EQ(dir.readFile("not-a-directory"), "x");
  EXPECT_EQ(dir.readFile("X.type"), oldBytes);
}

TEST_F(FailedSave, WhenTheDiskFailsPartWay) {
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
  auto saved = type::saveFile(after, dir / "X.type", written, options);
  EXPECT_EQ(saved.status, type::SaveStatus::Io);
  EXPECT_THAT(saved.message, HasSubstr((dir / "X.type").string()));
  EXPECT_THAT(saved.message, HasSubstr("No space left on device"));
  expectOldFileIntact();
}

TEST_F(FailedSave, IntoADirectoryWithoutWritePermission) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: permission bits do not stop writes";
  }
  fs::permissions(dir.path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  auto saved = type::saveFile(after, dir / "X.type", written);
  fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(saved.status, type::SaveStatus::Io);
  EXPECT_THAT(saved.message, HasSubstr((dir / "X.type").string()));
  EXPECT_THAT(saved.message, HasSubstr("Permission denied"));
  expectOldFileIntact();
}

}  // namespace
}  // namespace orv::test
