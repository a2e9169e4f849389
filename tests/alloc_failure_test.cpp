// Lack of memory in read and write: the n-th allocation of the operation fails, for every n up
// to the number the operation makes. std::bad_alloc must leave the operation (it is never turned
// into a result), the object must be in a state the operation allows, and it must still write,
// read and destroy cleanly. Leaks show up under LeakSanitizer in the asan preset.
#include <gtest/gtest.h>

#include <istream>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>

#include "TypeObjectFileWithReferenceCounter.h"
#include "golden/FileBytes.h"
#include "support/AllocationProbe.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileWithReferenceCounter;

// An output buffer over storage reserved up front: the stream itself never allocates, so every
// failed allocation is one of the library's own.
class ReservedSink : public std::streambuf {
 public:
  explicit ReservedSink(std::size_t capacity) : storage(capacity, '\0') {
    setp(storage.data(), storage.data() + storage.size());
  }
  std::string bytes() const { return std::string(pbase(), pptr()); }

 private:
  std::string storage;
};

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

  // How many allocations `operation` makes when none fails.
  template <class Operation>
  static std::size_t allocationsOf(Operation&& operation) {
    AllocationProbe probe;
    operation();
    return probe.stats().count;
  }

  struct Outcome {
    bool allocationFailed = false;
    bool threwBadAlloc = false;
  };
  // Runs `operation` with its n-th allocation failing. No test macro runs under the probe: their
  // own allocations would be counted, and failed, with the operation's.
  template <class Operation>
  static Outcome failingAllocation(std::size_t n, Operation&& operation) {
    Outcome outcome;
    AllocationProbe probe(n);
    try {
      operation();
    } catch (std::bad_alloc const&) {
      outcome.threwBadAlloc = true;
    }
    outcome.allocationFailed = probe.failed();
    return outcome;
  }

  ReportCapture capture;
  FileWithReferenceCounter good;
  std::string goodBytes;
};

TEST_F(AllocationFailure, WriteThrowsAndLeavesTheObjectAsItWas) {
  ReservedSink probeSink(goodBytes.size());
  std::ostream probeOut(&probeSink);
  bool probeWritten = false;
  std::size_t const allocations = allocationsOf([&] { probeWritten = good.write(probeOut); });
  ASSERT_TRUE(probeWritten);
  ASSERT_GT(allocations, 0u);
  for (std::size_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
    ReservedSink sink(goodBytes.size());
    std::ostream out(&sink);
    bool wrote = false;
    auto outcome = failingAllocation(n, [&] { wrote = good.write(out); });
    ASSERT_TRUE(outcome.allocationFailed);
    EXPECT_TRUE(outcome.threwBadAlloc);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(goodBytes.substr(0, sink.bytes().size()), sink.bytes()) << "not a prefix";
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
  std::size_t const allocations = allocationsOf([&] { probeRead = probeTarget.read(probeIn); });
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
    auto outcome = failingAllocation(n, [&] { (void)file.read(in); });
    ASSERT_TRUE(outcome.allocationFailed);
    EXPECT_TRUE(outcome.threwBadAlloc);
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
