// Test support: small type objects and files to build fixtures from.
//
// Thread-safe: each call builds new objects, which the caller owns.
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

// A GUID whose fields are all derived from `n`, distinct for distinct n, never null, and (its
// Data4 starts with 0xA0) never all 0xFF.
Guid guidOf(std::uint32_t n);

std::shared_ptr<FcTypeObject> plainTypeObject(Guid guid, std::string name = "type");

// Named "Pipe DN<diameter>", with `set` as its one property set when given.
std::shared_ptr<FcTypeObject> pipeType(Guid guid, double diameter,
                                       std::shared_ptr<FcPropertySet> set = nullptr);

// Named "Duct <width>x<height>", with `set` as its one property set when given.
std::shared_ptr<FcTypeObject> ductType(Guid guid, double width, double height,
                                       std::shared_ptr<FcPropertySet> set = nullptr);

// A set named `name` with two properties, Material and Standard.
std::shared_ptr<FcPropertySet> propertySet(std::string name);

// Registers `usages` usages of `typeObject` in `file`.
void use(type::FileWithReferenceCounter& file, std::shared_ptr<FcTypeObject> typeObject,
         int usages = 1);

// An entity of a class that no table knows, under `classId`: the graph writer cannot store it,
// so a file holding one fails to write ("unknown class id <classId>").
class UnstorableEntity : public fc::FcBase {
 public:
  explicit UnstorableEntity(std::uint32_t classId) : id(classId) {}
  std::uint32_t classId() const override { return id; }

 private:
  std::uint32_t id;
};

}  // namespace orv::test
