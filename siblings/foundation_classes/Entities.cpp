// The destructors are the classes' key functions: defining them here gives every entity class one
// vtable and one type_info, in this library, so that dynamic casts work across shared libraries.
//
// Below them, the table of EntityClasses.h is checked against the declarations, once, here.
#include "foundation_classes/Entities.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace orv::fc {
FcBase::~FcBase() = default;
}  // namespace orv::fc

namespace orv::fc::core::kernel {
FcPropertySet::~FcPropertySet() = default;
FcTypeObject::~FcTypeObject() = default;
FcTypeProduct::~FcTypeProduct() = default;
FcPipeSegmentType::~FcPipeSegmentType() = default;
FcDuctSegmentType::~FcDuctSegmentType() = default;
FcValveType::~FcValveType() = default;
FcPumpType::~FcPumpType() = default;
FcProjectLibrary::~FcProjectLibrary() = default;
}  // namespace orv::fc::core::kernel

namespace orv::fc {
namespace {

// The table's Base of T is the class T is declared to derive from: a listed class that T derives
// from, with no listed class between the two.
template <class T>
constexpr bool baseIsDirect() {
  using Base = typename EntityClass<T>::Base;
  if constexpr (std::is_void_v<Base>) {
    return std::is_same_v<T, FcBase>;
  } else {
    bool between = false;
    forEachEntityClass([&]<class C>(std::type_identity<C>) {
      between = between || (!std::is_same_v<C, Base> && !std::is_same_v<C, T> &&
                            std::is_base_of_v<Base, C> && std::is_base_of_v<C, T>);
    });
    return std::is_base_of_v<Base, T> && !std::is_same_v<Base, T> && isA<FcBase>(classIdOf<Base>) &&
           !between;
  }
}

constexpr bool tableAgreesWithDeclarations() {
  bool agrees = true;
  std::array<std::uint32_t, EntityClasses::size> ids{};
  std::array<std::string_view, EntityClasses::size> names{};
  std::size_t next = 0;
  forEachEntityClass([&]<class T>(std::type_identity<T>) {
    agrees =
        agrees && std::is_base_of_v<FcBase, T> && baseIsDirect<T>() &&
        isTypeObjectClassId(EntityClass<T>::id) == std::is_base_of_v<core::kernel::FcTypeObject, T>;
    ids[next] = EntityClass<T>::id;
    names[next] = EntityClass<T>::name;
    ++next;
  });
  for (std::size_t i = 1; i < ids.size(); ++i) {
    agrees = agrees && ids[i - 1] < ids[i];  // ascending, so each id names one class
    for (std::size_t j = 0; j < i; ++j) {
      agrees = agrees && names[i] != names[j];
    }
  }
  return agrees;
}

static_assert(tableAgreesWithDeclarations(),
              "EntityClasses.h: every class derives from FcBase through the Base it names, ids "
              "ascend in the list, names differ, and exactly the type objects have ids in "
              "kFirstTypeObjectClassId..kLastTypeObjectClassId");

}  // namespace
}  // namespace orv::fc
