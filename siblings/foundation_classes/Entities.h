// The foundation-class entities that type-object files hold.
//
// Not thread-safe: entities are plain data shared by reference (always through std::shared_ptr);
// whoever changes one must keep readers away. Each class answers its class identifier, which
// orders a Data container; the type objects, FcTypeObject and every class derived from it, are
// exactly the identifiers kFirstTypeObjectClassId..kLastTypeObjectClassId.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation_classes/FoundationClassesExport.h"
#include "foundation_classes/Guid.h"

namespace orv::fc {

// Class identifiers. The values are stored in object graphs: never renumber them.
inline constexpr std::uint32_t kFcBaseClassId = 0;
inline constexpr std::uint32_t kFcProjectLibraryClassId = 400;
inline constexpr std::uint32_t kFirstTypeObjectClassId = 612;
inline constexpr std::uint32_t kFcTypeObjectClassId = 612;
inline constexpr std::uint32_t kFcTypeProductClassId = 613;
inline constexpr std::uint32_t kFcPipeSegmentTypeClassId = 614;
inline constexpr std::uint32_t kFcDuctSegmentTypeClassId = 615;
inline constexpr std::uint32_t kLastTypeObjectClassId = 769;
inline constexpr std::uint32_t kFcPropertySetClassId = 800;

class ORV_FC_EXPORT FcBase {
 public:
  virtual ~FcBase();
  virtual std::uint32_t classId() const { return kFcBaseClassId; }
};

}  // namespace orv::fc

namespace orv::fc::core::kernel {

// A named set of text properties, shared between type objects.
class ORV_FC_EXPORT FcPropertySet : public FcBase {
 public:
  ~FcPropertySet() override;
  std::uint32_t classId() const override { return kFcPropertySetClassId; }

  std::string name;
  std::map<std::string, std::string> properties;
};

// A reusable product-type definition, identified by its GUID.
class ORV_FC_EXPORT FcTypeObject : public FcBase {
 public:
  ~FcTypeObject() override;
  std::uint32_t classId() const override { return kFcTypeObjectClassId; }

  Guid guid;
  std::string name;
  std::vector<std::shared_ptr<FcPropertySet>> propertySets;
};

class ORV_FC_EXPORT FcTypeProduct : public FcTypeObject {
 public:
  ~FcTypeProduct() override;
  std::uint32_t classId() const override { return kFcTypeProductClassId; }
};

class ORV_FC_EXPORT FcPipeSegmentType : public FcTypeProduct {
 public:
  ~FcPipeSegmentType() override;
  std::uint32_t classId() const override { return kFcPipeSegmentTypeClassId; }

  double nominalDiameter = 0.0;
};

class ORV_FC_EXPORT FcDuctSegmentType : public FcTypeProduct {
 public:
  ~FcDuctSegmentType() override;
  std::uint32_t classId() const override { return kFcDuctSegmentTypeClassId; }

  double width = 0.0;
  double height = 0.0;
};

// The root of a type-object file's object graph: it holds the file's type objects.
class ORV_FC_EXPORT FcProjectLibrary : public FcBase {
 public:
  ~FcProjectLibrary() override;
  std::uint32_t classId() const override { return kFcProjectLibraryClassId; }

  std::string name;
  std::vector<std::shared_ptr<FcTypeObject>> typeObjects;
};

}  // namespace orv::fc::core::kernel
