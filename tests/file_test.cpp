// orv::type::File: a new file, and addTypeObject / deleteTypeObject keeping the library and the
// Data in step; the file's index by GUID against a linear model of the same changes, also when
// an owner changes the members behind the file's back.
#include "type_object/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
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
  // The Data keeps its order: the replacement went in as a new entity, behind the others.
  EXPECT_EQ(
      pointersOf(file.data->typeObjects()),
      (std::vector<FcTypeObject const*>{t[2].get(), t[3].get(), t[4].get(), replacement.get()}));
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
    std::erase_if(data, [&](auto const& t) { return t->guid == guid; });
    if (slot < list.size()) {
      list[slot] = typeObject;
    } else {
      list.push_back(typeObject);
    }
    data.push_back(typeObject);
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

// A few GUIDs, each carried by objects of different classes, so that GUIDs collide, an object
// replaces another of its GUID, and the Data's sort has something to do.
std::vector<std::shared_ptr<FcTypeObject>> typeObjectPool() {
  std::vector<std::shared_ptr<FcTypeObject>> pool;
  for (std::uint32_t n = 0; n < 18; ++n) {
    Guid const guid = guidOf(n % 6);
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
  return pool;
}

// What an owner may do between two calls without telling the file (File.h), made on the file
// and on the model alike.
struct OwnerChange {
  char const* what;
  std::function<void(File&, LinearModel&, std::shared_ptr<FcTypeObject> const&)> apply;
};

std::vector<OwnerChange> const& ownerChanges() {
  static std::vector<OwnerChange> const changes = {
      {"push into the list",
       [](File& file, LinearModel& model, auto const& t) {
         file.library->typeObjects.push_back(t);
         model.list.push_back(t);
       }},
      {"erase the list's first element",
       [](File& file, LinearModel& model, auto const&) {
         if (!model.list.empty()) {
           file.library->typeObjects.erase(file.library->typeObjects.begin());
           model.list.erase(model.list.begin());
         }
       }},
      {"reverse the list",
       [](File& file, LinearModel& model, auto const&) {
         std::reverse(file.library->typeObjects.begin(), file.library->typeObjects.end());
         std::reverse(model.list.begin(), model.list.end());
       }},
      {"add to the Data",
       [](File& file, LinearModel& model, auto const& t) {
         file.data->addEntity(t);
         model.data.push_back(t);
       }},
      {"remove the Data's first type object",
       [](File& file, LinearModel& model, auto const&) {
         if (!model.data.empty()) {
           EXPECT_TRUE(file.data->removeEntity(model.data.front().get()));
           model.data.erase(model.data.begin());
         }
       }},
      {"replace the library by a copy",
       [](File& file, LinearModel&, auto const&) {
         auto copy = std::make_shared<FcProjectLibrary>(*file.library);
         file.library = std::move(copy);
       }},
      {"replace the Data by a new one with the same entities",
       [](File& file, LinearModel& model, auto const&) {
         auto data = std::make_shared<fc::Data>();
         data->addEntities({model.data.begin(), model.data.end()});
         file.data = std::move(data);
       }},
  };
  return changes;
}

class FileIndexAfterOwnerChange : public ::testing::TestWithParam<std::size_t> {};

// After each change, the calls see what the file now holds: keeping and replacing a resident
// GUID, adding a new one, deleting one, all as the model does.
TEST_P(FileIndexAfterOwnerChange, CallsSeeTheChange) {
  auto const& change = ownerChanges()[GetParam()];
  SCOPED_TRACE(change.what);
  auto const pool = typeObjectPool();
  File file;
  LinearModel model;
  for (std::size_t i : {0u, 1u, 2u, 3u}) {
    file.addTypeObject(pool[i], false);
    model.add(pool[i], false);
  }
  change.apply(file, model, pool[4]);  // GUID 4: new to the file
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

// Random calls with the owner's changes in between, one before each call at most (two changes
// in a row could undo each other's size, which File.h leaves to invalidateIndex).
TEST(File, MatchesTheLinearModelUnderRandomCallsAndOwnerChanges) {
  auto const pool = typeObjectPool();
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    File file;
    LinearModel model;
    file.addTypeObject(pool[0], false);
    model.add(pool[0], false);
    for (int step = 0; step < 1500; ++step) {
      auto const& typeObject = pool[random() % pool.size()];
      if (random() % 4 == 0) {
        ownerChanges()[random() % ownerChanges().size()].apply(file, model, typeObject);
      }
      if (random() % 3 == 0) {
        Guid const guid = guidOf(static_cast<std::uint32_t>(random() % 7));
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
