// diffClassFiles: type objects matched by GUID, fields compared exactly (NaN payloads and the sign
// of zero included), property sets by what they hold, counts, the library's own fields, and the
// differences that none of these shows.
#include "TypeObjectDiff.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

#include "support/Samples.h"

namespace orv::test {
namespace {

using fc::core::kernel::FcValveType;
using tool::diffClassFiles;
using tool::FieldChange;
using type::FileWithReferenceCounter;

// Two pipe types sharing one property set, in library "Plant"; counts 3 and 1.
std::unique_ptr<FileWithReferenceCounter> pipes() {
  // Each call builds a new file, so a test can edit one side of a comparison without touching the
  // other. The tests rely on the order: position 0 is guid 1 with diameter 50, position 1 is guid
  // 2 with diameter 65.
  auto file = std::make_unique<FileWithReferenceCounter>();
  auto set = propertySet("Steel");
  use(*file, pipeType(guidOf(1), 50, set), 3);
  use(*file, pipeType(guidOf(2), 65, set));
  file->library->name = "Plant";
  return file;
}

// The cast is unchecked: position `i` must exist and hold a pipe, which holds for what pipes()
// builds but not for a valve or a plain type object added later.
FcPipeSegmentType& pipe(FileWithReferenceCounter& file, std::size_t i) {
  return static_cast<FcPipeSegmentType&>(*file.data->typeObjects()[i]);
}

// For tests in which exactly one type object differs. It checks neither `library` nor `otherwise`.
// The checks are EXPECT because ASSERT needs a function returning void; the run therefore goes on
// after a failure, and the last line must not index an empty `changed`.
std::vector<FieldChange> changesOf(FileWithReferenceCounter const& a,
                                   FileWithReferenceCounter const& b) {
  auto const diff = diffClassFiles(a, b);
  EXPECT_TRUE(diff.added.empty() && diff.removed.empty() && diff.counts.empty());
  EXPECT_EQ(diff.changed.size(), 1u);
  return diff.changed.empty() ? std::vector<FieldChange>{} : diff.changed[0].fields;
}

TEST(TypeObjectDiff, TheSameContentIsNoDifference) {
  auto const a = pipes();
  auto const b = pipes();
  EXPECT_TRUE(diffClassFiles(*a, *b).empty());
}

TEST(TypeObjectDiff, FieldsCompareExactly) {
  struct Case {
    double before;
    double after;
    std::string_view shownBefore;
    std::string_view shownAfter;
  };
  // Under == the second row would be equal, as 0.0 == -0.0, and any two NaNs would differ. The
  // NaNs of the third row differ in the lowest bit alone, so their text has to give the bits.
  Case const cases[] = {
      {50.0, 50.5, "50.0", "50.5"},
      {0.0, -0.0, "0.0", "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(),
       std::bit_cast<double>(std::uint64_t{0x7FF8000000000001}), R"({"bits": "7FF8000000000000"})",
       R"({"bits": "7FF8000000000001"})"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.shownAfter));
    auto a = pipes();
    auto b = pipes();
    pipe(*a, 0).nominalDiameter = c.before;
    pipe(*b, 0).nominalDiameter = c.after;
    auto const changes = changesOf(*a, *b);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].key, "nominalDiameter");
    EXPECT_EQ(changes[0].before, c.shownBefore);
    EXPECT_EQ(changes[0].after, c.shownAfter);
  }
  // A comparison with == would report a change here, since a NaN is unequal even to itself.
  auto a = pipes();
  auto b = pipes();
  pipe(*a, 0).nominalDiameter = std::numeric_limits<double>::quiet_NaN();
  pipe(*b, 0).nominalDiameter = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(diffClassFiles(*a, *b).empty()) << "the same NaN is no difference";
}

// Property sets compare by what they hold: a copy of a set is the same set to the type objects
// that use it; the sharing itself is a difference of another kind.
TEST(TypeObjectDiff, PropertySetsCompareByWhatTheyHold) {
  auto const a = pipes();
  auto b = pipes();
  // Only the second pipe gets the copy; the first keeps the original set.
  pipe(*b, 1).propertySets[0] = std::make_shared<FcPropertySet>(*pipe(*b, 1).propertySets[0]);
  auto const unshared = diffClassFiles(*a, *b);
  EXPECT_TRUE(unshared.changed.empty());
  EXPECT_TRUE(unshared.otherwise) << "the files differ: one set is shared, the other not";

  // The set now belongs to the second pipe alone. Were it still shared, this write would change
  // both pipes, and changesOf() expects one.
  pipe(*b, 1).propertySets[0]->properties["Material"] = "Copper";
  auto const changes = changesOf(*a, *b);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].key, "propertySets");
  EXPECT_EQ(changes[0].before,
            R"([{"class": "FcPropertySet", "name": "Steel", "properties": [["Material", "Steel"], )"
            R"(["Standard", "EN 10255"]]}])");
  EXPECT_NE(changes[0].after->find(R"(["Material", "Copper"])"), std::string::npos);
}

TEST(TypeObjectDiff, AClassChangeShowsTheClassAndTheFieldsOfEither) {
  auto const a = pipes();
  auto b = pipes();
  auto valve = std::make_shared<FcValveType>();
  valve->guid = guidOf(1);
  // Name, sets and diameter repeat those of the pipe, so that only the class and the valve's own
  // field are left to differ. They are read before the deletion below, after which position 0 is
  // no longer this pipe.
  valve->name = pipe(*b, 0).name;
  valve->propertySets = pipe(*b, 0).propertySets;
  valve->nominalDiameter = 50;
  valve->pressureRating = 16;
  // The exchange has to leave the count of guid 1 at 3, because changesOf() expects no difference
  // in counts.
  b->deleteTypeObject(guidOf(1));
  b->addTypeObject(valve, false);
  auto const changes = changesOf(*a, *b);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].key, "class");
  EXPECT_EQ(changes[0].before, "\"FcPipeSegmentType\"");
  EXPECT_EQ(changes[0].after, "\"FcValveType\"");
  EXPECT_EQ(changes[1].key, "pressureRating");
  // A field that the old class lacks has no value at all, rather than a zero.
  EXPECT_EQ(changes[1].before, std::nullopt);
  EXPECT_EQ(changes[1].after, "16.0");
}

TEST(TypeObjectDiff, AddedRemovedCountsAndTheLibrary) {
  auto a = pipes();
  auto b = pipes();
  // Guid 2 has a count of 1, so giving up that one usage takes away the type object along with its
  // count.
  b->removeTypeObjectUsage(guidOf(2));
  use(*b, plainTypeObject(guidOf(3), "Sleeve"), 2);
  b->referenceCounts[guidOf(1)] = 4;
  b->referenceCounts[guidOf(9)] = 7;  // a count without a type object
  b->library->name = "Plant 2";
  auto const diff = diffClassFiles(*a, *b);
  ASSERT_EQ(diff.removed.size(), 1u);
  EXPECT_EQ(diff.removed[0].guid, guidOf(2));
  EXPECT_EQ(diff.removed[0].className, "FcPipeSegmentType");
  EXPECT_EQ(diff.removed[0].name, "\"Pipe DN65\"");
  ASSERT_EQ(diff.added.size(), 1u);
  EXPECT_EQ(diff.added[0].name, "\"Sleeve\"");
  ASSERT_EQ(diff.counts.size(), 4u);  // in the Guid order: 1, 2, 3, 9
  EXPECT_EQ(diff.counts[0].before, 3u);
  EXPECT_EQ(diff.counts[0].after, 4u);
  EXPECT_EQ(diff.counts[1].after, std::nullopt);
  // The name comes from the first file, the only one that still has this type object. Guid 9 below
  // has none in either file, hence no name.
  EXPECT_EQ(diff.counts[1].name, "\"Pipe DN65\"");
  EXPECT_EQ(diff.counts[2].before, std::nullopt);
  EXPECT_EQ(diff.counts[3].name, std::nullopt);
  ASSERT_EQ(diff.library.size(), 1u);
  EXPECT_EQ(diff.library[0].key, "name");
  EXPECT_EQ(diff.library[0].after, "\"Plant 2\"");
  // The lists above account for every difference, although the property set now has one user
  // instead of two.
  EXPECT_FALSE(diff.otherwise);

  FileWithReferenceCounter headerOnly;
  auto const fromNothing = diffClassFiles(headerOnly, *a);
  EXPECT_EQ(fromNothing.added.size(), 2u);
  ASSERT_EQ(fromNothing.library.size(), 1u);
  EXPECT_EQ(fromNothing.library[0].before, std::nullopt);
}

}  // namespace
}  // namespace orv::test
