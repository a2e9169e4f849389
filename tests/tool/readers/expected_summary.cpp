// orv_ifc_expected FILE.type...: what an IFC file exported from these class files must hold, as
// the library reads them, in the summary JSON of web_ifc_summary.js and ifcpp_summary.cpp, for
// compare_summaries.py: each type object's GlobalId (from its GUID), entity, name and property
// sets (their own, then its fields' sets, then its usage count), without the GlobalIds of the
// property sets, which only the export derives. Exit 0, or 2 when a file cannot be read.
#include <fstream>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlobalId.h"
#include "IfcSchema.h"
#include "TypeObjectFileWithReferenceCounter.h"

int main(int argc, char** argv) {
  using nlohmann::json;
  using namespace orv::tool::ifc;
  json types = json::array();
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    orv::type::FileWithReferenceCounter file;
    if (!in || !file.read(in)) {
      std::cerr << "orv_ifc_expected: cannot read " << argv[i] << '\n';
      return 2;
    }
    for (auto const& typeObject : file.data->typeObjects()) {
      IfcClassInfo const& info = *ifcClassOf(typeObject->classId());
      json sets = json::array();
      for (auto const& set : typeObject->propertySets) {
        json properties = json::array();
        for (auto const& [key, value] : set->properties) {
          properties.push_back(
              {{"name", key}, {"type", "IFCTEXT"}, {"value", value}, {"unit", nullptr}});
        }
        sets.push_back({{"name", set->name}, {"properties", properties}});
      }
      std::size_t index = 0;
      (void)orv::fc::visitEntityFields(
          *typeObject, [&](orv::fc::Field const& field, auto const& value) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, double>) {
              FieldProperty const& property = info.properties[index++];
              auto const unit = *fieldUnit(field.unit);
              json own = nullptr;
              if (unit.symbol != assignedUnitSymbol(unit.quantity)) {
                own = unit.symbol == "m" ? "METRE" : std::string(unit.symbol);
              }
              json entry = {{"name", property.property},
                            {"type", property.measure.type},
                            {"value", value},
                            {"unit", own}};
              auto slot = std::find_if(sets.begin(), sets.end(), [&](json const& s) {
                return s["name"] == property.set && s.contains("field");
              });
              if (slot == sets.end()) {
                sets.push_back(
                    {{"name", property.set}, {"field", true}, {"properties", json::array()}});
                slot = sets.end() - 1;
              }
              (*slot)["properties"].push_back(entry);
            }
          });
      for (auto& set : sets) {
        set.erase("field");
      }
      if (auto count = file.referenceCounts.find(typeObject->guid);
          count != file.referenceCounts.end()) {
        sets.push_back({{"name", kUsageSet},
                        {"properties",
                         {{{"name", kUsageCount},
                           {"type", "IFCCOUNTMEASURE"},
                           {"value", count->second},
                           {"unit", nullptr}}}}});
      }
      types.push_back({{"globalId", globalIdOf(typeObject->guid)},
                       {"entity", info.entity},
                       {"name", typeObject->name},
                       {"sets", sets}});
    }
  }
  json summary = {{"schema", "IFC4"},
                  {"types", types},
                  {"units",
                   {{"LENGTHUNIT", "MILLI METRE"},
                    {"PRESSUREUNIT", "bar=100000 PASCAL"},
                    {"VOLUMETRICFLOWRATEUNIT", "CUBIC_METRE^1 hour=3600 SECOND^-1"}}}};
  std::cout << summary.dump() << '\n';
  return 0;
}
