// The foundation-class entities that type-object files hold.
//
// Not thread-safe: entities are plain data shared by reference (always through std::shared_ptr);
// whoever changes one must keep readers away. Each class answers its class identifier, which
// orders a Data container; the type objects, FcTypeObject and every class derived from it, are
// exactly the identifiers kFirstTypeObjectClassId..kLastTypeObjectClassId. Identifiers, names,
// bases, fields and their units are described in EntityClasses.h, the one table of the classes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation_classes/EntityClasses.h"
#include "foundation_classes/FoundationClassesExport.h"
#include "foundation_classes/Guid.h"

namespace orv::fc {

class ORV_FC_EXPORT FcBase {
 public:
  virtual ~FcBase();
  virtual std::uint32_t classId() const { return classIdOf<FcBase>; }
};

}  // namespace orv::fc

namespace orv::fc::core::kernel {

// A named set of text properties, shared between type objects.
class ORV_FC_EXPORT FcPropertySet : public FcBase {
 public:
  ~FcPropertySet() override;
  std::uint32_t classId() const override { return classIdOf<FcPropertySet>; }

  std::string name;
  std::map<std::string, std::string> properties;
};

// A reusable product-type definition, identified by its GUID.
class ORV_FC_EXPORT FcTypeObject : public FcBase {
 public:
  ~FcTypeObject() override;
  std::uint32_t classId() const override { return classIdOf<FcTypeObject>; }

  Guid guid;
  std::string name;
  std::vector<std::shared_ptr<FcPropertySet>> propertySets;
};

class ORV_FC_EXPORT FcTypeProduct : public FcTypeObject {
 public:
  ~FcTypeProduct() override;
  std::uint32_t classId() const override { return classIdOf<FcTypeProduct>; }
};

class ORV_FC_EXPORT FcPipeSegmentType : public FcTypeProduct {
 public:
  ~FcPipeSegmentType() override;
  std::uint32_t classId() const override { return classIdOf<FcPipeSegmentType>; }

  double nominalDiameter = 0.0;
};

class ORV_FC_EXPORT FcDuctSegmentType : public FcTypeProduct {
 public:
  ~FcDuctSegmentType() override;
  std::uint32_t classId() const override { return classIdOf<FcDuctSegmentType>; }

  double width = 0.0;
  double height = 0.0;
};

// A valve type, by nominal diameter and pressure rating (units: EntityClasses.h).
class ORV_FC_EXPORT FcValveType : public FcTypeProduct {
 public:
  ~FcValveType() override;
  std::uint32_t classId() const override { return classIdOf<FcValveType>; }

  double nominalDiameter = 0.0;
  double pressureRating = 0.0;
};

// A pump type, by flow rate and head at its duty point (units: EntityClasses.h).
class ORV_FC_EXPORT FcPumpType : public FcTypeProduct {
 public:
  ~FcPumpType() override;
  std::uint32_t classId() const override { return classIdOf<FcPumpType>; }

  double flowRate = 0.0;
  double head = 0.0;
};

// The root of a type-object file's object graph: it holds the file's type objects.
class ORV_FC_EXPORT FcProjectLibrary : public FcBase {
 public:
  ~FcProjectLibrary() override;
  std::uint32_t classId() const override { return classIdOf<FcProjectLibrary>; }

  std::string name;
  std::vector<std::shared_ptr<FcTypeObject>> typeObjects;
};

}  // namespace orv::fc::core::kernel

namespace orv::fc {

// Names for the identifiers of the classes that had them before the table; code that names
// them goes on compiling. Newer classes have classIdOf<T> only.
inline constexpr std::uint32_t kFcBaseClassId = classIdOf<FcBase>;
inline constexpr std::uint32_t kFcProjectLibraryClassId = classIdOf<core::kernel::FcProjectLibrary>;
inline constexpr std::uint32_t kFcTypeObjectClassId = classIdOf<core::kernel::FcTypeObject>;
inline constexpr std::uint32_t kFcTypeProductClassId = classIdOf<core::kernel::FcTypeProduct>;
inline constexpr std::uint32_t kFcPipeSegmentTypeClassId =
    classIdOf<core::kernel::FcPipeSegmentType>;
inline constexpr std::uint32_t kFcDuctSegmentTypeClassId =
    classIdOf<core::kernel::FcDuctSegmentType>;
inline constexpr std::uint32_t kFcPropertySetClassId = classIdOf<core::kernel::FcPropertySet>;

}  // namespace orv::fc
