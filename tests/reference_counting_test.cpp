// Usage counting of FileWithReferenceCounter: the state table of every GUID state against the
// three operations, with the reports each cell makes, once with reporting on and once off.
//
// The base file is observed through its content: every case starts with a resident type object
// `first` under the GUID, and the operation under test offers another object `second` with
// flag true. So File::addTypeObject leaves `second` in the file, File::deleteTypeObject leaves
// nothing, and an untouched base file still holds `first`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "support/FileBytes.h"
#include "support/ReportCapture.h"
#include "support/ReportLines.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::FileWithReferenceCounter;

// What the counts map holds for the GUID before the operation.
struct Start {
  std::string name;
  std::optional<std::uint64_t> count;  // nullopt: absent
};
Start const kAbsent{"absent", std::nullopt};
Start const kZero{"zero", 0};
Start const kCountedOne{"counted 1", 1};
Start const kCountedThree{"counted 3", 3};

enum class Operation { AddObject, AddEmptyObject, AddGuid, Remove };
enum class Holder { First, Second, Nothing };

struct Case {
  Start start;
  bool nullGuid;
  Operation operation;
  std::optional<std::uint64_t> count;  // afterwards; nullopt: absent
  Holder holder;                       // which object the base file holds afterwards
  std::vector<Report> reports;
};

std::string describe(Case const& c) {
  static char const* const kOperations[] = {"addTypeObjectUsage(typeObject, true)",
                                            "addTypeObjectUsage(empty, true)",
                                            "addTypeObjectUsage(guid)", "removeTypeObjectUsage"};
  return c.start.name + (c.nullGuid ? " (null GUID)" : "") + " / " +
         kOperations[static_cast<int>(c.operation)];
}

// clang-format off
std::vector<Case> const kStateTable = {
    // start          null   operation                  count afterwards  base file          reports
    {kAbsent,        false, Operation::AddObject,      1,               Holder::Second,  {}},
    {kAbsent,        false, Operation::AddGuid,        std::nullopt,    Holder::First,   {kFileNothingToIncrement}},
    {kAbsent,        false, Operation::Remove,         std::nullopt,    Holder::Nothing, {kFileNothingToRemove, kFileNotMarkedUsed}},
    {kAbsent,        false, Operation::AddEmptyObject, std::nullopt,    Holder::First,   {kFileNoType}},
    {kZero,          false, Operation::AddObject,      1,               Holder::Second,  {}},
    {kZero,          false, Operation::AddGuid,        0,               Holder::First,   {kFileNothingToIncrement}},
    {kZero,          false, Operation::Remove,         std::nullopt,    Holder::Nothing, {kFileNothingToRemove, kFileAlreadyZero}},
    {kCountedOne,    false, Operation::AddObject,      2,               Holder::First,   {}},
    {kCountedOne,    false, Operation::AddGuid,        2,               Holder::First,   {}},
    {kCountedOne,    false, Operation::Remove,         std::nullopt,    Holder::Nothing, {}},
    {kCountedOne,    false, Operation::AddEmptyObject, 1,               Holder::First,   {kFileNoType}},
    {kCountedThree,  false, Operation::AddObject,      4,               Holder::First,   {}},
    {kCountedThree,  false, Operation::AddGuid,        4,               Holder::First,   {}},
    {kCountedThree,  false, Operation::Remove,         2,               Holder::First,   {}},
    // A null GUID is counted like any other; the GUID forms report it on top.
    {kAbsent,        true,  Operation::AddObject,      1,               Holder::Second,  {}},
    {kAbsent,        true,  Operation::AddGuid,        std::nullopt,    Holder::First,   {kFileAddNullGuid, kFileNothingToIncrement}},
    {kAbsent,        true,  Operation::Remove,         std::nullopt,    Holder::Nothing, {kFileRemoveNullGuid, kFileNothingToRemove, kFileNotMarkedUsed}},
    {kZero,          true,  Operation::Remove,         std::nullopt,    Holder::Nothing, {kFileRemoveNullGuid, kFileNothingToRemove, kFileAlreadyZero}},
    {kCountedOne,    true,  Operation::AddObject,      2,               Holder::First,   {}},
    {kCountedOne,    true,  Operation::AddGuid,        2,               Holder::First,   {kFileAddNullGuid}},
    {kCountedOne,    true,  Operation::Remove,         std::nullopt,    Holder::Nothing, {kFileRemoveNullGuid}},
    {kCountedThree,  true,  Operation::Remove,         2,               Holder::First,   {kFileRemoveNullGuid}},
};
// clang-format on

// The type objects the file holds under `guid`, from the Data and from the library.
std::vector<FcTypeObject const*> heldInData(FileWithReferenceCounter const& file, Guid guid) {
  std::vector<FcTypeObject const*> held;
  for (auto const& t : file.data->typeObjects()) {
    if (t->guid == guid) {
      held.push_back(t.get());
    }
  }
  return held;
}
std::vector<FcTypeObject const*> heldInLibrary(FileWithReferenceCounter const& file, Guid guid) {
  std::vector<FcTypeObject const*> held;
  if (file.library) {
    for (auto const& t : file.library->typeObjects) {
      if (t->guid == guid) {
        held.push_back(t.get());
      }
    }
  }
  return held;
}

std::optional<std::uint64_t> countOf(FileWithReferenceCounter const& file, Guid guid) {
  auto entry = file.referenceCounts.find(guid);
  if (entry == file.referenceCounts.end()) {
    return std::nullopt;
  }
  return entry->second;
}

class StateTable : public testing::TestWithParam<bool> {};

TEST_P(StateTable, EveryStateAgainstEveryOperation) {
  bool const reporting = GetParam();
  for (Case const& c : kStateTable) {
    SCOPED_TRACE(describe(c));
    Guid const guid = c.nullGuid ? Guid{} : guidOf(7);
    auto first = pipeType(guid, 50);
    auto second = pipeType(guid, 80);
    // A bystander under another GUID must never be touched.
    auto bystander = pipeType(guidOf(8), 20);

    FileWithReferenceCounter file;
    use(file, bystander);
    if (c.start.count.value_or(0) >= 1) {
      use(file, first, static_cast<int>(*c.start.count));
    } else {
      file.File::addTypeObject(first, false);
      if (c.start.count) {
        file.referenceCounts[guid] = *c.start.count;
      }
    }

    ReportCapture capture(reporting);
    switch (c.operation) {
      case Operation::AddObject:
        file.addTypeObjectUsage(second, true);
        break;
      case Operation::AddEmptyObject: {
        std::shared_ptr<FcTypeObject> empty;
        file.addTypeObjectUsage(empty, true);
        break;
      }
      case Operation::AddGuid:
        file.addTypeObjectUsage(guid);
        break;
      case Operation::Remove:
        file.removeTypeObjectUsage(guid);
        break;
    }

    EXPECT_EQ(capture.reports(), reporting ? c.reports : std::vector<Report>{});
    for (auto const& record : capture.records()) {
      EXPECT_EQ(record.sourceFile, kFileNoType.sourceFile);
      EXPECT_EQ(record.kind, 0);
    }
    EXPECT_EQ(countOf(file, guid), c.count);
    EXPECT_EQ(file.referenceCount(guid), c.count.value_or(0));
    std::vector<FcTypeObject const*> expected;
    if (c.holder == Holder::First) {
      expected = {first.get()};
    } else if (c.holder == Holder::Second) {
      expected = {second.get()};
    }
    EXPECT_EQ(heldInData(file, guid), expected);
    EXPECT_EQ(heldInLibrary(file, guid), expected);
    EXPECT_EQ(countOf(file, bystander->guid), 1u);
    EXPECT_EQ(heldInData(file, bystander->guid), std::vector<FcTypeObject const*>{bystander.get()});
    EXPECT_EQ(file.referenceCounts.size(), 1u + (c.count ? 1u : 0u));
  }
}

INSTANTIATE_TEST_SUITE_P(Reporting, StateTable, testing::Bool(),
                         [](auto const& test) { return test.param ? "On" : "Off"; });

TEST(ReferenceCounting, NewFileCountsNothing) {
  FileWithReferenceCounter file;
  EXPECT_TRUE(file.referenceCounts.empty());
  for (Guid g : {Guid{}, guidOf(1), type::FileWithReferenceCounterGuid}) {
    EXPECT_EQ(file.referenceCount(g), 0u);
  }
  EXPECT_TRUE(file.referenceCounts.empty()) << "referenceCount must insert nothing";
}

// The flag reaches File::addTypeObject unchanged: with a resident type object under the GUID,
// true replaces it and false keeps it.
TEST(ReferenceCounting, FlagIsPassedToTheBaseFile) {
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag ? "flag true" : "flag false");
    FileWithReferenceCounter file;
    auto resident = plainTypeObject(guidOf(3), "resident");
    file.File::addTypeObject(resident, false);
    auto offered = plainTypeObject(guidOf(3), "offered");
    file.addTypeObjectUsage(offered, flag);
    EXPECT_EQ(file.referenceCount(guidOf(3)), 1u);
    auto const* expected = flag ? offered.get() : resident.get();
    EXPECT_EQ(heldInData(file, guidOf(3)), std::vector<FcTypeObject const*>{expected});
    EXPECT_EQ(heldInLibrary(file, guidOf(3)), std::vector<FcTypeObject const*>{expected});
  }
}

// A new file has no library: the first usage makes one and puts the type object into both it
// and the Data; the caller's pointer is neither changed nor taken over.
TEST(ReferenceCounting, FirstUsageFillsAnEmptyFile) {
  FileWithReferenceCounter file;
  auto pipe = pipeType(guidOf(1), 25);
  auto const* raw = pipe.get();
  file.addTypeObjectUsage(pipe, false);
  EXPECT_EQ(pipe.get(), raw);
  ASSERT_TRUE(file.library);
  EXPECT_EQ(heldInLibrary(file, guidOf(1)), std::vector<FcTypeObject const*>{raw});
  EXPECT_EQ(heldInData(file, guidOf(1)), std::vector<FcTypeObject const*>{raw});
}

// The caller's GUID may be the very key of the entry that the last usage erases, or the guid
// member of a type object that only the file still owns; both die during the operation.
TEST(ReferenceCounting, RemoveWithAGuidThatTheOperationReleases) {
  ReportCapture capture;
  {
    FileWithReferenceCounter file;
    use(file, pipeType(guidOf(5), 40));
    file.removeTypeObjectUsage(file.referenceCounts.begin()->first);
    EXPECT_TRUE(file.referenceCounts.empty());
    EXPECT_TRUE(file.data->typeObjects().empty());
  }
  {
    FileWithReferenceCounter file;
    use(file, pipeType(guidOf(5), 40));
    file.referenceCounts.begin()->second = 0;
    file.removeTypeObjectUsage(file.library->typeObjects.front()->guid);
    EXPECT_TRUE(file.referenceCounts.empty());
    EXPECT_TRUE(file.data->typeObjects().empty());
    EXPECT_TRUE(file.library->typeObjects.empty());
  }
  EXPECT_EQ(capture.lines(),
            (std::vector<std::int32_t>{kFileNothingToRemove.line, kFileAlreadyZero.line}));
}

// A client walks the library of a file read with count-0 entries and registers a first usage of
// each element in place, replacing: the argument is the library's own reference, which the
// replacement erases before the type object goes back in. Each object must end up held once,
// by the library and by the Data, never another element in its stead (nor a freed one).
TEST(ReferenceCounting, FirstUsageOfTheLibrarysOwnElementReplacingIt) {
  FileWithReferenceCounter made;
  std::vector<std::shared_ptr<FcTypeObject>> originals;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    originals.push_back(pipeType(guidOf(n), 10.0 * n));
    use(made, originals.back());
  }
  for (auto& [guid, count] : made.referenceCounts) {
    count = 0;
  }
  FileWithReferenceCounter file;
  std::istringstream in(written(made), std::ios::binary);
  ASSERT_TRUE(file.read(in));
  std::vector<FcTypeObject const*> readBack;
  for (auto const& t : file.library->typeObjects) {
    readBack.push_back(t.get());
  }
  ASSERT_EQ(readBack.size(), 3u);

  for (auto const* wanted : readBack) {
    auto& held = file.library->typeObjects;
    auto at =
        std::find_if(held.begin(), held.end(), [&](auto const& t) { return t.get() == wanted; });
    ASSERT_NE(at, held.end());
    file.addTypeObjectUsage(*at, true);
  }

  for (auto const* object : readBack) {
    SCOPED_TRACE(object->guid.toString());
    EXPECT_EQ(file.referenceCount(object->guid), 1u);
    EXPECT_EQ(heldInLibrary(file, object->guid), std::vector<FcTypeObject const*>{object});
    EXPECT_EQ(heldInData(file, object->guid), std::vector<FcTypeObject const*>{object});
  }
}

// A count read from a file may stand at its maximum. A further usage must leave it there: a count
// that wrapped to 0 would let one removal delete a type object still in use.
TEST(ReferenceCounting, CountAtItsMaximumSaturates) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  FileWithReferenceCounter made;
  use(made, pipeType(guidOf(1), 50));
  made.referenceCounts.begin()->second = kMax;
  FileWithReferenceCounter file;
  std::istringstream in(written(made), std::ios::binary);
  ASSERT_TRUE(file.read(in));
  ASSERT_EQ(file.referenceCount(guidOf(1)), kMax);
  auto const* resident = file.library->typeObjects.front().get();

  ReportCapture capture;
  auto another = pipeType(guidOf(1), 80);
  file.addTypeObjectUsage(another, true);
  EXPECT_EQ(file.referenceCount(guidOf(1)), kMax);
  file.addTypeObjectUsage(guidOf(1));
  EXPECT_EQ(file.referenceCount(guidOf(1)), kMax);
  EXPECT_EQ(heldInData(file, guidOf(1)), std::vector<FcTypeObject const*>{resident});

  file.removeTypeObjectUsage(guidOf(1));
  EXPECT_EQ(file.referenceCount(guidOf(1)), kMax - 1);
  EXPECT_EQ(heldInData(file, guidOf(1)), std::vector<FcTypeObject const*>{resident});
  EXPECT_EQ(heldInLibrary(file, guidOf(1)), std::vector<FcTypeObject const*>{resident});
  EXPECT_TRUE(capture.reports().empty());
}

// Usage counts live and die with their GUID: a run of additions and removals over several GUIDs
// leaves each GUID's count and presence in the file consistent with the usages registered.
TEST(ReferenceCounting, UsagesOfSeveralGuidsStayIndependent) {
  ReportCapture capture;
  FileWithReferenceCounter file;
  std::vector<std::shared_ptr<FcTypeObject>> types;
  for (std::uint32_t n = 0; n < 4; ++n) {
    types.push_back(plainTypeObject(guidOf(n)));
    use(file, types.back(), static_cast<int>(n) + 1);
  }
  for (std::uint32_t n = 0; n < 4; ++n) {
    file.removeTypeObjectUsage(guidOf(n));
    file.addTypeObjectUsage(guidOf(n));
    file.removeTypeObjectUsage(guidOf(n));
  }
  for (std::uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(file.referenceCount(guidOf(n)), n);
    EXPECT_EQ(heldInData(file, guidOf(n)).size(), n == 0 ? 0u : 1u);
  }
  // The first GUID lost its last usage in the first round, so its addTypeObjectUsage(guid)
  // found nothing to increment and the second removal found nothing to remove.
  EXPECT_EQ(capture.lines(),
            (std::vector<std::int32_t>{kFileNothingToIncrement.line, kFileNothingToRemove.line,
                                       kFileNotMarkedUsed.line}));
}

// The counts map is ordered by the Guid order, not by the stored bytes.
TEST(ReferenceCounting, KeysAscendInTheGuidOrder) {
  FileWithReferenceCounter file;
  Guid const data1Small{0x00000001, 0, 0, {}};
  Guid const data1Large{0x00000100, 0, 0, {}};
  Guid const data4Low{0x10, 0, 0, {0x7F}};
  Guid const data4High{0x10, 0, 0, {0x80}};
  for (Guid g : {data4High, data1Large, data4Low, data1Small}) {
    use(file, plainTypeObject(g));
  }
  std::vector<Guid> keys;
  for (auto const& [key, count] : file.referenceCounts) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<Guid>{data1Small, data4Low, data4High, data1Large}));
}

}  // namespace
}  // namespace orv::test
