// Test support: small type objects and files to build fixtures from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"

namespace orv::test {

using fc::core::kernel::FcDuctSegmentType;
using fc::core::kernel::FcPipeSegmentType;
using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcPropertySet;
using fc::core::kernel::FcTypeObject;

// A GUID whose fields are all derived from `n`, distinct for distinct n.
inline Guid guidOf(std::uint32_t n) {
  return Guid{n,
              static_cast<std::uint16_t>(n >> 16),
              static_cast<std::uint16_t>(n),
              {0xA0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, static_cast<std::uint8_t>(n)}};
}

inline std::shared_ptr<FcTypeObject> plainTypeObject(Guid guid, std::string name = "type") {
  auto t = std::make_shared<FcTypeObject>();
  t->guid = guid;
  t->name = std::move(name);
  return t;
}

inline std::shared_ptr<FcTypeObject> pipeType(Guid guid, double diameter,
                                              std::shared_ptr<FcPropertySet> set = nullptr) {
  auto t = std::make_shared<FcPipeSegmentType>();
  t->guid = guid;
  t->name = "Pipe DN" + std::to_string(static_cast<int>(diameter));
  t->nominalDiameter = diameter;
  if (set) {
    t->propertySets.push_back(std::move(set));
  }
  return t;
}

inline std::shared_ptr<FcTypeObject> ductType(Guid guid, double width, double height,
                                              std::shared_ptr<FcPropertySet> set = nullptr) {
  auto t = std::make_shared<FcDuctSegmentType>();
  t->guid = guid;
  t->name = "Duct " + std::to_string(static_cast<int>(width)) + "x" +
            std::to_string(static_cast<int>(height));
  t->width = width;
  t->height = height;
  if (set) {
    t->propertySets.push_back(std::move(set));
  }
  return t;
}

inline std::shared_ptr<FcPropertySet> propertySet(std::string name) {
  auto set = std::make_shared<FcPropertySet>();
  set->name = std::move(name);
  set->properties["Material"] = "Steel";
  set->properties["Standard"] = "EN 10255";
  return set;
}

// Registers `usages` usages of `typeObject` in `file`.
inline void use(type::FileWithReferenceCounter& file, std::shared_ptr<FcTypeObject> typeObject,
                int usages = 1) {
  for (int i = 0; i < usages; ++i) {
    file.addTypeObjectUsage(typeObject, false);
  }
}

}  // namespace orv::test
