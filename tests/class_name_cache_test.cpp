// The class name of a type comes from the type's own name, never from an earlier type's: the
// per-thread cache of derived names must not answer for one type with another's class.
//
// A type_info's address says nothing once its module is unloaded: another module loaded after it
// may put a type_info, and its name text, at the same address. The first test shows that with two
// real modules; whether the second lands at the first one's address is up to the dynamic loader,
// so it says which happened, and it checks the answer either way. The second test makes the
// confusion certain: one type_info object (so one address) whose name changes, first to another
// string and then in place, as an unloaded module's memory may be reused.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/AdminProbe.h"
#include "support/ReportCapture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

namespace orv::test {
namespace {

class ClassNameCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        writeClassFile(dir / "Alpha.type", {plainTypeObject(guidOf(1), "alpha")}));
    ASSERT_NO_FATAL_FAILURE(
        writeClassFile(dir / "Bravo.type", {plainTypeObject(guidOf(2), "bravo")}));
  }

  // Which class file a query for `type` reads, as a fresh Admin sees it (the cache is per thread,
  // shared by every Admin on it).
  std::string fileOf(std::type_info const& type) const {
    QueryAdmin admin(dir.path());
    bool const alpha = admin.hasTypeObjectMatchingPredicateBase(type, named("alpha"));
    bool const bravo = admin.hasTypeObjectMatchingPredicateBase(type, named("bravo"));
    return alpha == bravo ? "neither" : alpha ? "Alpha.type" : "Bravo.type";
  }

  TempDir dir{"orv-class-name"};
  ReportCapture capture;
};

using PluginType = std::type_info const* (*)();

struct Plugin {
  explicit Plugin(char const* file) : handle(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
  ~Plugin() { unload(); }
  Plugin(Plugin const&) = delete;
  Plugin& operator=(Plugin const&) = delete;

  std::type_info const& type() const {
    return *reinterpret_cast<PluginType>(::dlsym(handle, "orvPluginType"))();
  }
  void unload() {
    if (handle) {
      ::dlclose(handle);
      handle = nullptr;
    }
  }

  void* handle;
};

TEST_F(ClassNameCache, ModuleLoadedWhereAnUnloadedOneWasGetsItsOwnClass) {
  void const* alphaAddress = nullptr;
  {
    Plugin alpha(ORV_PLUGIN_ALPHA);
    ASSERT_NE(alpha.handle, nullptr) << ::dlerror();
    alphaAddress = &alpha.type();
    EXPECT_EQ(fileOf(alpha.type()), "Alpha.type");
    alpha.unload();
    ASSERT_EQ(::dlopen(ORV_PLUGIN_ALPHA, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  }
  Plugin bravo(ORV_PLUGIN_BRAVO);
  ASSERT_NE(bravo.handle, nullptr) << ::dlerror();
  std::cout << "[ note     ] the second module's type_info "
            << (&bravo.type() == alphaAddress ? "took" : "did not take")
            << " the unloaded one's address\n";
  EXPECT_EQ(fileOf(bravo.type()), "Bravo.type");
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

#if defined(__GLIBCXX__)
// A type_info whose name can change while its address stays.
struct MovableName : std::type_info {
  explicit MovableName(char const* name) : std::type_info(name) {}
  void rename(char const* name) { __name = name; }
};

TEST_F(ClassNameCache, SameTypeInfoAddressWithAnotherNameGetsThatNamesClass) {
  char text[] = "N8plugin_a5AlphaE";
  MovableName type(text);
  EXPECT_EQ(fileOf(type), "Alpha.type");

  type.rename("N8plugin_b5BravoE");
  EXPECT_EQ(fileOf(type), "Bravo.type") << "another name at the same address";

  type.rename(text);
  EXPECT_EQ(fileOf(type), "Alpha.type");
  std::memcpy(text, "N8plugin_b5BravoE", sizeof text);
  EXPECT_EQ(fileOf(type), "Bravo.type") << "another text at the same name address";
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}

// More classes in turn than a thread keeps at hand, back and forth: each query still reads its
// own class's file, whether its name was the last one, an earlier one or long forgotten.
TEST_F(ClassNameCache, ManyClassesInTurnEachGetTheirOwnClass) {
  constexpr int kClasses = 12;
  std::vector<std::string> names;
  std::vector<std::unique_ptr<MovableName>> types;
  for (int i = 0; i < kClasses; ++i) {
    std::string const className = "Class" + std::to_string(i);
    ASSERT_NO_FATAL_FAILURE(
        writeClassFile(dir / (className + ".type"),
                       {plainTypeObject(guidOf(static_cast<std::uint32_t>(10 + i)), className)}));
    names.push_back("N8rotation" + std::to_string(className.size()) + className + "E");
  }
  for (auto const& name : names) {
    types.push_back(std::make_unique<MovableName>(name.c_str()));
  }
  QueryAdmin admin(dir.path());
  for (int i : {0, 1, 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 11, 5, 1, 1, 10, 2}) {
    SCOPED_TRACE(names[i]);
    EXPECT_TRUE(
        admin.hasTypeObjectMatchingPredicateBase(*types[i], named("Class" + std::to_string(i))));
  }
  EXPECT_THAT(capture.reports(), ::testing::IsEmpty());
}
#endif

}  // namespace
}  // namespace orv::test
