/*
 * Translates between class ids and names through one constant table. Naming an id searches the
 * whole table and has a fallback text, while the lookup by name also requires the id to lie in the
 * type-object range. The list of type-object names is built from the same table at compile time,
 * so an entry added there reaches all three functions.
 */
#include "ClassNames.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ranges>
#include <utility>

#include "foundation_classes/Entities.h"

namespace orv::tool {
namespace {

struct NamedClass {
  std::uint32_t id;
  std::string_view name;
};

constexpr std::array kClasses{
    NamedClass{fc::kFcBaseClassId, "FcBase"},
    NamedClass{fc::kFcProjectLibraryClassId, "FcProjectLibrary"},
    NamedClass{fc::kFcTypeObjectClassId, "FcTypeObject"},
    NamedClass{fc::kFcTypeProductClassId, "FcTypeProduct"},
    NamedClass{fc::kFcPipeSegmentTypeClassId, "FcPipeSegmentType"},
    NamedClass{fc::kFcDuctSegmentTypeClassId, "FcDuctSegmentType"},
    NamedClass{fc::kFcPropertySetClassId, "FcPropertySet"},
};

constexpr bool isTypeObjectClass(NamedClass const& named) {
  return named.id >= fc::kFirstTypeObjectClassId && named.id <= fc::kLastTypeObjectClassId;
}

// The type-object classes of kClasses, in its order. A plain loop: clang 14 cannot compile
// libstdc++ 12's range adaptors.
constexpr auto kTypeObjectClasses = [] {
  // The size comes from the same predicate as the loop below, so every slot gets filled.
  std::array<std::string_view, std::ranges::count_if(kClasses, isTypeObjectClass)> names{};
  std::size_t next = 0;
  for (auto const& named : kClasses) {
    if (isTypeObjectClass(named)) {
      names[next++] = named.name;
    }
  }
  return names;
}();

}  // namespace

std::string classNameOf(std::uint32_t classId) {
  for (auto const& named : kClasses) {
    if (named.id == classId) {
      return std::string(named.name);
    }
  }
  return "class " + std::to_string(classId);
}

// The span views a constant with static storage, so it stays valid after the call.
std::span<std::string_view const> typeObjectClassNames() {
  return kTypeObjectClasses;
}

// Matching is exact, including case; a known name outside the type-object range gives nullopt,
// like an unknown one.
std::optional<std::uint32_t> typeObjectClassId(std::string_view className) {
  for (auto const& named : kClasses) {
    if (named.name == className && isTypeObjectClass(named)) {
      return named.id;
    }
  }
  return std::nullopt;
}

}  // namespace orv::tool
