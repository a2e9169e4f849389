// The three-way merge of class files (ClassFileMerge): one table of a type object's states on
// base, ours and theirs, each row merged both ways round; the library's fields and the other
// entities; conflicts that change nothing; identity and in-place changes; and the merge's
// properties over seeded random files, compared through an account of their content that owes
// nothing to the merge's own digests.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ClassFileMerge.h"
#include "MergeBase.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "support/FileBytes.h"
#include "support/RandomContent.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::ClassFileMerge;
using type::FileWithReferenceCounter;
using type::MergeBase;
using type::MergeConflict;
using Kind = MergeConflict::Kind;
using Count = std::optional<std::uint64_t>;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A copy with objects of its own, as reading the file from disk gives it.
std::unique_ptr<FileWithReferenceCounter> copyOf(FileWithReferenceCounter const& file) {
  return readBack(written(file));
}

char const* kindName(Kind kind) {
  switch (kind) {
    case Kind::CountBelowZero:
      return "CountBelowZero";
    case Kind::CountTooLarge:
      return "CountTooLarge";
    case Kind::TypeObject:
      return "TypeObject";
    case Kind::Library:
      return "Library";
    case Kind::Entity:
      return "Entity";
    case Kind::DuplicateGuid:
      return "DuplicateGuid";
  }
  return "?";
}

// A conflict as the tests compare it: kind, GUID, field and counts; `mirrored` swaps the sides.
std::string describe(MergeConflict const& c, bool mirrored = false) {
  auto count = [](Count n) { return n ? std::to_string(*n) : std::string("none"); };
  auto const& ours = mirrored ? c.counts.theirs : c.counts.ours;
  auto const& theirs = mirrored ? c.counts.ours : c.counts.theirs;
  return std::string(kindName(c.kind)) + " " + c.guid.toString() + " " + std::string(c.field) +
         " " + count(c.counts.base) + "/" + count(ours) + "/" + count(theirs);
}

std::vector<std::string> described(ClassFileMerge const& merge, bool mirrored = false) {
  std::vector<std::string> out;
  for (auto const& conflict : merge.conflicts()) {
    out.push_back(describe(conflict, mirrored));
  }
  return out;
}

// ---- The table ------------------------------------------------------------------------------

// The type object under test on one side: its record by letter ('-' none; 'B' the base's pipe,
// 'X' and 'Y' two other diameters, 'Z' a duct: another class), and its count.
struct State {
  char record = '-';
  Count count;
};

Guid const kGuid = guidOf(7);
Guid const kBystander = guidOf(8);

// Each letter's record, named alike: they differ in the class and number fields only.
std::shared_ptr<FcTypeObject> recordOf(char letter) {
  double const diameter = letter == 'B' ? 50.0 : letter == 'X' ? 65.0 : 80.0;
  auto record = letter == 'Z' ? ductType(kGuid, 200.0, 100.0, propertySet("Steel"))
                              : pipeType(kGuid, diameter, propertySet("Steel"));
  record->name = "Pipe";
  return record;
}

// The letter of the record `file` holds under kGuid, by value: '-' when none.
char letterIn(FileWithReferenceCounter const& file) {
  for (auto const& typeObject : file.data->typeObjects()) {
    if (typeObject->guid != kGuid) {
      continue;
    }
    if (auto const* pipe = dynamic_cast<FcPipeSegmentType const*>(typeObject.get())) {
      return pipe->nominalDiameter == 50.0 ? 'B' : pipe->nominalDiameter == 65.0 ? 'X' : 'Y';
    }
    return 'Z';
  }
  return '-';
}

std::shared_ptr<FcTypeObject> objectIn(FileWithReferenceCounter const& file, Guid const& guid) {
  for (auto const& typeObject : file.data->typeObjects()) {
    if (typeObject->guid == guid) {
      return typeObject;
    }
  }
  return nullptr;
}

Count countIn(FileWithReferenceCounter const& file, Guid const& guid) {
  auto const found = file.referenceCounts.find(guid);
  return found == file.referenceCounts.end() ? Count() : Count(found->second);
}

// A file of the state, with a bystander that no side touches; each file has objects of its own.
std::unique_ptr<FileWithReferenceCounter> fileOf(State const& state) {
  auto file = std::make_unique<FileWithReferenceCounter>();
  use(*file, plainTypeObject(kBystander, "bystander"));
  if (state.record != '-') {
    file->addTypeObject(recordOf(state.record), false);
  }
  if (state.count) {
    file->referenceCounts[kGuid] = *state.count;
  }
  return file;
}

struct Row {
  char const* what;
  State base, ours, theirs;
  State merged;                        // when there is no conflict
  std::vector<std::string> conflicts;  // as describe() gives them, GUID left out
};

std::string const G = kGuid.toString();

std::vector<Row> const kRows = {
    {"nobody has it", {}, {}, {}, {}, {}},
    {"ours adds it", {}, {'X', 1}, {}, {'X', 1}, {}},
    {"both add it alike", {}, {'X', 1}, {'X', 2}, {'X', 3}, {}},
    {"both add it differently",
     {},
     {'X', 1},
     {'Y', 1},
     {},
     {"TypeObject " + G + " nominalDiameter none/none/none"}},
    {"ours adds it with a stored zero", {}, {'X', 0}, {}, {'X', 0}, {}},
    {"nobody touches it", {'B', 2}, {'B', 2}, {'B', 2}, {'B', 2}, {}},
    {"ours adds a usage, theirs releases one", {'B', 2}, {'B', 3}, {'B', 1}, {'B', 2}, {}},
    {"both release a usage: a zero, and the type object stays",
     {'B', 2},
     {'B', 1},
     {'B', 1},
     {'B', 0},
     {}},
    {"ours releases the last usage", {'B', 1}, {}, {'B', 1}, {}, {}},
    {"ours releases the last usage, theirs adds one", {'B', 1}, {}, {'B', 2}, {'B', 1}, {}},
    {"both release the last usage",
     {'B', 1},
     {},
     {},
     {},
     {"CountBelowZero " + G + "  1/none/none"}},
    {"ours changes it", {'B', 2}, {'X', 2}, {'B', 2}, {'X', 2}, {}},
    {"ours changes it, theirs adds a usage", {'B', 2}, {'X', 2}, {'B', 3}, {'X', 3}, {}},
    {"ours changes it, theirs releases a usage", {'B', 2}, {'X', 2}, {'B', 1}, {'X', 1}, {}},
    {"both change it alike", {'B', 2}, {'X', 2}, {'X', 2}, {'X', 2}, {}},
    {"both change it differently",
     {'B', 2},
     {'X', 2},
     {'Y', 2},
     {},
     {"TypeObject " + G + " nominalDiameter none/none/none"}},
    {"ours changes its class, theirs its diameter",
     {'B', 2},
     {'Z', 2},
     {'X', 2},
     {},
     {"TypeObject " + G + " class none/none/none"}},
    {"ours changes it, theirs releases the last usage", {'B', 1}, {'X', 1}, {}, {}, {}},
    {"ours changes it and adds a usage, theirs releases the last",
     {'B', 1},
     {'X', 2},
     {},
     {'X', 1},
     {}},
    {"a stored zero nobody touches", {'B', 0}, {'B', 0}, {'B', 0}, {'B', 0}, {}},
    {"ours drops a stored zero", {'B', 0}, {}, {'B', 0}, {}, {}},
    {"a type object without a count", {'B', {}}, {'B', {}}, {'B', {}}, {'B', {}}, {}},
    {"a count without a type object", {'-', 5}, {'-', 6}, {'-', 5}, {'-', 6}, {}},
    {"counts at the largest", {'B', kMax}, {'B', kMax}, {'B', kMax}, {'B', kMax}, {}},
    {"counts past the largest",
     {'B', 1},
     {'B', kMax},
     {'B', 2},
     {},
     {"CountTooLarge " + G + "  1/" + std::to_string(kMax) + "/2"}},
    {"both release more than there were and change it differently",
     {'B', 2},
     {'X', 0},
     {'Y', 0},
     {},
     {"CountBelowZero " + G + "  2/0/0", "TypeObject " + G + " nominalDiameter none/none/none"}},
};

void PrintTo(Row const& row, std::ostream* out) {
  *out << row.what;
}

class MergeTable : public ::testing::TestWithParam<std::tuple<Row, bool>> {};

TEST_P(MergeTable, MergesOneTypeObject) {
  auto const& [row, swapped] = GetParam();
  State const& ours = swapped ? row.theirs : row.ours;
  State const& theirs = swapped ? row.ours : row.theirs;
  auto const baseFile = fileOf(row.base);
  auto const oursFile = fileOf(ours);
  auto const theirsFile = fileOf(theirs);
  auto const oursBefore = written(*oursFile);
  auto const oursObject = objectIn(*oursFile, kGuid);
  auto const bystander = objectIn(*oursFile, kBystander);

  ClassFileMerge merge(MergeBase::of(*baseFile), *oursFile, *theirsFile);
  ASSERT_EQ(described(merge, swapped), row.conflicts);
  if (!merge.merged()) {
    EXPECT_THROW(merge.applyTo(*oursFile), std::logic_error);
    EXPECT_EQ(written(*oursFile), oursBefore) << "a merge with conflicts changed ours";
    return;
  }
  merge.applyTo(*oursFile);
  EXPECT_EQ(letterIn(*oursFile), row.merged.record);
  EXPECT_EQ(countIn(*oursFile, kGuid), row.merged.count);
  EXPECT_EQ(MergeBase::of(*oursFile), merge.result());
  EXPECT_EQ(MergeBase::of(*theirsFile), merge.theirsAsBase());
  // Ours' objects stay where ours' record is the merge's; theirs' come in where theirs' is.
  EXPECT_EQ(objectIn(*oursFile, kBystander), bystander);
  auto const now = objectIn(*oursFile, kGuid);
  if (row.merged.record != '-' && row.merged.record == ours.record) {
    EXPECT_EQ(now, oursObject) << "ours' type object lost its identity";
  } else if (row.merged.record != '-') {
    EXPECT_EQ(now, objectIn(*theirsFile, kGuid)) << "not theirs' type object";
  }
  EXPECT_EQ(merge.changesOurs(), written(*oursFile) != oursBefore);
}

INSTANTIATE_TEST_SUITE_P(States, MergeTable,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Bool()),
                         [](auto const& test) {
                           std::string name = std::get<0>(test.param).what;
                           for (auto& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name + (std::get<1>(test.param) ? "_swapped" : "");
                         });

// ---- The library, the other entities, what a conflict carries ----------------------------

TEST(ClassFileMerge, LibraryFieldsMergeThreeWays) {
  struct Case {
    char const* base;
    char const* ours;
    char const* theirs;
    char const* merged;  // null: a conflict on "name"
  };
  Case const cases[] = {
      {"a", "a", "b", "b"}, {"a", "b", "a", "b"}, {"a", "b", "b", "b"}, {"a", "b", "c", nullptr}};
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.base) + "/" + c.ours + "/" + c.theirs);
    auto named = [](char const* name) {
      auto file = fileOf({});
      file->library->name = name;
      return file;
    };
    auto const base = named(c.base);
    auto const ours = named(c.ours);
    auto const theirs = named(c.theirs);
    ClassFileMerge merge(MergeBase::of(*base), *ours, *theirs);
    if (!c.merged) {
      ASSERT_EQ(merge.conflicts().size(), 1u);
      auto const& conflict = merge.conflicts().front();
      EXPECT_EQ(conflict.kind, Kind::Library);
      EXPECT_EQ(conflict.field, "name");
      auto name = [](auto const& library) {
        return std::static_pointer_cast<FcProjectLibrary const>(library)->name;
      };
      EXPECT_EQ(name(conflict.entities.base), "a");
      EXPECT_EQ(name(conflict.entities.ours), "b");
      EXPECT_EQ(name(conflict.entities.theirs), "c");
      continue;
    }
    merge.applyTo(*ours);
    EXPECT_EQ(ours->library->name, c.merged);
  }
}

TEST(ClassFileMerge, AFileThatWasNotThereMergesWithTwoThatAddedTypeObjects) {
  // Two instances that each started a class file: no library in the base counts as a new one.
  auto ours = std::make_unique<FileWithReferenceCounter>();
  use(*ours, pipeType(guidOf(1), 50.0), 2);
  auto theirs = std::make_unique<FileWithReferenceCounter>();
  use(*theirs, pipeType(guidOf(2), 65.0), 3);
  ClassFileMerge merge(MergeBase(), *ours, *theirs);
  ASSERT_TRUE(merge.merged());
  merge.applyTo(*ours);
  EXPECT_EQ(ours->referenceCounts,
            (FileWithReferenceCounter::ReferenceCounts{{guidOf(1), 2}, {guidOf(2), 3}}));
  EXPECT_EQ(ours->data->typeObjects().size(), 2u);
}

TEST(ClassFileMerge, OtherEntitiesMergeAsAMultisetByValue) {
  // Property sets in the Data, told apart by name: each file holds its own objects.
  auto fileHolding = [](std::vector<char const*> const& names) {
    auto file = fileOf({});
    for (auto const* name : names) {
      file->data->addEntity(propertySet(name));
    }
    return file;
  };
  auto namesIn = [](FileWithReferenceCounter const& file) {
    std::multiset<std::string> out;
    for (auto const& entity : file.data->entities()) {
      if (auto const* set = dynamic_cast<FcPropertySet const*>(entity.get())) {
        out.insert(set->name);
      }
    }
    return out;
  };
  {
    // Theirs took P out, ours added Q.
    auto const base = fileHolding({"P"});
    auto const ours = fileHolding({"P", "Q"});
    auto const theirs = fileHolding({});
    ClassFileMerge merge(MergeBase::of(*base), *ours, *theirs);
    ASSERT_TRUE(merge.merged());
    merge.applyTo(*ours);
    EXPECT_EQ(namesIn(*ours), (std::multiset<std::string>{"Q"}));
  }
  {
    // Ours holds P twice, theirs took it out: both changed how often, differently.
    auto const base = fileHolding({"P"});
    auto const ours = fileHolding({"P", "P"});
    auto const theirs = fileHolding({});
    ClassFileMerge merge(MergeBase::of(*base), *ours, *theirs);
    ASSERT_EQ(merge.conflicts().size(), 1u);
    auto const& conflict = merge.conflicts().front();
    EXPECT_EQ(describe(conflict), "Entity " + Guid{}.toString() + "  1/2/0");
    ASSERT_NE(conflict.entities.ours, nullptr);
    EXPECT_EQ(std::static_pointer_cast<FcPropertySet const>(conflict.entities.ours)->name, "P");
    EXPECT_EQ(conflict.entities.theirs, nullptr);
  }
}

TEST(ClassFileMerge, ATypeObjectConflictCarriesTheThreeRecords) {
  auto const base = fileOf({'B', 2});
  auto const ours = fileOf({'X', 2});
  auto const theirs = fileOf({'Y', 2});
  ClassFileMerge merge(MergeBase::of(*base), *ours, *theirs);
  ASSERT_EQ(merge.conflicts().size(), 1u);
  auto const& conflict = merge.conflicts().front();
  EXPECT_EQ(conflict.guid, kGuid);
  EXPECT_EQ(conflict.entities.base, objectIn(*base, kGuid));
  EXPECT_EQ(conflict.entities.ours, objectIn(*ours, kGuid));
  EXPECT_EQ(conflict.entities.theirs, objectIn(*theirs, kGuid));
  EXPECT_FALSE(conflict.baseValueLost);
}

TEST(ClassFileMerge, PropertySetsCompareByWhatTheyHold) {
  auto const base = fileOf({'B', 1});
  auto const ours = fileOf({'B', 1});
  auto const theirs = fileOf({'B', 1});
  // Theirs' record differs from the base's only inside its property set.
  objectIn(*theirs, kGuid)->propertySets.front()->properties["Material"] = "Copper";
  ClassFileMerge merge(MergeBase::of(*base), *ours, *theirs);
  ASSERT_TRUE(merge.merged());
  merge.applyTo(*ours);
  EXPECT_EQ(objectIn(*ours, kGuid), objectIn(*theirs, kGuid)) << "theirs' change was not taken";
}

TEST(ClassFileMerge, ASideWithTwoTypeObjectsOfOneGuidIsAConflict) {
  auto const base = fileOf({'B', 1});
  auto const ours = fileOf({'B', 1});
  auto const theirs = fileOf({'B', 1});
  // Two of one GUID, as a crafted file can hold them: the Data and the library list both.
  auto second = recordOf('X');
  theirs->data->addEntity(second);
  theirs->library->typeObjects.push_back(second);
  ClassFileMerge merge(MergeBase::of(*base), *ours, *theirs);
  EXPECT_EQ(described(merge), (std::vector<std::string>{"DuplicateGuid " + G + "  1/1/2"}));
}

TEST(ClassFileMerge, ApplyingIsForTheFileMergedAsOursAndOnce) {
  auto const base = fileOf({'B', 1});
  auto const ours = fileOf({'B', 2});
  auto const theirs = fileOf({'B', 1});
  auto const other = fileOf({'B', 1});
  ClassFileMerge merge(MergeBase::of(*base), *ours, *theirs);
  EXPECT_THROW(merge.applyTo(*other), std::logic_error);
  merge.applyTo(*ours);
  EXPECT_THROW(merge.applyTo(*ours), std::logic_error);
  EXPECT_EQ(countIn(*ours, kGuid), Count(2));
}

// ---- Identity and changes in place -------------------------------------------------------

TEST(ClassFileMerge, OursKeepsItsObjectsAndTakesTheirsWhereTheyChanged) {
  // The base is ours as it was loaded: the same objects, as an entry keeps it.
  auto const ours = fileOf({'B', 2});
  use(*ours, pipeType(guidOf(9), 40.0), 1);
  MergeBase const base = MergeBase::of(*ours);
  auto const theirs = copyOf(*ours);
  auto changed = pipeType(guidOf(9), 45.0);
  theirs->addTypeObject(changed, true);
  auto const kept = objectIn(*ours, kGuid);

  ClassFileMerge merge(base, *ours, *theirs);
  ASSERT_TRUE(merge.merged());
  merge.applyTo(*ours);
  EXPECT_EQ(objectIn(*ours, kGuid), kept);
  EXPECT_EQ(objectIn(*ours, guidOf(9)), changed);
}

TEST(ClassFileMerge, TheirsAsABaseKeepsNothingOfTheirsThatOursHoldsAlike) {
  auto const ours = fileOf({'B', 2});
  MergeBase const base = MergeBase::of(*ours);
  auto theirs = copyOf(*ours);
  std::weak_ptr<FcTypeObject> const alike = objectIn(*theirs, kGuid);
  std::weak_ptr<FcTypeObject> const bystander = objectIn(*theirs, kBystander);
  theirs->addTypeObjectUsage(kGuid);
  ClassFileMerge merge(base, *ours, *theirs);
  ASSERT_TRUE(merge.merged());
  merge.applyTo(*ours);
  EXPECT_EQ(MergeBase::of(*theirs), merge.theirsAsBase());
  theirs.reset();
  EXPECT_TRUE(alike.expired() && bystander.expired())
      << "theirs as a base holds theirs' copy of a type object that ours holds alike";
}

TEST(ClassFileMerge, ARecordChangedInPlaceSinceTheBaseCountsAsChanged) {
  auto const ours = fileOf({'B', 2});
  MergeBase const base = MergeBase::of(*ours);
  auto const theirs = copyOf(*ours);
  auto const object = std::static_pointer_cast<FcPipeSegmentType>(objectIn(*ours, kGuid));
  object->nominalDiameter = 65.0;  // the application changes the object the base shares
  {
    ClassFileMerge merge(base, *ours, *theirs);
    ASSERT_TRUE(merge.merged());
    merge.applyTo(*ours);
    EXPECT_EQ(letterIn(*ours), 'X') << "the change in place was taken for no change";
  }
  // Theirs changed it too, differently: a conflict whose base value is gone.
  theirs->addTypeObject(recordOf('Y'), true);
  ClassFileMerge merge(base, *ours, *theirs);
  ASSERT_EQ(merge.conflicts().size(), 1u);
  EXPECT_TRUE(merge.conflicts().front().baseValueLost);
  EXPECT_EQ(merge.conflicts().front().entities.base, nullptr);
}

// Run under ThreadSanitizer by CI (ctest -R Concurrency): the queries read the Data and the type
// objects without a lock while the merge is taken in.
TEST(ClassFileMergeConcurrency, ApplyingBesideQueriesKeepsThemSound) {
  auto ours = std::make_unique<FileWithReferenceCounter>();
  for (std::uint32_t i = 0; i < 200; ++i) {
    use(*ours, pipeType(guidOf(i), 50.0), 2);
  }
  MergeBase const base = MergeBase::of(*ours);
  auto const theirs = copyOf(*ours);
  for (std::uint32_t i = 0; i + 2 < 200; i += 3) {
    theirs->addTypeObject(pipeType(guidOf(i), 65.0), true);  // changed
    theirs->removeTypeObjectUsage(guidOf(i + 1));            // released, still used by ours
    theirs->removeTypeObjectUsage(guidOf(i + 2));
    theirs->removeTypeObjectUsage(guidOf(i + 2));    // gone
    use(*theirs, pipeType(guidOf(1000 + i), 80.0));  // new
  }
  ClassFileMerge merge(base, *ours, *theirs);
  ASSERT_TRUE(merge.merged());

  std::atomic<bool> done{false};
  std::atomic<std::size_t> seen{0};
  std::vector<std::thread> queries;
  for (int q = 0; q < 4; ++q) {
    queries.emplace_back([&] {
      do {
        double sum = 0;
        for (auto const& typeObject : ours->data->typeObjects()) {
          sum += static_cast<FcPipeSegmentType const&>(*typeObject).nominalDiameter;
          seen.fetch_add(typeObject->name.size() > 0 ? 1 : 0, std::memory_order_relaxed);
        }
        EXPECT_GT(sum, 0.0);
      } while (!done.load());
    });
  }
  merge.applyTo(*ours);
  done = true;
  for (auto& query : queries) {
    query.join();
  }
  EXPECT_EQ(MergeBase::of(*ours), merge.result());
  EXPECT_GT(seen.load(), 0u);
}

// ---- Properties over seeded random files --------------------------------------------------

// What a file holds, each part by the bytes the graph writer gives it alone: independent of the
// merge's digests. Order and sharing do not count.
struct Content {
  std::map<Guid, std::string> records;
  FileWithReferenceCounter::ReferenceCounts counts;
  std::string library;
  std::multiset<std::string> others;
  bool operator==(Content const&) const = default;
};

std::string alone(std::shared_ptr<fc::FcBase> const& entity) {
  auto data = std::make_shared<fc::Data>();
  data->addEntity(entity);
  return graphBytes(entity, data);
}

Content contentOf(FileWithReferenceCounter const& file) {
  Content content;
  for (auto const& typeObject : file.data->typeObjects()) {
    EXPECT_TRUE(content.records.emplace(typeObject->guid, alone(typeObject)).second);
  }
  content.counts = file.referenceCounts;
  auto library = file.library ? std::make_shared<FcProjectLibrary>(*file.library)
                              : std::make_shared<FcProjectLibrary>();
  library->typeObjects.clear();
  content.library = alone(library);
  for (auto const& entity : file.data->entities()) {
    if (!fc::isTypeObjectClassId(entity->classId())) {
      content.others.insert(alone(entity));
    }
  }
  return content;
}

// Where two contents differ, for a failure's message.
std::string differences(Content const& a, Content const& b) {
  std::string out;
  std::set<Guid> guids;
  for (auto const* c : {&a, &b}) {
    for (auto const& [guid, bytes] : c->records) {
      guids.insert(guid);
    }
    for (auto const& [guid, count] : c->counts) {
      guids.insert(guid);
    }
  }
  for (auto const& guid : guids) {
    auto ra = a.records.find(guid);
    auto rb = b.records.find(guid);
    bool const sameRecord = (ra == a.records.end()) == (rb == b.records.end()) &&
                            (ra == a.records.end() || ra->second == rb->second);
    auto ca = a.counts.find(guid);
    auto cb = b.counts.find(guid);
    bool const sameCount = (ca == a.counts.end()) == (cb == b.counts.end()) &&
                           (ca == a.counts.end() || ca->second == cb->second);
    if (!sameRecord || !sameCount) {
      out += " " + guid.toString() + (sameRecord ? "" : " record") + (sameCount ? "" : " count");
    }
  }
  if (a.library != b.library) {
    out += " library";
  }
  if (a.others != b.others) {
    out += " other entities";
  }
  return out;
}

// Merges copies of the three (ours is changed), and returns ours afterwards, or null after the
// conflicts went to `conflicts`.
std::unique_ptr<FileWithReferenceCounter> merged(FileWithReferenceCounter const& base,
                                                 FileWithReferenceCounter const& ours,
                                                 FileWithReferenceCounter const& theirs,
                                                 std::vector<std::string>* conflicts = nullptr,
                                                 bool mirrored = false) {
  auto result = copyOf(ours);
  auto const other = copyOf(theirs);
  ClassFileMerge merge(MergeBase::of(base), *result, *other);
  if (conflicts) {
    *conflicts = described(merge, mirrored);
  }
  if (!merge.merged()) {
    return nullptr;
  }
  merge.applyTo(*result);
  EXPECT_EQ(MergeBase::of(*result), merge.result());
  return result;
}

struct Versions {
  std::unique_ptr<FileWithReferenceCounter> base, ours, theirs;
};

// A random file and two versions of it, each edited on its own.
Versions versions(std::uint32_t seed) {
  RandomContent random(seed);
  Versions v;
  v.base = random.file();
  v.ours = copyOf(*v.base);
  random.edit(*v.ours);
  v.theirs = copyOf(*v.base);
  random.edit(*v.theirs);
  return v;
}

constexpr std::uint32_t kSeeds = 300;

TEST(ClassFileMergeProperties, OneSidedMergesGiveThatSide) {
  ReportCapture capture;
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto const v = versions(seed);
    for (auto const* side : {v.ours.get(), v.theirs.get()}) {
      auto const kept = merged(*v.base, *side, *v.base);
      ASSERT_NE(kept, nullptr);
      auto const taken = merged(*v.base, *v.base, *side);
      ASSERT_NE(taken, nullptr);
      Content const expected = contentOf(*side);
      EXPECT_EQ(contentOf(*kept), expected) << differences(contentOf(*kept), expected);
      EXPECT_EQ(contentOf(*taken), expected) << differences(contentOf(*taken), expected);
    }
  }
}

TEST(ClassFileMergeProperties, TheSameChangeOnBothSidesCountsItsUsagesTwice) {
  // merge(B, X, X) holds X's records, library and other entities; each count is 2X - B, a
  // conflict where that is below 0 (both released the same usages) or past the largest count.
  __extension__ using Wide = __int128;
  ReportCapture capture;
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto const v = versions(seed);
    Content expected = contentOf(*v.ours);
    std::set<Guid> guids;
    for (auto const* counts : {&v.base->referenceCounts, &v.ours->referenceCounts}) {
      for (auto const& [guid, count] : *counts) {
        guids.insert(guid);
      }
    }
    std::vector<std::string> expectedConflicts;
    for (auto const& guid : guids) {
      Count const b = countIn(*v.base, guid);
      Count const x = countIn(*v.ours, guid);
      Wide const twice = 2 * Wide(x.value_or(0)) - Wide(b.value_or(0));
      if (twice < 0 || twice > Wide(kMax)) {
        MergeConflict conflict;
        conflict.kind = twice < 0 ? Kind::CountBelowZero : Kind::CountTooLarge;
        conflict.guid = guid;
        conflict.counts = {b, x, x};
        expectedConflicts.push_back(describe(conflict));
      } else if (twice > 0 || x) {
        expected.counts[guid] = static_cast<std::uint64_t>(twice);
      }
    }
    std::vector<std::string> conflicts;
    auto const result = merged(*v.base, *v.ours, *v.ours, &conflicts);
    EXPECT_EQ(conflicts, expectedConflicts);
    if (result) {
      EXPECT_EQ(contentOf(*result), expected) << differences(contentOf(*result), expected);
    }
  }
}

TEST(ClassFileMergeProperties, SwappingOursAndTheirsGivesTheSameContent) {
  ReportCapture capture;
  std::size_t mergedCleanly = 0;
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto const v = versions(seed);
    std::vector<std::string> forward;
    std::vector<std::string> backward;
    auto const a = merged(*v.base, *v.ours, *v.theirs, &forward);
    auto const b = merged(*v.base, *v.theirs, *v.ours, &backward, true);
    EXPECT_EQ(forward, backward);
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a) {
      ++mergedCleanly;
      EXPECT_EQ(contentOf(*a), contentOf(*b)) << differences(contentOf(*a), contentOf(*b));
    }
  }
  // The property means something only if most random pairs merge.
  EXPECT_GT(mergedCleanly, kSeeds / 2);
}

TEST(ClassFileMergeProperties, ARefreshThenASaveKeepsOursChangesOnTopOfTheirs) {
  // A refresh takes theirs in, keeping theirs as the base; the save that follows, with theirs
  // still on disk, then writes ours as the refresh left it: nothing of ours' own changes is lost.
  ReportCapture capture;
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto const v = versions(seed);
    auto refreshed = copyOf(*v.ours);
    ClassFileMerge refresh(MergeBase::of(*v.base), *refreshed, *v.theirs);
    if (!refresh.merged()) {
      continue;
    }
    refresh.applyTo(*refreshed);
    Content const expected = contentOf(*refreshed);
    ClassFileMerge save(refresh.theirsAsBase(), *refreshed, *v.theirs);
    ASSERT_TRUE(save.merged());
    save.applyTo(*refreshed);
    EXPECT_EQ(contentOf(*refreshed), expected) << differences(contentOf(*refreshed), expected);
  }
}

TEST(ClassFileMergeProperties, TheSameInputsGiveTheSameBytes) {
  ReportCapture capture;
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto const v = versions(seed);
    auto const first = merged(*v.base, *v.ours, *v.theirs);
    auto const second = merged(*copyOf(*v.base), *copyOf(*v.ours), *copyOf(*v.theirs));
    ASSERT_EQ(first == nullptr, second == nullptr);
    if (first) {
      EXPECT_EQ(written(*first), written(*second));
    }
  }
}

}  // namespace
}  // namespace orv::test
