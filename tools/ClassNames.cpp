#include "ClassNames.h"

#include <array>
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

constexpr std::array<std::string_view, 4> kTypeObjectClasses{
    "FcTypeObject", "FcTypeProduct", "FcPipeSegmentType", "FcDuctSegmentType"};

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
    if (named.name == className && named.id >= fc::kFirstTypeObjectClassId &&
        named.id <= fc::kLastTypeObjectClassId) {
      return named.id;
    }
  }
  return std::nullopt;
}

}  // namespace orv::tool
