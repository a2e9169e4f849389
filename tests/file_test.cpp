// orv::type::File: a new file, and addTypeObject / deleteTypeObject keeping the library and the
// Data in step.
#include "type_object/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace orv::test
