// Admin's predicate queries: which candidates the predicate sees, which one is the answer, and
// what an empty, throwing or re-entrant predicate does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "TypedAdmin.h"
#include "support/AdminProbe.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A class file FcTypeObject.type of five type objects of three classes.
class AdminQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(writeClassFile(
        dir / "FcTypeObject.type",
        {plainTypeObject(guidOf(1), "p1"), pipeType(guidOf(2), 50), ductType(guidOf(3), 200, 100),
         pipeType(guidOf(4), 80), plainTypeObject(guidOf(5), "p5")}));
    for (auto const& t : admin.fileEntryBase(typeid(FcTypeObject)).file->data->typeObjects()) {
      order.push_back(t->guid);
    }
    ASSERT_EQ(order.size(), 5u);
  }

  // A predicate that records every candidate it sees and accepts those in `accepted`.
  type::Admin::Predicate recording(std::set<Guid> accepted) {
    return [this, accepted = std::move(accepted)](FcTypeObject const& t) {
      seen.push_back(t.guid);
      return accepted.count(t.guid) > 0;
    };
  }

  TempDir dir{"orv-query"};
  ReportCapture capture;
  QueryAdmin admin{dir.path()};
  std::vector<Guid> order;  // the candidates in container order
  std::vector<Guid> seen;
};

TEST_F(AdminQuery, EveryCandidateOnceInContainerOrderAndTheLastMatchWins) {
  struct Case {
    char const* name;
    std::vector<std::size_t> matching;  // positions in container order
  };
  Case const cases[] = {
      {"none", {}},    {"first only", {0}},      {"last only", {4}},
      {"two", {1, 3}}, {"all", {0, 1, 2, 3, 4}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<Guid> accepted;
    for (auto position : c.matching) {
      accepted.insert(order[position]);
    }

    seen.clear();
    EXPECT_EQ(admin.hasTypeObjectMatchingPredicateBase(typeid(FcTypeObject), recording(accepted)),
              !c.matching.empty());
    EXPECT_EQ(seen, order);

    seen.clear();
    auto match =
        admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), recording(accepted));
    EXPECT_EQ(seen, order);
    if (c.matching.empty()) {
      EXPECT_EQ(match, nullptr);
    } else {
      ASSERT_NE(match, nullptr);
      EXPECT_EQ(match->guid, order[c.matching.back()]);
    }
  }
  EXPECT_THAT(capture.reports(), IsEmpty());
}

// The type names the file only: a pipe file's ducts are candidates too, and only the typed front
// end filters them out.
TEST_F(AdminQuery, CandidatesAreNotFilteredByTheQueriedType) {
  using fc::core::kernel::FcPipeSegmentType;
  ASSERT_NO_FATAL_FAILURE(writeClassFile(
      dir / "FcPipeSegmentType.type",
      {pipeType(guidOf(10), 50), ductType(guidOf(11), 1, 1), pipeType(guidOf(12), 80)}));
  QueryAdmin base(dir.path());
  auto any = base.getTypeObjectMatchingPredicateBase(typeid(FcPipeSegmentType), recording({}));
  EXPECT_EQ(any, nullptr);
  EXPECT_EQ(seen.size(), 3u);

  type::TypedAdmin typed(dir.path());
  int calls = 0;
  auto pipe = typed.getTypeObjectMatchingPredicate<FcPipeSegmentType>(
      [&](FcPipeSegmentType const&) { return ++calls > 0; });
  EXPECT_EQ(calls, 2);
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(pipe->nominalDiameter, 80);
}

TEST_F(AdminQuery, EmptyPredicateThrowsOnlyWhenThereIsACandidate) {
  EXPECT_THROW(admin.hasTypeObjectMatchingPredicateBase(typeid(FcTypeObject), {}),
               std::bad_function_call);
  EXPECT_THROW(admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), {}),
               std::bad_function_call);

  using fc::core::kernel::FcDuctSegmentType;  // no class file: no candidates
  EXPECT_FALSE(admin.hasTypeObjectMatchingPredicateBase(typeid(FcDuctSegmentType), {}));
  EXPECT_EQ(admin.getTypeObjectMatchingPredicateBase(typeid(FcDuctSegmentType), {}), nullptr);
  EXPECT_THAT(capture.reports(), IsEmpty());
}

TEST_F(AdminQuery, ThrowingPredicateLeavesTheEntryUsable) {
  type::FileEntry const* entry = &admin.fileEntryBase(typeid(FcTypeObject));
  auto throwsAtSecond = [calls = 0](FcTypeObject const&) mutable {
    if (++calls == 2) {
      throw std::runtime_error("predicate failed");
    }
    return true;
  };
  EXPECT_THROW(admin.hasTypeObjectMatchingPredicateBase(typeid(FcTypeObject), throwsAtSecond),
               std::runtime_error);
  EXPECT_THROW(admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), throwsAtSecond),
               std::runtime_error);

  // The registry lock was released and the entry kept: the next query finds the same entry.
  auto match =
      admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), recording({order[2]}));
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(match->guid, order[2]);
  EXPECT_EQ(&admin.fileEntryBase(typeid(FcTypeObject)), entry);
}

TEST_F(AdminQuery, PredicateMayQueryTheSameAdminAgain) {
  using fc::core::kernel::FcPipeSegmentType;
  int inner = 0;
  auto reentrant = [&](FcTypeObject const& t) {
    // Same class (registered) and another class (a first query, which loads under the lock).
    bool again = admin.hasTypeObjectMatchingPredicateBase(
        typeid(FcTypeObject), [&](FcTypeObject const& u) { return u.guid == t.guid; });
    auto other = admin.getTypeObjectMatchingPredicateBase(typeid(FcPipeSegmentType),
                                                          [](FcTypeObject const&) { return true; });
    ++inner;
    return again && other == nullptr && t.guid == order[1];
  };
  auto match = admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), reentrant);
  EXPECT_EQ(inner, 5);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(match->guid, order[1]);
}

// The registry never makes an entry without a file, so only a subclass can show how the get
// query treats one: a report (kQueryNoFile) while reporting is on, and answer empty either way.
TEST_F(AdminQuery, EntryWithoutFileAnswersEmpty) {
  admin.fileEntryBase(typeid(FcTypeObject)).file.reset();
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "reporting on" : "reporting off");
    ReportCapture reporting(enabled);
    seen.clear();
    EXPECT_FALSE(admin.hasTypeObjectMatchingPredicateBase(typeid(FcTypeObject), recording({})));
    EXPECT_THAT(reporting.reports(), IsEmpty());
    EXPECT_EQ(admin.getTypeObjectMatchingPredicateBase(typeid(FcTypeObject), recording({})),
              nullptr);
    EXPECT_THAT(seen, IsEmpty());
    if (enabled) {
      EXPECT_THAT(
          reporting.reports(),
          ElementsAre(kQueryNoFile.with("No file entry to get type object from for FcTypeObject")));
      EXPECT_EQ(reporting.records().at(0).sourceFile, kQueryNoFile.sourceFile);
    } else {
      EXPECT_THAT(reporting.reports(), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace orv::test
