/*
 * Answers the lookups that translate between type-object classes, IFC entities, measures and
 * units. The class table is gathered on first use from the IfcClass<T> specializations, and both
 * class lookups scan it; the other answers come from constant arrays here. Pointers and references
 * handed out refer to static storage, so they stay valid while the program runs. An unknown name
 * gives nullopt, a null pointer or false, and comparisons are exact, so entity names must come in
 * upper case.
 */
#include "IfcSchema.h"

#include <algorithm>
#include <vector>

namespace orv::tool::ifc {
namespace {

// IfcTypeObject and every entity of IFC4 ADD2 TC1 derived from it, in upper case, sorted.
constexpr std::string_view kTypeObjectEntities[] = {
    "IFCACTUATORTYPE",
    "IFCAIRTERMINALBOXTYPE",
    "IFCAIRTERMINALTYPE",
    "IFCAIRTOAIRHEATRECOVERYTYPE",
    "IFCALARMTYPE",
    "IFCAUDIOVISUALAPPLIANCETYPE",
    "IFCBEAMTYPE",
    "IFCBOILERTYPE",
    "IFCBUILDINGELEMENTPARTTYPE",
    "IFCBUILDINGELEMENTPROXYTYPE",
    "IFCBUILDINGELEMENTTYPE",
    "IFCBURNERTYPE",
    "IFCCABLECARRIERFITTINGTYPE",
    "IFCCABLECARRIERSEGMENTTYPE",
    "IFCCABLEFITTINGTYPE",
    "IFCCABLESEGMENTTYPE",
    "IFCCHILLERTYPE",
    "IFCCHIMNEYTYPE",
    "IFCCIVILELEMENTTYPE",
    "IFCCOILTYPE",
    "IFCCOLUMNTYPE",
    "IFCCOMMUNICATIONSAPPLIANCETYPE",
    "IFCCOMPRESSORTYPE",
    "IFCCONDENSERTYPE",
    "IFCCONSTRUCTIONEQUIPMENTRESOURCETYPE",
    "IFCCONSTRUCTIONMATERIALRESOURCETYPE",
    "IFCCONSTRUCTIONPRODUCTRESOURCETYPE",
    "IFCCONSTRUCTIONRESOURCETYPE",
    "IFCCONTROLLERTYPE",
    "IFCCOOLEDBEAMTYPE",
    "IFCCOOLINGTOWERTYPE",
    "IFCCOVERINGTYPE",
    "IFCCREWRESOURCETYPE",
    "IFCCURTAINWALLTYPE",
    "IFCDAMPERTYPE",
    "IFCDISCRETEACCESSORYTYPE",
    "IFCDISTRIBUTIONCHAMBERELEMENTTYPE",
    "IFCDISTRIBUTIONCONTROLELEMENTTYPE",
    "IFCDISTRIBUTIONELEMENTTYPE",
    "IFCDISTRIBUTIONFLOWELEMENTTYPE",
    "IFCDOORSTYLE",
    "IFCDOORTYPE",
    "IFCDUCTFITTINGTYPE",
    "IFCDUCTSEGMENTTYPE",
    "IFCDUCTSILENCERTYPE",
    "IFCELECTRICAPPLIANCETYPE",
    "IFCELECTRICDISTRIBUTIONBOARDTYPE",
    "IFCELECTRICFLOWSTORAGEDEVICETYPE",
    "IFCELECTRICGENERATORTYPE",
    "IFCELECTRICMOTORTYPE",
    "IFCELECTRICTIMECONTROLTYPE",
    "IFCELEMENTASSEMBLYTYPE",
    "IFCELEMENTCOMPONENTTYPE",
    "IFCELEMENTTYPE",
    "IFCENERGYCONVERSIONDEVICETYPE",
    "IFCENGINETYPE",
    "IFCEVAPORATIVECOOLERTYPE",
    "IFCEVAPORATORTYPE",
    "IFCEVENTTYPE",
    "IFCFANTYPE",
    "IFCFASTENERTYPE",
    "IFCFILTERTYPE",
    "IFCFIRESUPPRESSIONTERMINALTYPE",
    "IFCFLOWCONTROLLERTYPE",
    "IFCFLOWFITTINGTYPE",
    "IFCFLOWINSTRUMENTTYPE",
    "IFCFLOWMETERTYPE",
    "IFCFLOWMOVINGDEVICETYPE",
    "IFCFLOWSEGMENTTYPE",
    "IFCFLOWSTORAGEDEVICETYPE",
    "IFCFLOWTERMINALTYPE",
    "IFCFLOWTREATMENTDEVICETYPE",
    "IFCFOOTINGTYPE",
    "IFCFURNISHINGELEMENTTYPE",
    "IFCFURNITURETYPE",
    "IFCGEOGRAPHICELEMENTTYPE",
    "IFCHEATEXCHANGERTYPE",
    "IFCHUMIDIFIERTYPE",
    "IFCINTERCEPTORTYPE",
    "IFCJUNCTIONBOXTYPE",
    "IFCLABORRESOURCETYPE",
    "IFCLAMPTYPE",
    "IFCLIGHTFIXTURETYPE",
    "IFCMECHANICALFASTENERTYPE",
    "IFCMEDICALDEVICETYPE",
    "IFCMEMBERTYPE",
    "IFCMOTORCONNECTIONTYPE",
    "IFCOUTLETTYPE",
    "IFCPILETYPE",
    "IFCPIPEFITTINGTYPE",
    "IFCPIPESEGMENTTYPE",
    "IFCPLATETYPE",
    "IFCPROCEDURETYPE",
    "IFCPROTECTIVEDEVICETRIPPINGUNITTYPE",
    "IFCPROTECTIVEDEVICETYPE",
    "IFCPUMPTYPE",
    "IFCRAILINGTYPE",
    "IFCRAMPFLIGHTTYPE",
    "IFCRAMPTYPE",
    "IFCREINFORCINGBARTYPE",
    "IFCREINFORCINGELEMENTTYPE",
    "IFCREINFORCINGMESHTYPE",
    "IFCROOFTYPE",
    "IFCSANITARYTERMINALTYPE",
    "IFCSENSORTYPE",
    "IFCSHADINGDEVICETYPE",
    "IFCSLABTYPE",
    "IFCSOLARDEVICETYPE",
    "IFCSPACEHEATERTYPE",
    "IFCSPACETYPE",
    "IFCSPATIALELEMENTTYPE",
    "IFCSPATIALSTRUCTUREELEMENTTYPE",
    "IFCSPATIALZONETYPE",
    "IFCSTACKTERMINALTYPE",
    "IFCSTAIRFLIGHTTYPE",
    "IFCSTAIRTYPE",
    "IFCSUBCONTRACTRESOURCETYPE",
    "IFCSWITCHINGDEVICETYPE",
    "IFCSYSTEMFURNITUREELEMENTTYPE",
    "IFCTANKTYPE",
    "IFCTASKTYPE",
    "IFCTENDONANCHORTYPE",
    "IFCTENDONTYPE",
    "IFCTRANSFORMERTYPE",
    "IFCTRANSPORTELEMENTTYPE",
    "IFCTUBEBUNDLETYPE",
    "IFCTYPEOBJECT",
    "IFCTYPEPROCESS",
    "IFCTYPEPRODUCT",
    "IFCTYPERESOURCE",
    "IFCUNITARYCONTROLELEMENTTYPE",
    "IFCUNITARYEQUIPMENTTYPE",
    "IFCVALVETYPE",
    "IFCVIBRATIONISOLATORTYPE",
    "IFCWALLTYPE",
    "IFCWASTETERMINALTYPE",
    "IFCWINDOWSTYLE",
    "IFCWINDOWTYPE",
};

// The lambda fills the table once, on the first call; the language guarantees this even when
// several threads race to it. Nothing changes the table afterwards, so pointers to its elements
// stay valid.
std::vector<IfcClassInfo> const& classes() {
  static std::vector<IfcClassInfo> const table = [] {
    std::vector<IfcClassInfo> out;
    forEachIfcClass([&]<class T>(std::type_identity<T>) {
      using Mapping = IfcClass<T>;
      // The span points into the static array of the specialization, not at a copy, and so lets
      // arrays of different lengths share one field: none for FcTypeObject, two for FcPumpType.
      out.push_back({fc::EntityClass<T>::id, fc::EntityClass<T>::name, Mapping::entity,
                     Mapping::attributes, Mapping::predefinedType,
                     std::span<FieldProperty const>(Mapping::properties)});
    });
    return out;
  }();
  return table;
}

}  // namespace

// The enumerator's value is the row number (Pressure is 1 and gets the second row), so the rows
// must stay in the order of Quantity, and a new quantity needs its row at the same position.
QuantityInfo const& quantityInfo(Quantity quantity) {
  // The exponents follow from the SI unit: a pascal is kg / (m s²), hence -1 for length, 1 for
  // mass and -2 for time; m³/s gives 3 and -1.
  static constexpr QuantityInfo kInfo[] = {
      {Quantity::Length, "LENGTHUNIT", {1, 0, 0, 0, 0, 0, 0}, "a length"},
      {Quantity::Pressure, "PRESSUREUNIT", {-1, 1, -2, 0, 0, 0, 0}, "a pressure"},
      {Quantity::VolumetricFlowRate,
       "VOLUMETRICFLOWRATEUNIT",
       {3, 0, -1, 0, 0, 0, 0},
       "a volumetric flow rate"},
  };
  return kInfo[static_cast<std::size_t>(quantity)];
}

std::optional<Measure> measureNamed(std::string_view type) {
  // The non-negative length has no named constant because no IfcClass mapping writes it; it is
  // only recognized here. Its `positive` is false since the measure admits 0.
  static constexpr Measure kMeasures[] = {kPositiveLength,
                                          kLength,
                                          {"IFCNONNEGATIVELENGTHMEASURE", Quantity::Length, false},
                                          kPressure,
                                          kVolumetricFlowRate};
  for (auto const& measure : kMeasures) {
    if (measure.type == type) {
      return measure;
    }
  }
  return std::nullopt;
}

// Null for the id of a class that is no type object, since the table holds type-object classes
// alone.
IfcClassInfo const* ifcClassOf(std::uint32_t classId) {
  for (auto const& info : classes()) {
    if (info.classId == classId) {
      return &info;
    }
  }
  return nullptr;
}

// Null does not mean that the entity is no type object: IFCWALLTYPE has no class here, yet
// isTypeObjectEntity accepts it.
IfcClassInfo const* ifcClassOfEntity(std::string_view entity) {
  for (auto const& info : classes()) {
    if (info.entity == entity) {
      return &info;
    }
  }
  return nullptr;
}

// The binary search relies on the array being in byte order, where IFCSPACEHEATERTYPE precedes
// IFCSPACETYPE because H sorts before T. An entry put in the wrong place could be missed without
// any error.
bool isTypeObjectEntity(std::string_view entity) {
  return std::binary_search(std::begin(kTypeObjectEntities), std::end(kTypeObjectEntities), entity);
}

// A value in the unit times the scale gives the SI value: 25 mm is 25 * 10^-3 = 0.025 m, 10 bar is
// 1000000 Pa, and 7200 m³/h is 7200 / 3600 = 2 m³/s.
std::optional<FieldUnit> fieldUnit(std::string_view symbol) {
  // Symbols are compared byte by byte, so "m3/h" with a plain 3 finds nothing.
  static constexpr FieldUnit kUnits[] = {
      {"mm", Quantity::Length, {1, 1, -3}},
      {"m", Quantity::Length, {1, 1, 0}},
      {"bar", Quantity::Pressure, {100000, 1, 0}},
      {"m³/h", Quantity::VolumetricFlowRate, {1, 3600, 0}},
  };
  for (auto const& unit : kUnits) {
    if (unit.symbol == symbol) {
      return unit;
    }
  }
  return std::nullopt;
}

// Each symbol returned here must also be a row of fieldUnit, or its scale could not be looked up.
std::string_view assignedUnitSymbol(Quantity quantity) {
  switch (quantity) {
    case Quantity::Length:
      return "mm";
    case Quantity::Pressure:
      return "bar";
    // Leaves the switch so that the function ends in a return on every path; without a default
    // label, compilers can warn when a new quantity has no case.
    case Quantity::VolumetricFlowRate:
      break;
  }
  return "m³/h";
}

}  // namespace orv::tool::ifc
