// Lack of memory in read and write: the n-th allocation of the operation fails, for every n up
// to the number the operation makes. std::bad_alloc must leave the operation (it is never turned
// into a result), the object must be in a state the operation allows, and it must still write,
// read and destroy cleanly. Leaks show up under LeakSanitizer in the asan preset.
#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/AllocationProbe.h"
#include "support/FileBytes.h"
#include "support/MemorySink.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileWithReferenceCounter;

void fillWithPipesAndDucts(FileWithReferenceCounter& file) {
  auto shared = propertySet("Steel");
  use(file, pipeType(guidOf(1), 50, shared), 3);
  use(file, ductType(guidOf(2), 400, 200, shared), 1);
  use(file, pipeType(guidOf(3), 80, shared), 2);
}

class AllocationFailure : public ::testing::Test {
 protected:
  AllocationFailure() {
    fillWithPipesAndDucts(good);
    goodBytes = written(good);
  }

  ReportCapture capture;
  FileWithReferenceCounter good;
  std::string goodBytes;
};

// The sinks take their storage up front (MemorySink with a limit): the stream itself never
// allocates, so every failed allocation is one of the library's own.
TEST_F(AllocationFailure, WriteThrowsAndLeavesTheObjectAsItWas) {
  MemorySink probeSink(goodBytes.size());
  std::ostream probeOut(&probeSink);
  bool probeWritten = false;
  // How many allocations write makes when none fails.
  std::size_t const allocations =
      underProbe(0, [&] { probeWritten = good.write(probeOut); }).allocations;
  ASSERT_TRUE(probeWritten);
  ASSERT_GT(allocations, 0u);
  for (std::size_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
    MemorySink sink(goodBytes.size());
    std::ostream out(&sink);
    bool wrote = false;
    auto const run = underProbe(n, [&] { wrote = good.write(out); });
    ASSERT_TRUE(run.failed);
    EXPECT_TRUE(run.threwBadAlloc);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(goodBytes.substr(0, sink.contents().size()), sink.contents()) << "not a prefix";
    EXPECT_EQ(written(good), goodBytes);
  }
  EXPECT_TRUE(capture.reports().empty());
}

// Read may stop anywhere, but its members change only in the order library+data, then counts,
// and the counts only by clearing and then adding complete entries.
void expectAllowedStateAfterFailedRead(FileWithReferenceCounter const& file,
                                       FileWithReferenceCounter const& before,
                                       FileWithReferenceCounter const& good) {
  bool replaced = file.data != before.data;
  EXPECT_EQ(file.library != before.library, replaced) << "library and data replaced apart";
  if (!replaced) {
    EXPECT_EQ(file.referenceCounts, before.referenceCounts);
    return;
  }
  ASSERT_NE(file.library, nullptr);
  EXPECT_EQ(file.data->typeObjects().size(), good.data->typeObjects().size());
  if (file.referenceCounts == before.referenceCounts) {
    return;
  }
  for (auto const& [guid, count] : file.referenceCounts) {
    EXPECT_EQ(good.referenceCount(guid), count) << guid.toString();
  }
}

struct ReadStart {
  char const* name;
  bool holdsContent;
};

void PrintTo(ReadStart const& start, std::ostream* out) {
  *out << start.name;
}

class AllocationFailureInRead : public AllocationFailure,
                                public ::testing::WithParamInterface<ReadStart> {
 protected:
  void prepare(FileWithReferenceCounter& file) const {
    if (GetParam().holdsContent) {
      use(file, plainTypeObject(guidOf(90), "old"), 7);
    }
  }
};

TEST_P(AllocationFailureInRead, ThrowsLeavesAnAllowedStateAndStaysUsable) {
  // Count on a prepared object, but without the preparation's own allocations.
  FileWithReferenceCounter probeTarget;
  prepare(probeTarget);
  std::istringstream probeIn(goodBytes, std::ios::binary);
  bool probeRead = false;
  std::size_t const allocations =
      underProbe(0, [&] { probeRead = probeTarget.read(probeIn); }).allocations;
  ASSERT_TRUE(probeRead);
  ASSERT_GT(allocations, 0u);

  for (std::size_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
    FileWithReferenceCounter file;
    prepare(file);
    FileWithReferenceCounter before;
    before.library = file.library;
    before.data = file.data;
    before.referenceCounts = file.referenceCounts;
    std::istringstream in(goodBytes, std::ios::binary);
    // read gives no answer here: the failed allocation's std::bad_alloc leaves it.
    auto const run = underProbe(n, [&] { (void)file.read(in); });
    ASSERT_TRUE(run.failed);
    EXPECT_TRUE(run.threwBadAlloc);
    expectAllowedStateAfterFailedRead(file, before, good);

    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(file.write(out));
    std::istringstream again(goodBytes, std::ios::binary);
    EXPECT_TRUE(file.read(again));
    EXPECT_EQ(file.referenceCounts, good.referenceCounts);
    EXPECT_EQ(written(file), goodBytes);
  }
  EXPECT_TRUE(capture.reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Starts, AllocationFailureInRead,
                         ::testing::Values(ReadStart{"Fresh", false},
                                           ReadStart{"HoldingContent", true}),
                         [](auto const& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orv::test
