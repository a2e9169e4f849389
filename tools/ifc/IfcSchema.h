// How the entity classes of the table (siblings/foundation_classes/EntityClasses.h) stand in
// IFC4 (ADD2 TC1): each type-object class's IFC entity, and each of its number fields' property,
// property set, measure and unit. The classes and fields themselves come from the table alone:
// IfcClass<T> must exist for every type-object class T (forEachIfcClass does not compile without
// it), and tests/tool/ifc_schema_test.cpp checks that each class maps each of its own number
// fields exactly once. docs/ifc.md shows the mapping to its users.
//
// Constants and pure functions: thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "foundation_classes/Entities.h"

namespace orv::tool::ifc {

// What a measure measures; each has IFC's unit type for the unit assignment.
enum class Quantity { Length, Pressure, VolumetricFlowRate };

// IFC's dimensional exponents: length, mass, time, current, temperature, substance, luminosity.
using Dimensions = std::array<int, 7>;

struct QuantityInfo {
  Quantity quantity;
  std::string_view unitType;  // "LENGTHUNIT"
  Dimensions dimensions;
  std::string_view name;  // "a length", for messages
};
QuantityInfo const& quantityInfo(Quantity quantity);

struct Measure {
  std::string_view type;  // "IFCPOSITIVELENGTHMEASURE"
  Quantity quantity;
  bool positive;  // the measure holds only values above 0
};
// The measures of a quantity that import takes (for a field of that quantity).
std::optional<Measure> measureNamed(std::string_view type);

inline constexpr Measure kPositiveLength{"IFCPOSITIVELENGTHMEASURE", Quantity::Length, true};
inline constexpr Measure kLength{"IFCLENGTHMEASURE", Quantity::Length, false};
inline constexpr Measure kPressure{"IFCPRESSUREMEASURE", Quantity::Pressure, false};
inline constexpr Measure kVolumetricFlowRate{"IFCVOLUMETRICFLOWRATEMEASURE",
                                             Quantity::VolumetricFlowRate, false};

// The property that holds one number field.
struct FieldProperty {
  std::string_view field;     // the field's key in the table: "nominalDiameter"
  std::string_view set;       // "Pset_PipeSegmentTypeCommon", or one of ours (kOwnPrefix)
  std::string_view property;  // "NominalDiameter"
  Measure measure;
};

// Our own property sets' names begin with this (never "Pset_", which is IFC's).
inline constexpr std::string_view kOwnPrefix = "Orv_";
// On each type with a usage count: the count, as an IFCCOUNTMEASURE.
inline constexpr std::string_view kUsageSet = "Orv_Usage";
inline constexpr std::string_view kUsageCount = "UsageCount";
// On each project library, one per class file: the class file's name without ".type".
inline constexpr std::string_view kClassFileSet = "Orv_ClassFile";
inline constexpr std::string_view kClassFileName = "FileName";
// On a project library whose class file counts GUIDs that no type object has: one count each,
// named by the GUID in registry notation.
inline constexpr std::string_view kOrphanCountsSet = "Orv_CountsWithoutType";

template <class T>
struct IfcClass;

template <>
struct IfcClass<fc::core::kernel::FcTypeObject> {
  static constexpr std::string_view entity = "IFCTYPEOBJECT";
  static constexpr std::size_t attributes = 6;
  static constexpr std::string_view predefinedType = {};
  static constexpr std::array<FieldProperty, 0> properties{};
};

template <>
struct IfcClass<fc::core::kernel::FcTypeProduct> {
  static constexpr std::string_view entity = "IFCTYPEPRODUCT";
  static constexpr std::size_t attributes = 8;
  static constexpr std::string_view predefinedType = {};
  static constexpr std::array<FieldProperty, 0> properties{};
};

template <>
struct IfcClass<fc::core::kernel::FcPipeSegmentType> {
  static constexpr std::string_view entity = "IFCPIPESEGMENTTYPE";
  static constexpr std::size_t attributes = 10;
  static constexpr std::string_view predefinedType = "NOTDEFINED";
  static constexpr std::array properties{FieldProperty{
      "nominalDiameter", "Pset_PipeSegmentTypeCommon", "NominalDiameter", kPositiveLength}};
};

template <>
struct IfcClass<fc::core::kernel::FcDuctSegmentType> {
  static constexpr std::string_view entity = "IFCDUCTSEGMENTTYPE";
  static constexpr std::size_t attributes = 10;
  static constexpr std::string_view predefinedType = "NOTDEFINED";
  static constexpr std::array properties{
      FieldProperty{"width", "Pset_DuctSegmentTypeCommon", "NominalDiameterOrWidth",
                    kPositiveLength},
      FieldProperty{"height", "Pset_DuctSegmentTypeCommon", "NominalHeight", kPositiveLength}};
};

template <>
struct IfcClass<fc::core::kernel::FcValveType> {
  static constexpr std::string_view entity = "IFCVALVETYPE";
  static constexpr std::size_t attributes = 10;
  static constexpr std::string_view predefinedType = "NOTDEFINED";
  static constexpr std::array properties{
      FieldProperty{"nominalDiameter", "Pset_ValveTypeCommon", "Size", kPositiveLength},
      // IFC4 has no nominal pressure rating of a valve type (its working and test pressures
      // are other things).
      FieldProperty{"pressureRating", "Orv_ValveType", "PressureRating", kPressure}};
};

template <>
struct IfcClass<fc::core::kernel::FcPumpType> {
  static constexpr std::string_view entity = "IFCPUMPTYPE";
  static constexpr std::size_t attributes = 10;
  static constexpr std::string_view predefinedType = "NOTDEFINED";
  // Pset_PumpTypeCommon's FlowRateRange is a mass flow, and it has no head at the duty point.
  static constexpr std::array properties{
      FieldProperty{"flowRate", "Orv_PumpType", "FlowRate", kVolumetricFlowRate},
      FieldProperty{"head", "Orv_PumpType", "Head", kLength}};
};

// Calls f(std::type_identity<T>{}) for each type-object class T of the table, in its order.
template <class F>
void forEachIfcClass(F&& f) {
  fc::forEachEntityClass([&]<class T>(std::type_identity<T> type) {
    if constexpr (fc::isTypeObjectClassId(fc::EntityClass<T>::id)) {
      static_assert(IfcClass<T>::attributes >= 6, "every type-object class needs its IfcClass");
      f(type);
    }
  });
}

// What export and import need of one class, by id or by IFC entity.
struct IfcClassInfo {
  std::uint32_t classId;
  std::string_view className;  // "FcPipeSegmentType"
  std::string_view entity;
  std::size_t attributes;
  std::string_view predefinedType;
  std::span<FieldProperty const> properties;  // in the order of the class's own fields
};
IfcClassInfo const* ifcClassOf(std::uint32_t classId);
IfcClassInfo const* ifcClassOfEntity(std::string_view entity);

// Whether `entity` (upper case) is IfcTypeObject or one of its subtypes in IFC4.
bool isTypeObjectEntity(std::string_view entity);

// The units that a field's unit (the table's text: "mm", "bar", "m³/h", "m") stands for: its
// quantity and its size against the quantity's SI unit, as numerator / denominator * 10^power,
// kept apart so that converting between two spellings of one unit multiplies by exactly 1.
struct UnitScale {
  double numerator = 1;
  double denominator = 1;
  int power = 0;
};
struct FieldUnit {
  std::string_view symbol;
  Quantity quantity;
  UnitScale scale;
};
std::optional<FieldUnit> fieldUnit(std::string_view symbol);
// The unit the unit assignment gives each quantity: the one its fields mostly have. A field of
// another unit gives its property its own unit.
std::string_view assignedUnitSymbol(Quantity quantity);

}  // namespace orv::tool::ifc
