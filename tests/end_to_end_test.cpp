// A client's whole road: typed queries, usages through a scoped write access, saving, and reading
// the saved directory back in a new Admin. Saves that fail without costing the old file are in
// save_faults_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

using type::ScopedWriteAccess;
using type::TypedAdmin;

// Checks one round trip by usage counts: each pipe gets a different mix of adds and removals, and
// the counts expected at the end follow from those calls.
TEST(EndToEnd, UsagesSavedAndReadBackByANewAdmin) {
  TempDir dir{"orv-e2e"};
  ReportCapture capture;
  auto const p50 = pipeType(guidOf(50), 50, propertySet("Steel pipe"));
  auto const p80 = pipeType(guidOf(80), 80);
  auto const p100 = pipeType(guidOf(100), 100);
  auto const d1 = ductType(guidOf(1), 400, 200);
  {
    // This admin lives only in the inner block, so it is gone before the directory is reopened and
    // the later checks cannot be answered from its memory.
    TypedAdmin admin(dir.path());
    std::mutex pipes;
    std::mutex ducts;
    {
      ScopedWriteAccess access(admin.fileEntry<FcPipeSegmentType>(), pipes);
      access.addTypeObject(p50, false);
      // Second usage of p50 after the add, so its count must come back as 2.
      access.addTypeObjectUsage(p50->guid);
      access.addTypeObject(p80, false);
      access.addTypeObject(p80, false);
      // Two adds less one removal leave p80 with one usage, so it must stay in the file.
      access.removeTypeObject(p80->guid);
      access.addTypeObject(p100, false);
      // One add and one removal bring p100 to zero usages, so it must be absent after reading
      // back.
      access.removeTypeObject(p100->guid);
      // Saved while the access is still open, through the entry it holds.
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
  // Compares the whole set of names, so any additional file left behind by a save fails too.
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
  // Asserted rather than expected, because the next line indexes the first set.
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
  // Width and height differ (400 and 200), so swapping them on the way would show.
  EXPECT_EQ(duct->width, 400);
  EXPECT_EQ(reopened.fileEntry<FcDuctSegmentType>().file->referenceCount(d1->guid), 1u);
  // The capture was created before both admins, so this covers writing as well as reading back.
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace orv::test
