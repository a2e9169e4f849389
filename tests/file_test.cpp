// orv::type::File: a new file, and addTypeObject / deleteTypeObject keeping the library and the
// Data in step; the file's index by GUID against a linear model of the same changes, also when
// an owner changes the members behind the file's back, and what holds when the owner does not
// tell the file what it must.
#include "type_object/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/PositionTable.h"
#include "support/AllocationProbe.h"
#include "support/Samples.h"

namespace orv::test {
namespace {

using type::File;

// The type objects under `guid`, as the Data and as the library hold them.
struct Held {
  std::vector<FcTypeObject const*> data;
  std::vector<FcTypeObject const*> library;
};
Held held(File const& file, Guid guid) {
  Held out;
  for (auto const& t : file.data->typeObjects()) {
    if (t->guid == guid) {
      out.data.push_back(t.get());
    }
  }
  if (file.library) {
    for (auto const& t : file.library->typeObjects) {
      if (t->guid == guid) {
        out.library.push_back(t.get());
      }
    }
  }
  return out;
}
std::vector<FcTypeObject const*> pointersOf(
    std::vector<std::shared_ptr<FcTypeObject>> const& list) {
  std::vector<FcTypeObject const*> out;
  for (auto const& t : list) {
    out.push_back(t.get());
  }
  return out;
}
void expectHeld(File const& file, Guid guid, std::vector<FcTypeObject const*> const& expected) {
  Held const h = held(file, guid);
  EXPECT_EQ(h.data, expected);
  EXPECT_EQ(h.library, expected);
}

TEST(File, NewFileHasNoLibraryAndAnEmptyData) {
  File file;
  EXPECT_FALSE(file.library);
  ASSERT_TRUE(file.data);
  EXPECT_EQ(file.data->size(), 0u);
  EXPECT_TRUE(file.data->typeObjects().empty());
  EXPECT_TRUE(file.data->entities().empty());
  EXPECT_TRUE(file.annotations.empty());
  File other;
  EXPECT_NE(file.data, other.data) << "each file has a container of its own";
}

TEST(File, AddTypeObjectMakesALibraryAndFillsBoth) {
  File file;
  auto pipe = pipeType(guidOf(1), 50);
  file.addTypeObject(pipe, false);
  ASSERT_TRUE(file.library);
  expectHeld(file, guidOf(1), {pipe.get()});
  // An existing library is kept, not replaced.
  auto const library = file.library;
  auto duct = ductType(guidOf(2), 300, 200);
  file.addTypeObject(duct, true);
  EXPECT_EQ(file.library, library);
  expectHeld(file, guidOf(2), {duct.get()});
  EXPECT_EQ(file.data->size(), 2u);
  // A null type object changes nothing, not even the absent library of a new file.
  File empty;
  empty.addTypeObject(nullptr, true);
  EXPECT_FALSE(empty.library);
  EXPECT_EQ(empty.data->size(), 0u);
}

// The flag decides between a resident type object under the same GUID and the new one. The
// resident may sit in the library only or in the Data only (content read from a file need not be
// consistent): it counts as present either way.
TEST(File, FlagReplacesOrKeepsATypeObjectUnderTheSameGuid) {
  enum class Resident { Both, LibraryOnly, DataOnly };
  for (Resident where : {Resident::Both, Resident::LibraryOnly, Resident::DataOnly}) {
    for (bool replace : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(where)) + (replace ? " replace" : " keep"));
      File file;
      auto resident = plainTypeObject(guidOf(4), "resident");
      file.library = std::make_shared<FcProjectLibrary>();
      if (where != Resident::DataOnly) {
        file.library->typeObjects.push_back(resident);
      }
      if (where != Resident::LibraryOnly) {
        file.data->addEntity(resident);
      }
      auto offered = plainTypeObject(guidOf(4), "offered");
      file.addTypeObject(offered, replace);
      Held const h = held(file, guidOf(4));
      if (replace) {
        expectHeld(file, guidOf(4), {offered.get()});
      } else {
        EXPECT_EQ(h.data.size() + h.library.size(), where == Resident::Both ? 2u : 1u);
        EXPECT_TRUE(std::find(h.data.begin(), h.data.end(), offered.get()) == h.data.end());
        EXPECT_TRUE(std::find(h.library.begin(), h.library.end(), offered.get()) ==
                    h.library.end());
      }
    }
  }
}

TEST(File, DeleteTypeObjectRemovesEveryOneWithTheGuidFromBoth) {
  File file;
  auto keep = pipeType(guidOf(1), 20);
  file.addTypeObject(keep, false);
  // Two type objects under one GUID, as a damaged file could bring them.
  auto twinA = plainTypeObject(guidOf(2), "a");
  auto twinB = plainTypeObject(guidOf(2), "b");
  for (auto const& twin : {twinA, twinB}) {
    file.library->typeObjects.push_back(twin);
    file.data->addEntity(twin);
  }
  auto set = propertySet("set");
  file.data->addEntity(set);

  file.deleteTypeObject(guidOf(2));
  expectHeld(file, guidOf(2), {});
  expectHeld(file, guidOf(1), {keep.get()});
  EXPECT_EQ(file.data->size(), 2u) << "the property set stays";

  // An unknown GUID, and a file without a library, change nothing.
  file.deleteTypeObject(guidOf(9));
  EXPECT_EQ(file.data->size(), 2u);
  EXPECT_EQ(file.library->typeObjects.size(), 1u);
  File empty;
  empty.deleteTypeObject(guidOf(1));
  EXPECT_FALSE(empty.library);
}

// The GUID may belong to the very type object that goes, and the file its only owner.
TEST(File, DeleteTypeObjectWithTheGuidOfTheTypeObjectItReleases) {
  File file;
  file.addTypeObject(pipeType(guidOf(3), 40), false);
  file.deleteTypeObject(file.library->typeObjects.front()->guid);
  EXPECT_TRUE(file.library->typeObjects.empty());
  EXPECT_EQ(file.data->size(), 0u);
}

// The order of the library's list: a replacing type object takes the first old one's place, a
// deleted one's place goes to the list's last element.
TEST(File, ReplaceKeepsTheListPlaceAndDeleteFillsTheGapFromTheBack) {
  File file;
  std::vector<std::shared_ptr<FcTypeObject>> t;
  for (std::uint32_t n = 0; n < 5; ++n) {
    t.push_back(plainTypeObject(guidOf(n), "t" + std::to_string(n)));
    file.addTypeObject(t.back(), false);
  }
  auto list = [&] { return pointersOf(file.library->typeObjects); };
  auto replacement = plainTypeObject(guidOf(1), "new");
  file.addTypeObject(replacement, true);
  EXPECT_EQ(list(), (std::vector<FcTypeObject const*>{t[0].get(), replacement.get(), t[2].get(),
                                                      t[3].get(), t[4].get()}));
  file.deleteTypeObject(guidOf(0));
  EXPECT_EQ(list(), (std::vector<FcTypeObject const*>{t[4].get(), replacement.get(), t[2].get(),
                                                      t[3].get()}));
  // The Data keeps its order: the replacement stands where the old one stood.
  EXPECT_EQ(
      pointersOf(file.data->typeObjects()),
      (std::vector<FcTypeObject const*>{replacement.get(), t[2].get(), t[3].get(), t[4].get()}));
}

// Lack of memory at each allocation of addTypeObject, a new GUID and a replacement: the list
// and the Data hold the same type object for the GUID afterwards, the new one when it did not
// throw, the old one (or none) or the new one when it did (the index's own allocation comes
// last), and the file goes on working.
TEST(File, AddTypeObjectThatRunsOutOfMemoryLeavesTheListAndTheDataAgreed) {
  for (Guid const guid : {guidOf(3), guidOf(1)}) {
    SCOPED_TRACE(guid == guidOf(1) ? "replacing" : "new");
    auto const filled = [] {
      auto file = std::make_unique<File>();
      file->addTypeObject(pipeType(guidOf(1), 20), false);
      file->addTypeObject(pipeType(guidOf(2), 30), false);
      return file;
    };
    auto const typeObject = pipeType(guid, 99);
    auto const ofGuid = [&](auto const& sequence) {
      std::vector<FcTypeObject const*> found;
      for (auto const& t : sequence) {
        if (t->guid == guid) {
          found.push_back(t.get());
        }
      }
      return found;
    };
    auto const probeFile = filled();
    std::size_t const allocations =
        underProbe(0, [&] { probeFile->addTypeObject(typeObject, true); }).allocations;
    for (std::size_t n = 1; n <= allocations; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
      auto const file = filled();
      auto const before = ofGuid(file->library->typeObjects);
      auto const run = underProbe(n, [&] { file->addTypeObject(typeObject, true); });
      ASSERT_TRUE(run.failed);
      std::vector<FcTypeObject const*> const added{typeObject.get()};
      auto const listed = ofGuid(file->library->typeObjects);
      EXPECT_EQ(ofGuid(file->data->typeObjects()), listed);
      EXPECT_TRUE(listed == (run.threwBadAlloc ? before : added) ||
                  (run.threwBadAlloc && listed == added));
      file->addTypeObject(typeObject, true);
      EXPECT_EQ(ofGuid(file->library->typeObjects),
                std::vector<FcTypeObject const*>{typeObject.get()});
      EXPECT_EQ(ofGuid(file->data->typeObjects()),
                std::vector<FcTypeObject const*>{typeObject.get()});
      EXPECT_EQ(file->data->size(), 2u + (guid == guidOf(3)));
    }
  }
}

// The same changes made by scans: what the file must hold after each of them. The Data's type
// objects are its insertion order sorted by class (stable); the list follows File.h's rules.
class LinearModel {
 public:
  std::vector<std::shared_ptr<FcTypeObject>> list;
  std::vector<std::shared_ptr<FcTypeObject>> data;  // insertion order

  void add(std::shared_ptr<FcTypeObject> const& typeObject, bool replace) {
    Guid const guid = typeObject->guid;
    bool const present =
        std::any_of(list.begin(), list.end(), [&](auto const& t) { return t->guid == guid; }) ||
        std::any_of(data.begin(), data.end(), [&](auto const& t) { return t->guid == guid; });
    if (present && !replace) {
      return;
    }
    auto const first =
        std::find_if(list.begin(), list.end(), [&](auto const& t) { return t->guid == guid; });
    std::size_t const slot = first == list.end() ? list.size() : first - list.begin();
    removeFromList(guid, slot);
    if (slot < list.size()) {
      list[slot] = typeObject;
    } else {
      list.push_back(typeObject);
    }
    // In the Data it takes the first place of its GUID held by one of its class, else it is
    // appended; the others go.
    auto const held = std::find_if(data.begin(), data.end(), [&](auto const& t) {
      return t->guid == guid && t->classId() == typeObject->classId();
    });
    if (held == data.end()) {
      std::erase_if(data, [&](auto const& t) { return t->guid == guid; });
      data.push_back(typeObject);
      return;
    }
    *held = nullptr;
    std::erase_if(data, [&](auto const& t) { return t && t->guid == guid; });
    *std::find(data.begin(), data.end(), nullptr) = typeObject;
  }

  void erase(Guid guid) {
    removeFromList(guid, list.size());
    std::erase_if(data, [&](auto const& t) { return t->guid == guid; });
  }

  std::vector<FcTypeObject const*> sortedData() const {
    auto sorted = data;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto const& a, auto const& b) { return a->classId() < b->classId(); });
    return pointersOf(sorted);
  }

  void expectSameAs(File const& file) const {
    ASSERT_TRUE(file.library);
    EXPECT_EQ(pointersOf(file.library->typeObjects), pointersOf(list));
    EXPECT_EQ(pointersOf(file.data->typeObjects()), sortedData());
  }

 private:
  // Every element with `guid` but the one at `keep`, from the back, each gap filled by the last.
  void removeFromList(Guid guid, std::size_t keep) {
    for (std::size_t i = list.size(); i-- > 0;) {
      if (i != keep && list[i]->guid == guid) {
        list[i] = std::move(list.back());
        list.pop_back();
      }
    }
  }
};

// Two distinct GUIDs whose hashes carry the same bits for the index's table (found by trying
// seeded random GUIDs: the hash is keyed per process, so no fixed pair would do).
std::pair<Guid, Guid> const& guidsSharingTableBits() {
  static std::pair<Guid, Guid> const pair = [] {
    std::mt19937 random(7);
    std::unordered_map<std::uint32_t, Guid> byBits;
    for (int tries = 0; tries < 4'000'000; ++tries) {
      Guid guid{static_cast<std::uint32_t>(random()),
                0x51AB,
                0x7E11,
                {0xC0, 0x11, 0xDE, 0, 0, 0, 0, static_cast<std::uint8_t>(tries % 251)}};
      std::uint32_t const rest = random();
      std::memcpy(&guid.Data4[3], &rest, sizeof rest);
      std::size_t const hash = std::hash<Guid>{}(guid);
      auto [seen, fresh] = byBits.try_emplace(static_cast<std::uint32_t>(hash & 0x7FFF'FFFF), guid);
      if (!fresh && seen->second != guid &&
          fc::PositionTable::sameBits(std::hash<Guid>{}(seen->second), hash)) {
        return std::pair{seen->second, guid};
      }
    }
    ADD_FAILURE() << "no two GUIDs share the table's hash bits";
    return std::pair{guidOf(100), guidOf(101)};
  }();
  return pair;
}

// For a failure's message: the pair this process found.
std::string sharingPair() {
  auto const& [a, b] = guidsSharingTableBits();
  return "GUIDs sharing the table's bits: " + a.toString() + ", " + b.toString();
}

// A few GUIDs, each carried by objects of different classes, so that GUIDs collide, an object
// replaces another of its GUID, and the Data's sort has something to do; and two GUIDs that
// share the table's hash bits.
std::vector<std::shared_ptr<FcTypeObject>> typeObjectPool() {
  std::vector<std::shared_ptr<FcTypeObject>> pool;
  for (std::uint32_t n = 0; n < 18; ++n) {
    Guid const guid = guidOf(n % 6 == 5 ? n % 4 : n % 6);
    switch (n % 3) {
      case 0:
        pool.push_back(plainTypeObject(guid, "plain"));
        break;
      case 1:
        pool.push_back(pipeType(guid, 10.0 * n));
        break;
      default:
        pool.push_back(ductType(guid, 100, 10.0 * n));
        break;
    }
  }
  auto const& [sharing, other] = guidsSharingTableBits();
  for (Guid const& guid : {sharing, other, sharing}) {
    pool.push_back(plainTypeObject(guid, "sharing the table's bits"));
  }
  return pool;
}

// The pool's GUIDs and one it does not have.
std::vector<Guid> guidsOf(std::vector<std::shared_ptr<FcTypeObject>> const& pool) {
  std::vector<Guid> guids{guidOf(99)};
  for (auto const& t : pool) {
    if (std::find(guids.begin(), guids.end(), t->guid) == guids.end()) {
      guids.push_back(t->guid);
    }
  }
  return guids;
}

// What an owner may do between two calls (File.h), made on the file and on the model alike; the
// file sees some of them by itself, and must be told of the others.
struct OwnerChange {
  char const* what;
  bool needsTelling;
  std::function<void(File&, LinearModel&, std::shared_ptr<FcTypeObject> const&, std::mt19937&)>
      apply;
};

// A copy of `t`: another object under the same GUID.
std::shared_ptr<FcTypeObject> copyOf(std::shared_ptr<FcTypeObject> const& t) {
  return plainTypeObject(t->guid, "copy of " + t->name);
}

std::vector<OwnerChange> const& ownerChanges() {
  using Random = std::mt19937;
  static std::vector<OwnerChange> const changes = {
      {"push into the list", false,
       [](File& file, LinearModel& model, auto const& t, Random&) {
         file.library->typeObjects.push_back(t);
         model.list.push_back(t);
       }},
      {"erase the list's first element", false,
       [](File& file, LinearModel& model, auto const&, Random&) {
         if (!model.list.empty()) {
           file.library->typeObjects.erase(file.library->typeObjects.begin());
           model.list.erase(model.list.begin());
         }
       }},
      {"add to the Data", false,
       [](File& file, LinearModel& model, auto const& t, Random&) {
         file.data->addEntity(t);
         model.data.push_back(t);
       }},
      {"remove the Data's first type object", false,
       [](File& file, LinearModel& model, auto const&, Random&) {
         if (!model.data.empty()) {
           EXPECT_TRUE(file.data->removeEntity(model.data.front().get()));
           model.data.erase(model.data.begin());
         }
       }},
      {"replace the library by a copy", false,
       [](File& file, LinearModel&, auto const&, Random&) {
         auto copy = std::make_shared<FcProjectLibrary>(*file.library);
         file.library = std::move(copy);
       }},
      {"replace the Data by a new one with the same entities", false,
       [](File& file, LinearModel& model, auto const&, Random&) {
         auto data = std::make_shared<fc::Data>();
         data->addEntities({model.data.begin(), model.data.end()});
         file.data = std::move(data);
       }},
      {"reverse the list", true,
       [](File& file, LinearModel& model, auto const&, Random&) {
         std::reverse(file.library->typeObjects.begin(), file.library->typeObjects.end());
         std::reverse(model.list.begin(), model.list.end());
       }},
      {"swap two elements", true,
       [](File& file, LinearModel& model, auto const&, Random& random) {
         if (!model.list.empty()) {
           std::size_t const a = random() % model.list.size();
           std::size_t const b = random() % model.list.size();
           std::swap(file.library->typeObjects[a], file.library->typeObjects[b]);
           std::swap(model.list[a], model.list[b]);
         }
       }},
      {"assign an element a copy of itself", true,
       [](File& file, LinearModel& model, auto const&, Random& random) {
         if (!model.list.empty()) {
           std::size_t const at = random() % model.list.size();
           model.list[at] = copyOf(model.list[at]);
           file.library->typeObjects[at] = model.list[at];
         }
       }},
      {"assign an element another type object", true,
       [](File& file, LinearModel& model, auto const& t, Random& random) {
         if (!model.list.empty()) {
           std::size_t const at = random() % model.list.size();
           model.list[at] = t;
           file.library->typeObjects[at] = t;
         }
       }},
      {"erase the first element and push", true,
       [](File& file, LinearModel& model, auto const& t, Random&) {
         if (!model.list.empty()) {
           file.library->typeObjects.erase(file.library->typeObjects.begin());
           model.list.erase(model.list.begin());
         }
         file.library->typeObjects.push_back(t);
         model.list.push_back(t);
       }},
  };
  return changes;
}

class FileIndexAfterOwnerChange : public ::testing::TestWithParam<std::size_t> {};

// After each change, told when it must be, the calls see what the file now holds: keeping and
// replacing a resident GUID, adding a new one, deleting one, all as the model does.
TEST_P(FileIndexAfterOwnerChange, CallsSeeTheChange) {
  auto const& change = ownerChanges()[GetParam()];
  SCOPED_TRACE(change.what);
  auto const pool = typeObjectPool();
  std::mt19937 random(1);
  File file;
  LinearModel model;
  for (std::size_t i : {0u, 1u, 2u, 3u}) {
    file.addTypeObject(pool[i], false);
    model.add(pool[i], false);
  }
  change.apply(file, model, pool[4], random);  // GUID 4: new to the file
  if (change.needsTelling) {
    file.invalidateIndex();
  }
  model.expectSameAs(file);
  for (auto [i, replace] : {std::pair{10u, false}, {16u, false}, {7u, true}, {8u, false}}) {
    file.addTypeObject(pool[i], replace);
    model.add(pool[i], replace);
    model.expectSameAs(file);
  }
  for (std::uint32_t n : {0u, 3u, 4u}) {
    file.deleteTypeObject(guidOf(n));
    model.erase(guidOf(n));
    model.expectSameAs(file);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryChange, FileIndexAfterOwnerChange,
                         ::testing::Range<std::size_t>(0, ownerChanges().size()));

// Random calls with the owner's changes in between, one before each call at most (two that the
// file sees by the list's size could undo each other's size), told when they must be.
TEST(File, MatchesTheLinearModelUnderRandomCallsAndOwnerChanges) {
  auto const pool = typeObjectPool();
  auto const guids = guidsOf(pool);
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + "; " + sharingPair());
    std::mt19937 random(seed);
    File file;
    LinearModel model;
    file.addTypeObject(pool[0], false);
    model.add(pool[0], false);
    for (int step = 0; step < 1500; ++step) {
      auto const& typeObject = pool[random() % pool.size()];
      if (random() % 4 == 0) {
        auto const& change = ownerChanges()[random() % ownerChanges().size()];
        change.apply(file, model, typeObject, random);
        if (change.needsTelling) {
          file.invalidateIndex();
        }
      }
      if (random() % 3 == 0) {
        Guid const guid = guids[random() % guids.size()];
        file.deleteTypeObject(guid);
        model.erase(guid);
      } else {
        bool const replace = random() % 2 == 0;
        file.addTypeObject(typeObject, replace);
        model.add(typeObject, replace);
      }
      model.expectSameAs(file);
      if (testing::Test::HasFailure()) {
        FAIL() << "at step " << step;
      }
    }
  }
}

// What a call must leave whatever the owner did to the list without telling the file (but for a
// guid edited in place): the Data holds no type object of a GUID deleted, only the new one of a
// GUID replaced, and no call takes or changes anything of another GUID, in the list or the Data.
class UntoldChangeCheck {
 public:
  UntoldChangeCheck(File const& file, Guid guid) : checked(guid), before(of(file)) {}

  // After deleteTypeObject(guid) (`added` null), or addTypeObject(added, replace).
  void expectAfter(File const& file, std::shared_ptr<FcTypeObject> const& added, bool replace) {
    Holdings const after = of(file);
    EXPECT_EQ(after.otherData, before.otherData) << "another GUID's type objects in the Data";
    EXPECT_EQ(after.otherList, before.otherList) << "another GUID's elements of the list";
    std::vector<FcTypeObject const*> expected;  // the Data's type objects of the GUID
    if (added && replace) {
      expected = {added.get()};
    } else if (added && !before.ownData.empty()) {
      expected = before.ownData;
    } else if (added && (before.ownList.empty() || !after.ownData.empty())) {
      // New to the file; or held by a list element that the file may not have seen.
      expected = {added.get()};
    }
    EXPECT_EQ(after.ownData, expected) << "the Data's type objects of " << checked.toString();
  }

 private:
  struct Holdings {
    std::vector<FcTypeObject const*> ownData;  // in the Data's order
    std::vector<FcTypeObject const*> ownList;
    std::vector<FcTypeObject const*> otherData, otherList;  // sorted
  };
  Holdings of(File const& file) const {
    Holdings h;
    for (auto const& t : file.data->typeObjects()) {
      (t->guid == checked ? h.ownData : h.otherData).push_back(t.get());
    }
    for (auto const& t : file.library->typeObjects) {
      (t->guid == checked ? h.ownList : h.otherList).push_back(t.get());
    }
    std::sort(h.otherData.begin(), h.otherData.end(), std::less<>{});
    std::sort(h.otherList.begin(), h.otherList.end(), std::less<>{});
    return h;
  }

  Guid checked;
  Holdings before;
};

// The changes File.h says it cannot see, made behind its back, one after another: the index goes
// stale, and the Data's answers must tell the file so. Pairs of GUIDs that share the table's bits
// are in the pool, as are copies of its objects.
TEST(File, NeverLeavesADeletedTypeObjectInTheDataWhateverTheListUndergoes) {
  auto const pool = typeObjectPool();
  auto const guids = guidsOf(pool);
  for (std::uint32_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + "; " + sharingPair());
    std::mt19937 random(seed);
    File file;
    LinearModel model;  // the truth of what the owner's changes do; the calls are not modelled
    file.addTypeObject(pool[0], false);
    model.add(pool[0], false);
    for (int step = 0; step < 2000; ++step) {
      auto const& typeObject = pool[random() % pool.size()];
      if (random() % 2 == 0) {
        ownerChanges()[random() % ownerChanges().size()].apply(file, model, typeObject, random);
      }
      bool const remove = random() % 3 == 0;
      bool const replace = random() % 2 == 0;
      Guid const guid = remove ? guids[random() % guids.size()] : typeObject->guid;
      UntoldChangeCheck check(file, guid);
      if (remove) {
        file.deleteTypeObject(guid);
        check.expectAfter(file, nullptr, false);
      } else {
        file.addTypeObject(typeObject, replace);
        check.expectAfter(file, typeObject, replace);
      }
      model.list = file.library->typeObjects;
      auto const data = file.data->typeObjects();
      model.data.assign(data.begin(), data.end());
      if (testing::Test::HasFailure()) {
        FAIL() << "at step " << step;
      }
    }
  }
}

// The stale indexes File.h used to claim it could see through: each change in place of the list,
// not told, then a deletion or a replacement of the GUID it touched.
TEST(File, StaleIndexLeavesNoTypeObjectOfTheGuidInTheData) {
  struct Case {
    char const* what;
    // Changes the list of a file holding a (GUID sharing the table's bits with b's), b and c;
    // returns the GUID to act on.
    std::function<Guid(File&)> change;
    bool replace;
    bool bInTheData = false;  // else in the list only
  };
  auto const& [aGuid, bGuid] = guidsSharingTableBits();
  auto swapAandB = [](File& file) {
    std::swap(file.library->typeObjects[0], file.library->typeObjects[1]);
    return file.library->typeObjects[1]->guid;
  };
  auto moveTwiceBackToTheFirstBuffer = [](File& file) {
    auto& list = file.library->typeObjects;
    auto first = std::move(list);
    list = std::vector<std::shared_ptr<FcTypeObject>>{plainTypeObject(guidOf(7))};
    void const* const buffer = first.data();
    first[0] = copyOf(first[0]);
    list = std::move(first);
    EXPECT_EQ(list.data(), buffer);
    return list[0]->guid;
  };
  auto assignACopy = [](File& file) {
    auto& list = file.library->typeObjects;
    list[0] = copyOf(list[0]);
    return list[0]->guid;
  };
  Case const cases[] = {
      {"a list swapped where two GUIDs share the table's hash bits", swapAandB, false},
      {"the same, then a replacement", swapAandB, true},
      {"the same, b in the Data too", swapAandB, false, true},
      {"a list moved away and back to its first buffer, a copy in it",
       moveTwiceBackToTheFirstBuffer, false},
      {"an element assigned a same-GUID copy", assignACopy, false},
      {"an element assigned a same-GUID copy, then a replacement", assignACopy, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.what) + "; " + sharingPair());
    File file;
    auto a = plainTypeObject(aGuid, "a");
    file.addTypeObject(a, false);
    auto b = plainTypeObject(bGuid, "b");
    file.library->typeObjects.push_back(b);
    if (c.bInTheData) {
      file.data->addEntity(b);
    }
    file.addTypeObject(plainTypeObject(guidOf(3), "c"), false);  // indexes all three
    Guid const guid = c.change(file);
    UntoldChangeCheck check(file, guid);
    if (c.replace) {
      auto replacement = plainTypeObject(guid, "replacement");
      file.addTypeObject(replacement, true);
      check.expectAfter(file, replacement, true);
    } else {
      file.deleteTypeObject(guid);
      check.expectAfter(file, nullptr, false);
    }
  }
}

// read() replaces library and Data: the file's next calls work on what was read, not on what
// the index knew before.
TEST(File, CallsAfterReadSeeTheContentRead) {
  type::FileWithReferenceCounter stored;
  auto kept = pipeType(guidOf(1), 50);
  use(stored, kept);
  use(stored, ductType(guidOf(2), 200, 100));
  std::stringstream bytes;
  ASSERT_TRUE(stored.write(bytes));

  type::FileWithReferenceCounter file;
  use(file, plainTypeObject(guidOf(2), "before"));
  use(file, plainTypeObject(guidOf(3), "before"));
  ASSERT_TRUE(file.read(bytes));
  ASSERT_EQ(file.library->typeObjects.size(), 2u);
  auto const readPipe = file.library->typeObjects[0];

  file.addTypeObject(plainTypeObject(guidOf(1), "offered"), false);
  file.deleteTypeObject(guidOf(2));
  file.addTypeObject(plainTypeObject(guidOf(3), "new"), false);
  ASSERT_EQ(file.library->typeObjects.size(), 2u);
  EXPECT_EQ(file.library->typeObjects[0], readPipe) << "the GUID read is kept, not added twice";
  EXPECT_EQ(file.library->typeObjects[1]->name, "new") << "GUID 3 went with the old content";
  auto const data = file.data->typeObjects();
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]->name, "new");
  EXPECT_EQ(data[1], readPipe);
}

// A Data replaced by one that has seen as many changes: only its identity tells them apart.
TEST(File, SeesAReplacedDataOfTheSameChangeCount) {
  File file;
  file.addTypeObject(plainTypeObject(guidOf(1), "a"), false);
  auto other = std::make_shared<fc::Data>();
  other->addEntity(plainTypeObject(guidOf(2), "b"));
  ASSERT_EQ(other->changeCount(), file.data->changeCount());
  file.data = other;
  file.addTypeObject(plainTypeObject(guidOf(2), "offered"), false);
  EXPECT_EQ(file.library->typeObjects.size(), 1u) << "GUID 2 is held by the new Data";
  file.deleteTypeObject(guidOf(2));
  EXPECT_EQ(other->size(), 0u);
}

// Changes that File.h leaves to invalidateIndex: a type object renamed, an element assigned in
// place. After invalidateIndex the calls see them.
TEST(File, InvalidateIndexLetsTheCallsSeeWhatTheyCannot) {
  for (bool rename : {true, false}) {
    SCOPED_TRACE(rename ? "renamed" : "assigned in place");
    File file;
    auto a = plainTypeObject(guidOf(1), "a");
    file.addTypeObject(a, false);
    file.addTypeObject(plainTypeObject(guidOf(2), "b"), false);
    auto const moved = plainTypeObject(guidOf(9), "moved");
    if (rename) {
      a->guid = guidOf(9);
    } else {
      file.library->typeObjects[0] = moved;
      file.data->addEntity(moved);
      EXPECT_TRUE(file.data->removeEntity(a.get()));
    }
    file.invalidateIndex();
    file.addTypeObject(plainTypeObject(guidOf(9), "offered"), false);
    EXPECT_EQ(file.library->typeObjects.size(), 2u) << "GUID 9 is held already";
    file.deleteTypeObject(guidOf(9));
    ASSERT_EQ(file.library->typeObjects.size(), 1u);
    EXPECT_EQ(file.library->typeObjects[0]->name, "b");
    ASSERT_EQ(file.data->typeObjects().size(), 1u);
    EXPECT_EQ(file.data->typeObjects()[0]->name, "b");
  }
}

// Without invalidateIndex an element assigned in place may release the only reference to a type
// object the index knows: the index must notice without looking at it (the address sanitizer
// build checks that it does not).
TEST(File, AnElementAssignedInPlaceIsNeverReadThroughTheIndex) {
  File file;
  file.addTypeObject(plainTypeObject(guidOf(1), "a"), false);
  file.library->typeObjects.push_back(plainTypeObject(guidOf(2), "list only"));
  file.addTypeObject(plainTypeObject(guidOf(3), "c"), false);  // indexes the list-only one
  file.library->typeObjects[1] = plainTypeObject(guidOf(4), "in its place");
  file.deleteTypeObject(guidOf(2));
  EXPECT_EQ(file.library->typeObjects.size(), 3u);
  file.deleteTypeObject(guidOf(4));
  ASSERT_EQ(file.library->typeObjects.size(), 2u);
  for (auto const& held : file.library->typeObjects) {
    EXPECT_NE(held->guid, guidOf(4));
  }
}

}  // namespace
}  // namespace orv::test
