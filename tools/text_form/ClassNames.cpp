/*
 * Builds at compile time a table of the entity classes, holding the identifier and name of each
 * and whether it derives from FcTypeObject, and answers lookups by scanning it from the front. A
 * second table repeats the names of the type-object classes alone, so that a span over static
 * storage can be handed out.
 */
#include "ClassNames.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "foundation_classes/Entities.h"

namespace orv::tool {
namespace {

struct NamedClass {
  std::uint32_t id = 0;
  std::string_view name;
  bool typeObject = false;
};

constexpr auto kClasses = [] {
  std::array<NamedClass, fc::EntityClasses::size> classes{};
  std::size_t next = 0;
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    classes[next++] = {fc::EntityClass<T>::id, fc::EntityClass<T>::name,
                       std::is_base_of_v<fc::core::kernel::FcTypeObject, T>};
  });
  return classes;
}();

// The type-object classes of kClasses, in its order. A plain loop: clang 14 cannot compile
// libstdc++ 12's range adaptors.
constexpr auto kTypeObjectClasses = [] {
  // Counting over kClasses in a constant expression gives the array exactly the length that the
  // loop below fills.
  std::array<std::string_view, std::ranges::count_if(kClasses, &NamedClass::typeObject)> names{};
  std::size_t next = 0;
  for (auto const& named : kClasses) {
    if (named.typeObject) {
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

std::span<std::string_view const> typeObjectClassNames() {
  return kTypeObjectClasses;
}

std::optional<std::uint32_t> typeObjectClassId(std::string_view className) {
  for (auto const& named : kClasses) {
    // The name of an entity class that is no type object gives nullopt too.
    if (named.name == className && named.typeObject) {
      return named.id;
    }
  }
  return std::nullopt;
}

}  // namespace orv::tool
