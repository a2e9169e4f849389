// The shared library's dynamic symbol table: what clients link against is exported, and the
// internal steps are not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The demangled names of the symbols that the library defines in its dynamic table.
std::vector<std::string> exportedNames(std::string const& library) {
  std::string const command = "nm -DC --defined-only '" + library + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<std::string> names;
  if (!pipe) {
    return names;
  }
  std::string line;
  for (int ch = std::fgetc(pipe.get()); ch != EOF; ch = std::fgetc(pipe.get())) {
    if (ch != '\n') {
      line += static_cast<char>(ch);
      continue;
    }
    // "<address> <kind> <name>"
    auto kind = line.find(' ');
    if (kind != std::string::npos && kind + 3 <= line.size()) {
      names.push_back(line.substr(kind + 3));
    }
    line.clear();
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

TEST(Exports, InterfaceIsExportedAndInternalStepsAreNot) {
  if (std::system("command -v nm >/dev/null 2>&1") != 0) {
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
      "::incrementReferenceCount(", "::decrementReferenceCount(",  "::classNameOf(",
      "::findOrLoadFileEntry(",     "orv::type::Admin::filePath(", "orv::type::FileEntry::load(",
  };
  for (auto const* name : internal) {
    EXPECT_FALSE(anyContains(names, name)) << "exported: " << name;
  }
}

}  // namespace
