// The shared libraries' dynamic symbol tables: what clients link against is exported, and the
// internal steps are not. Each sibling layer exports exactly its documented interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation_classes/Entities.h"
#include "support/ChildProcess.h"

namespace {

// The demangled names of the symbols that the library defines in its dynamic table.
std::vector<std::string> exportedNames(std::string const& library) {
  std::istringstream listing(
      orv::test::runProgram({"nm", "-DC", "--defined-only", library}).output);
  std::vector<std::string> names;
  for (std::string line; std::getline(listing, line);) {
    // "<address> <kind> <name>"
    auto kind = line.find(' ');
    if (kind != std::string::npos && kind + 3 <= line.size()) {
      names.push_back(line.substr(kind + 3));
    }
  }
  return names;
}

bool anyStartsWith(std::vector<std::string> const& names, std::string const& prefix) {
  for (auto const& name : names) {
    if (name.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

bool anyContains(std::vector<std::string> const& names, std::string const& part) {
  for (auto const& name : names) {
    if (name.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool haveNm() {
  return orv::test::runProgram({"nm", "--version"}).exitStatus == 0;
}

TEST(Exports, InterfaceIsExportedAndInternalStepsAreNot) {
  if (!haveNm()) {
    GTEST_SKIP() << "nm is not installed, so the dynamic symbol table cannot be read";
  }
  auto const names = exportedNames(ORV_LIBRARY_FILE);
  ASSERT_FALSE(names.empty()) << "nm listed no symbols of " << ORV_LIBRARY_FILE;

  char const* const exported[] = {
      // Queries, and what a client's front end needs to construct, subclass and destroy an Admin.
      "orv::type::Admin::Admin(",
      "orv::type::Admin::~Admin()",
      "orv::type::Admin::hasTypeObjectMatchingPredicateBase(",
      "orv::type::Admin::getTypeObjectMatchingPredicateBase(",
      "orv::type::Admin::fileEntryBase(",
      "orv::type::Admin::typeObjectsBase(",
      "vtable for orv::type::Admin",
      "typeinfo for orv::type::Admin",
      // Write access, likewise.
      "orv::type::WriteAccess::WriteAccess(",
      "orv::type::WriteAccess::~WriteAccess()",
      "orv::type::WriteAccess::addTypeObject(",
      "orv::type::WriteAccess::addTypeObjectUsage(",
      "orv::type::WriteAccess::removeTypeObject(",
      "vtable for orv::type::WriteAccess",
      "typeinfo for orv::type::WriteAccess",
      // The usage-counted file.
      "orv::type::FileWithReferenceCounter::FileWithReferenceCounter()",
      "orv::type::FileWithReferenceCounter::~FileWithReferenceCounter()",
      "orv::type::FileWithReferenceCounter::addTypeObjectUsage(orv::Guid const&)",
      "orv::type::FileWithReferenceCounter::addTypeObjectUsage(std::shared_ptr<",
      "orv::type::FileWithReferenceCounter::removeTypeObjectUsage(",
      "orv::type::FileWithReferenceCounter::referenceCount(",
      "orv::type::FileWithReferenceCounter::read(",
      "orv::type::FileWithReferenceCounter::write(",
  };
  for (auto const* name : exported) {
    EXPECT_TRUE(anyStartsWith(names, name)) << "not exported: " << name;
  }

  char const* const internal[] = {
      "::incrementReferenceCount(",
      "::decrementReferenceCount(",
      "::classNameOf(",
      "::findOrLoadFileEntry(",
      "orv::type::Admin::filePath(",
      "orv::type::FileEntry::load(",
      "::reportNoFile(",
  };
  for (auto const* name : internal) {
    EXPECT_FALSE(anyContains(names, name)) << "exported: " << name;
  }
}

// A sibling layer's table, by symbol name without its parameter list (the variants of one
// constructor or destructor, and the overloads of one name, count once).
struct SiblingExports {
  char const* library;
  char const* file;
  std::vector<std::string> names;
};

void PrintTo(SiblingExports const& sibling, std::ostream* out) {
  *out << sibling.library;
}

// What an entity class exports so that it can be created, destroyed and dynamic_cast in any
// library: its destructor (the key function) with the vtable and type_info it anchors.
std::vector<std::string> entityClass(std::string const& ns, std::string const& name) {
  auto const qualified = ns + "::" + name;
  return {qualified + "::~" + name, "vtable for " + qualified, "typeinfo for " + qualified,
          "typeinfo name for " + qualified};
}

std::vector<std::string> foundationClassesExports() {
  std::vector<std::string> names = {
      "orv::fc::Data::~Data",
      "orv::fc::Data::addEntity",
      "orv::fc::Data::addEntities",
      "orv::fc::Data::removeEntity",
      "orv::fc::Data::removeEveryOccurrence",
      "orv::fc::Data::replaceEntities",
      "orv::fc::Data::occurrences",
      "orv::fc::Data::removeEntitiesIf",
      "orv::fc::Data::isSorted",
      "orv::fc::Data::isTidy",
      "orv::fc::Data::size",
      "orv::fc::Data::typeObjectList",
      "orv::fc::Data::sortEntities",
      "orv::fc::Data::rangeFromId",
      "orv::fc::Data::lockSorted",
      // The Guid hash's one key per process, whichever library hashes.
      "orv::hashGuid",
      // The readers' failure: made in the layers that read, caught by type anywhere.
      "orv::fc::ReadFailure::ReadFailure",
      "orv::fc::ReadFailure::~ReadFailure",
      "vtable for orv::fc::ReadFailure",
      "typeinfo for orv::fc::ReadFailure",
      "typeinfo name for orv::fc::ReadFailure",
  };
  auto add = [&names](std::vector<std::string> const& more) {
    names.insert(names.end(), more.begin(), more.end());
  };
  // Every class of the entity table, in its own namespace.
  orv::fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    std::string const ns = std::is_same_v<T, orv::fc::FcBase> ? "orv::fc" : "orv::fc::core::kernel";
    add(entityClass(ns, std::string(orv::fc::EntityClass<T>::name)));
  });
  return names;
}

std::set<std::string> withoutParameters(std::vector<std::string> const& names) {
  std::set<std::string> result;
  for (auto const& name : names) {
    result.insert(name.substr(0, name.find('(')));
  }
  return result;
}

class SiblingExportsTest : public ::testing::TestWithParam<SiblingExports> {};

TEST_P(SiblingExportsTest, AreExactlyTheDocumentedInterface) {
  if (!haveNm()) {
    GTEST_SKIP() << "nm is not installed, so the dynamic symbol table cannot be read";
  }
  auto const& sibling = GetParam();
  auto const exported = withoutParameters(exportedNames(sibling.file));
  ASSERT_FALSE(exported.empty()) << "nm listed no symbols of " << sibling.file;
  std::set<std::string> const documented(sibling.names.begin(), sibling.names.end());

  for (auto const& name : exported) {
    EXPECT_TRUE(documented.count(name)) << sibling.library << " exports " << name;
  }
  for (auto const& name : documented) {
    EXPECT_TRUE(exported.count(name)) << sibling.library << " does not export " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Siblings, SiblingExportsTest,
    ::testing::Values(
        SiblingExports{"OrvAssert",
                       ORV_ASSERT_LIBRARY_FILE,
                       {"orv::assert::Assert::isEnabled", "orv::assert::Assert::setEnabled",
                        "orv::assert::Assert::addAssert", "orv::assert::Assert::reports",
                        "orv::assert::Assert::clearReports", "orv::assert::Assert::setHandler",
                        "orv::assert::ThreadCapture::ThreadCapture",
                        "orv::assert::ThreadCapture::~ThreadCapture"}},
        SiblingExports{"OrvFoundationClasses", ORV_FOUNDATION_CLASSES_LIBRARY_FILE,
                       foundationClassesExports()},
        SiblingExports{"OrvTypeObject",
                       ORV_TYPE_OBJECT_LIBRARY_FILE,
                       {"orv::type::File::addTypeObject", "orv::type::File::deleteTypeObject"}},
        // kMagic: a public constant of the class, one object in every library that uses it.
        SiblingExports{
            "OrvSerialization",
            ORV_SERIALIZATION_LIBRARY_FILE,
            {"orv::serialization::FileHeader::FileHeader",
             "orv::serialization::FileHeader::current", "orv::serialization::FileHeader::vWrite",
             "orv::serialization::FileHeader::kMagic"}},
        SiblingExports{"OrvIfcVersionMapping",
                       ORV_IFC_VERSION_MAPPING_LIBRARY_FILE,
                       {"orv::fc::Serialize::serializeObject",
                        "orv::fc::Serialize::deserializeObject", "orv::fc::Serialize::kMagic"}}),
    [](auto const& testParam) { return std::string(testParam.param.library); });

}  // namespace
