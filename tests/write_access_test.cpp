// WriteAccess: its reports, how often it asks isLocked, and what it forwards to the entry's file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WriteAccess.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileEntry;
using type::FileWithReferenceCounter;

// A write access whose lock is a fixed answer, counting how often it is asked.
class CountingAccess : public type::WriteAccess {
 public:
  CountingAccess(FileEntry& entry, bool lockedAnswer) : WriteAccess(entry), locked(lockedAnswer) {}
  bool isLocked() const override {
    ++isLockedCalls;
    return locked;
  }

  bool locked;
  mutable int isLockedCalls = 0;
};

FileEntry entryWithFile() {
  FileEntry entry;
  entry.file = std::make_unique<FileWithReferenceCounter>();
  return entry;
}

bool holds(FileWithReferenceCounter const& file, Guid const& guid) {
  for (auto const& t : file.data->typeObjects()) {
    if (t->guid == guid) {
      return true;
    }
  }
  return false;
}

enum class Operation { add, addEmpty, addUsage, addNullUsage, remove };

// Every operation in every state: the reports depend on reporting, the lock and the entry's file;
// what reaches the file depends only on the entry's file (and, for add, a non-empty type object).
TEST(WriteAccess, ReportsAndForwarding) {
  struct Case {
    char const* name;
    Operation operation;
    bool hasFile;
    Report notLocked;               // made first when reporting is on and the access unlocked
    std::vector<Report> otherwise;  // made when reporting is on, locked or not
    std::uint64_t countAfter;       // of the sample's GUID, when the entry has a file
    bool heldAfter;
  };
  Case const cases[] = {
      {"add", Operation::add, true, kAccessAddNotLocked, {}, 1, true},
      {"add empty", Operation::addEmpty, true, kAccessAddNotLocked, {kAccessAddNoType}, 0, false},
      {"add without file",
       Operation::add,
       false,
       kAccessAddNotLocked,
       {kAccessAddNoFile},
       0,
       false},
      {"add empty without file",
       Operation::addEmpty,
       false,
       kAccessAddNotLocked,
       {kAccessAddNoType, kAccessAddNoFile},
       0,
       false},
      // The sample is already used once before these operations.
      {"add usage", Operation::addUsage, true, kAccessUsageNotLocked, {}, 2, true},
      {"add usage of the null GUID: the file itself reports",
       Operation::addNullUsage,
       true,
       kAccessUsageNotLocked,
       {kFileAddNullGuid, kFileNothingToIncrement},
       1,
       true},
      {"add usage without file",
       Operation::addUsage,
       false,
       kAccessUsageNotLocked,
       {kAccessUsageNoFile},
       0,
       false},
      {"remove", Operation::remove, true, kAccessRemoveNotLocked, {}, 0, false},
      {"remove without file",
       Operation::remove,
       false,
       kAccessRemoveNotLocked,
       {kAccessRemoveNoFile},
       0,
       false},
  };
  auto const sample = plainTypeObject(guidOf(7), "sample");
  for (auto const& c : cases) {
    for (bool enabled : {true, false}) {
      for (bool locked : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (enabled ? ", reporting on" : ", reporting off") +
                     (locked ? ", locked" : ", unlocked"));
        FileEntry entry = c.hasFile ? entryWithFile() : FileEntry{};
        bool const preUsed = c.operation != Operation::add && c.operation != Operation::addEmpty;
        if (c.hasFile && preUsed) {
          use(*entry.file, sample);
        }
        ReportCapture capture(enabled);
        CountingAccess access(entry, locked);

        switch (c.operation) {
          case Operation::add:
            access.addTypeObject(sample, false);
            break;
          case Operation::addEmpty:
            access.addTypeObject(nullptr, false);
            break;
          case Operation::addUsage:
            access.addTypeObjectUsage(sample->guid);
            break;
          case Operation::addNullUsage:
            access.addTypeObjectUsage(Guid{});
            break;
          case Operation::remove:
            access.removeTypeObject(sample->guid);
            break;
        }

        std::vector<Report> expected;
        if (enabled) {
          if (!locked) {
            expected.push_back(c.notLocked);
          }
          expected.insert(expected.end(), c.otherwise.begin(), c.otherwise.end());
        }
        EXPECT_EQ(capture.reports(), expected);
        EXPECT_EQ(access.isLockedCalls, enabled ? 1 : 0);
        if (c.hasFile) {
          EXPECT_EQ(entry.file->referenceCount(sample->guid), c.countAfter);
          EXPECT_EQ(holds(*entry.file, sample->guid), c.heldAfter);
        }
      }
    }
  }
}

TEST(WriteAccess, ReportsCarryTheSourcePath) {
  ReportCapture capture;
  FileEntry entry;
  CountingAccess access(entry, false);
  access.removeTypeObject(guidOf(1));
  auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  for (auto const& r : records) {
    EXPECT_EQ(r.sourceFile, kAccessRemoveNotLocked.sourceFile);
  }
}

// The flag reaches File::addTypeObject unchanged: it decides whether a type object already in the
// base file under the same GUID (here one without a usage count) is replaced.
TEST(WriteAccess, AddForwardsTheFlag) {
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    FileEntry entry = entryWithFile();
    entry.file->addTypeObject(plainTypeObject(guidOf(3), "old"), false);
    CountingAccess access(entry, true);
    access.addTypeObject(plainTypeObject(guidOf(3), "new"), replace);
    auto held = entry.file->data->typeObjects();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->name, replace ? "new" : "old");
    EXPECT_EQ(entry.file->referenceCount(guidOf(3)), 1u);
  }
}

// Usages accumulate; the object leaves with its last one; the access keeps no reference of its own.
TEST(WriteAccess, TypeObjectLeavesWithItsLastUsageAndIsNotRetained) {
  ReportCapture capture;
  auto alone = plainTypeObject(guidOf(4), "direct");
  {
    FileWithReferenceCounter direct;
    use(direct, alone);
    // What the file alone keeps of a type object it holds.
    auto const fileShare = alone.use_count() - 1;

    FileEntry entry = entryWithFile();
    CountingAccess access(entry, true);
    auto typeObject = plainTypeObject(guidOf(5), "through access");
    access.addTypeObject(typeObject, false);
    access.addTypeObject(typeObject, false);
    EXPECT_EQ(typeObject.use_count() - 1, fileShare);
    EXPECT_EQ(entry.file->referenceCount(typeObject->guid), 2u);

    access.removeTypeObject(typeObject->guid);
    EXPECT_TRUE(holds(*entry.file, typeObject->guid));
    EXPECT_EQ(entry.file->referenceCount(typeObject->guid), 1u);

    access.removeTypeObject(typeObject->guid);
    EXPECT_FALSE(holds(*entry.file, typeObject->guid));
    EXPECT_EQ(typeObject.use_count(), 1);
  }
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace orv::test
