/*
 * Builds fixtures from the bottom up: a property set, a pipe or duct type that holds it, then
 * usages of that type registered in a file. A set passed to two types is shared, not copied, so a
 * later change to it shows in both.
 */
#include "support/Samples.h"

#include <utility>

namespace orv::test {

Guid guidOf(std::uint32_t n) {
  // The first field holds all of n, which keeps distinct inputs distinct. For n = 0x00012345 the
  // next two are 0x0001 and 0x2345, and the last byte is 0x45.
  return Guid{n,
              static_cast<std::uint16_t>(n >> 16),
              static_cast<std::uint16_t>(n),
              {0xA0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, static_cast<std::uint8_t>(n)}};
}

std::shared_ptr<FcTypeObject> plainTypeObject(Guid guid, std::string name) {
  auto t = std::make_shared<FcTypeObject>();
  t->guid = guid;
  t->name = std::move(name);
  return t;
}

std::shared_ptr<FcTypeObject> pipeType(Guid guid, double diameter,
                                       std::shared_ptr<FcPropertySet> set) {
  auto t = std::make_shared<FcPipeSegmentType>();
  t->guid = guid;
  // The cast drops the fraction, so 50.8 is named "Pipe DN50" while nominalDiameter keeps 50.8.
  t->name = "Pipe DN" + std::to_string(static_cast<int>(diameter));
  t->nominalDiameter = diameter;
  if (set) {
    t->propertySets.push_back(std::move(set));
  }
  return t;
}

std::shared_ptr<FcTypeObject> ductType(Guid guid, double width, double height,
                                       std::shared_ptr<FcPropertySet> set) {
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

std::shared_ptr<FcPropertySet> propertySet(std::string name) {
  auto set = std::make_shared<FcPropertySet>();
  set->name = std::move(name);
  set->properties["Material"] = "Steel";
  set->properties["Standard"] = "EN 10255";
  return set;
}

void use(type::FileWithReferenceCounter& file, std::shared_ptr<FcTypeObject> typeObject,
         int usages) {
  // Zero or a negative number registers nothing.
  for (int i = 0; i < usages; ++i) {
    file.addTypeObjectUsage(typeObject, false);
  }
}

}  // namespace orv::test
