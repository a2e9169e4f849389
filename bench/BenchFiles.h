// What the benchmarks share: an Admin whose queries they may call, sample type objects, class
// files in a private temporary directory, and the bytes of a file and stream buffers over memory
// (the tests' own, from OrvTestSupport).
//
// Not thread-safe: build fixtures on one thread (the benchmarks do so before timing starts);
// the directory is removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "TypedAdmin.h"
#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"
#include "support/FileBytes.h"
#include "support/MemorySink.h"
#include "support/MemorySource.h"
#include "support/Samples.h"

namespace orv::bench {

using fc::core::kernel::FcTypeObject;

// The typed front end, with Admin's protected queries in reach beside its own.
class BenchAdmin : public type::TypedAdmin {
 public:
  using Admin::fileEntryBase;
  using Admin::getTypeObjectMatchingPredicateBase;
  using Admin::hasTypeObjectMatchingPredicateBase;
  using TypedAdmin::TypedAdmin;
};

// The tests' sample GUIDs: distinct for distinct n, never null, and (their Data4 starts with
// 0xA0) never equal to kAbsentGuid.
using test::guidOf;
inline constexpr Guid kAbsentGuid{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}};

// What makes one sample type object: a pipe (diameter), a duct (width, height), a valve
// (diameter, pressure rating) or a pump (flow rate, head), its name, and which of a few shared
// property sets it refers to.
struct TypeObjectRecipe {
  enum class Kind { Pipe, Duct, Valve, Pump };
  Kind kind = Kind::Pipe;
  Guid guid;
  std::string name;
  double first = 0.0;
  double second = 0.0;
  std::size_t propertySet = 0;
};

// n type objects as a real class file holds them: pipes, ducts, valves and pumps in turn.
std::vector<TypeObjectRecipe> typeObjectRecipes(std::size_t n);

// The type objects of `recipes`, sharing property sets made anew for them.
std::vector<std::shared_ptr<FcTypeObject>> buildTypeObjects(
    std::vector<TypeObjectRecipe> const& recipes);

inline std::vector<std::shared_ptr<FcTypeObject>> makeTypeObjects(std::size_t n) {
  return buildTypeObjects(typeObjectRecipes(n));
}

// A file holding `typeObjects`, one usage each (a GUID that several carry has as many).
std::unique_ptr<type::FileWithReferenceCounter> makeFile(
    std::vector<std::shared_ptr<FcTypeObject>> const& typeObjects);

// A fresh directory under the benchmarks' temporary directory, named `name`, holding the class
// file `className`.type with makeTypeObjects(n). Returns the directory.
std::filesystem::path classDirectory(std::string const& name, std::string_view className,
                                     std::size_t n);

// An empty directory under the benchmarks' temporary directory.
std::filesystem::path emptyDirectory(std::string const& name);

// The tests' own: the bytes write gives for a file and the file read makes of them, and the
// stream buffers over memory.
using test::MemorySink;
using test::MemorySource;
using test::readBack;
using test::written;

}  // namespace orv::bench
