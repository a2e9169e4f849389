// Usages whose work fails part way: the counts map cannot allocate, the base file's operation
// throws, the write access's lock predicate throws. Each exception must reach the caller as it
// was thrown, and the counts must be where the contract puts them: unchanged when the count's
// own entry could not be made, already changed (and not undone) when the base file failed.
//
// File has no virtual functions to override, so the base file is made to fail through what it
// calls of others, from inside its own operation, as a real failure would: operator new (an
// allocation past the count's node is one of File::addTypeObject's own), and the classId() of an
// entity in the Data (which File::deleteTypeObject asks of every entity it scans).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "WriteAccess.h"
#include "support/AllocationProbe.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileEntry;
using type::FileWithReferenceCounter;

// A file that already holds a library, a Data and one counted bystander.
struct UsedFile {
  FileWithReferenceCounter file;
  std::shared_ptr<FcTypeObject> bystander = pipeType(guidOf(1), 20);
  UsedFile() { use(file, bystander); }
};

TEST(UsageFailure, CountsMapThatCannotAllocateStaysUnchangedAndTheFileUntouched) {
  ReportCapture capture;
  UsedFile used;
  auto const countsBefore = used.file.referenceCounts;
  auto typeObject = pipeType(guidOf(7), 50);
  // The new GUID's entry is the operation's first allocation.
  auto const run = underProbe(1, [&] { used.file.addTypeObjectUsage(typeObject, false); });
  ASSERT_TRUE(run.failed);
  EXPECT_TRUE(run.threwBadAlloc);
  EXPECT_EQ(used.file.referenceCounts, countsBefore);
  EXPECT_EQ(used.file.data->size(), 1u) << "File::addTypeObject was called";
  EXPECT_EQ(used.file.library->typeObjects.size(), 1u) << "File::addTypeObject was called";
  EXPECT_EQ(typeObject.use_count(), 1);
  EXPECT_TRUE(capture.reports().empty());
}

TEST(UsageFailure, FailedFileAddKeepsTheNewCountOfOne) {
  ReportCapture capture;
  std::size_t allocations = 0;
  {
    UsedFile used;
    auto typeObject = pipeType(guidOf(7), 50);
    allocations =
        underProbe(0, [&] { used.file.addTypeObjectUsage(typeObject, false); }).allocations;
  }
  // The first allocation is the count's entry; every later one is File::addTypeObject's.
  ASSERT_GE(allocations, 2u);
  for (std::size_t n = 2; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
    UsedFile used;
    auto typeObject = pipeType(guidOf(7), 50);
    auto const run = underProbe(n, [&] { used.file.addTypeObjectUsage(typeObject, false); });
    ASSERT_TRUE(run.failed);
    EXPECT_TRUE(run.threwBadAlloc);
    EXPECT_EQ(used.file.referenceCount(guidOf(7)), 1u);
    EXPECT_EQ(used.file.referenceCount(guidOf(1)), 1u);
    EXPECT_EQ(used.file.referenceCounts.size(), 2u);
  }
  EXPECT_TRUE(capture.reports().empty());
}

struct EntityFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An entity that is no type object and whose class id cannot be had once armed.
class FailingEntity : public fc::FcBase {
 public:
  std::uint32_t classId() const override {
    if (armed) {
      throw EntityFailure("class id not available");
    }
    return 800;
  }
  bool armed = false;
};

// The entity goes into the Data behind the file's back, after the usages, so that the delete
// rebuilds the file's index and asks every entity for its class id.
TEST(UsageFailure, FailedFileDeleteLeavesTheCountErased) {
  ReportCapture capture;
  FileWithReferenceCounter file;
  use(file, pipeType(guidOf(7), 50));
  use(file, pipeType(guidOf(8), 80), 2);
  auto failing = std::make_shared<FailingEntity>();
  file.data->addEntity(failing);
  failing->armed = true;
  try {
    file.removeTypeObjectUsage(guidOf(7));
    ADD_FAILURE() << "nothing was thrown";
  } catch (EntityFailure const& failure) {
    EXPECT_STREQ(failure.what(), "class id not available");
  }
  failing->armed = false;
  EXPECT_EQ(file.referenceCounts.count(guidOf(7)), 0u);
  EXPECT_EQ(file.referenceCount(guidOf(8)), 2u);
  EXPECT_TRUE(capture.reports().empty());
}

struct LockFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FailingLockAccess : public type::WriteAccess {
 public:
  using WriteAccess::WriteAccess;
  bool isLocked() const override { throw LockFailure("lock state not available"); }
};

// The lock predicate is the first thing each operation asks (while reporting is on): its exception
// leaves the operation before anything reaches the file, and addTypeObject lets its argument go.
TEST(UsageFailure, LockPredicateThatThrowsPassesThroughEveryOperation) {
  ReportCapture capture;
  FileEntry entry;
  entry.file = std::make_unique<FileWithReferenceCounter>();
  use(*entry.file, plainTypeObject(guidOf(1), "counted"), 2);
  FailingLockAccess access(entry);
  auto typeObject = plainTypeObject(guidOf(7), "offered");

  auto expectLockFailure = [](auto&& operation) {
    try {
      operation();
      ADD_FAILURE() << "nothing was thrown";
    } catch (LockFailure const& failure) {
      EXPECT_STREQ(failure.what(), "lock state not available");
    }
  };
  {
    SCOPED_TRACE("addTypeObject");
    expectLockFailure([&] { access.addTypeObject(typeObject, false); });
    EXPECT_EQ(typeObject.use_count(), 1) << "the argument was kept";
    EXPECT_EQ(entry.file->referenceCount(guidOf(7)), 0u);
  }
  {
    SCOPED_TRACE("addTypeObjectUsage");
    expectLockFailure([&] { access.addTypeObjectUsage(guidOf(1)); });
    EXPECT_EQ(entry.file->referenceCount(guidOf(1)), 2u);
  }
  {
    SCOPED_TRACE("removeTypeObject");
    expectLockFailure([&] { access.removeTypeObject(guidOf(1)); });
    EXPECT_EQ(entry.file->referenceCount(guidOf(1)), 2u);
  }
  EXPECT_EQ(entry.file->data->size(), 1u);
  EXPECT_TRUE(capture.reports().empty());
}

}  // namespace
}  // namespace orv::test
