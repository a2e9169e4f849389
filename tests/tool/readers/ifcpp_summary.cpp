// ifcpp_summary IN.ifc: what IFC++ reads of an IFC file, as the summary JSON that
// tests/tool/ifc_readers.sh compares (the same keys as web_ifc_summary.js). IFC++'s
// loadModelFromFile fails silently on Linux, so the file is read here and handed over whole.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <ifcpp/IFC4/include/IfcConversionBasedUnit.h>
#include <ifcpp/IFC4/include/IfcCountMeasure.h>
#include <ifcpp/IFC4/include/IfcDerivedUnit.h>
#include <ifcpp/IFC4/include/IfcDerivedUnitElement.h>
#include <ifcpp/IFC4/include/IfcDerivedUnitEnum.h>
#include <ifcpp/IFC4/include/IfcGloballyUniqueId.h>
#include <ifcpp/IFC4/include/IfcIdentifier.h>
#include <ifcpp/IFC4/include/IfcLabel.h>
#include <ifcpp/IFC4/include/IfcLengthMeasure.h>
#include <ifcpp/IFC4/include/IfcMeasureWithUnit.h>
#include <ifcpp/IFC4/include/IfcPositiveLengthMeasure.h>
#include <ifcpp/IFC4/include/IfcPressureMeasure.h>
#include <ifcpp/IFC4/include/IfcProject.h>
#include <ifcpp/IFC4/include/IfcPropertySet.h>
#include <ifcpp/IFC4/include/IfcPropertySingleValue.h>
#include <ifcpp/IFC4/include/IfcSIPrefix.h>
#include <ifcpp/IFC4/include/IfcSIUnit.h>
#include <ifcpp/IFC4/include/IfcSIUnitName.h>
#include <ifcpp/IFC4/include/IfcText.h>
#include <ifcpp/IFC4/include/IfcTimeMeasure.h>
#include <ifcpp/IFC4/include/IfcTypeObject.h>
#include <ifcpp/IFC4/include/IfcUnitAssignment.h>
#include <ifcpp/IFC4/include/IfcUnitEnum.h>
#include <ifcpp/IFC4/include/IfcVolumetricFlowRateMeasure.h>
#include <ifcpp/model/BuildingModel.h>
#include <ifcpp/reader/ReaderSTEP.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Takes each wchar_t for one whole code point, as it is on Linux, where wchar_t has 32 bits, and
// picks the length of the UTF-8 sequence from its size. U+00C4, for one, falls in the second
// range: 0xC0 | 3 and 0x80 | 4 give the bytes C3 84.
std::string utf8(std::wstring const& text) {
  std::string out;
  for (wchar_t w : text) {
    auto c = static_cast<char32_t>(w);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string upper(std::string text) {
  for (auto& c : text) {
    // The cast to unsigned char comes first because std::toupper is undefined for a negative char
    // other than EOF.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// Gives one text for a unit, or JSON null for none, which is how a property without a unit of its
// own shows up. Conversion-based and derived units call it again for their parts, so a flow rate
// per hour reads "CUBIC_METRE^1 hour=3600 SECOND^-1".
json describeUnit(shared_ptr<IfcUnit> const& unit) {
  if (!unit) {
    return nullptr;
  }
  if (auto si = dynamic_pointer_cast<IfcSIUnit>(unit)) {
    // The prefix is optional: with it the text is "MILLI METRE", without it only the unit's name.
    return (si->m_Prefix ? utf8(si->m_Prefix->toString()) + " " : "") +
           utf8(si->m_Name->toString());
  }
  if (auto converted = dynamic_pointer_cast<IfcConversionBasedUnit>(unit)) {
    auto const& factor = converted->m_ConversionFactor;
    std::ostringstream number;
    // With 17 significant digits two different doubles never print alike, and a round factor such
    // as 100000 still prints without an exponent.
    number.precision(17);
    // The factor's value is read only as a pressure or a time; for another measure nothing follows
    // the equals sign but the unit.
    if (auto pressure = dynamic_pointer_cast<IfcPressureMeasure>(factor->m_ValueComponent)) {
      number << pressure->m_value;
    } else if (auto time = dynamic_pointer_cast<IfcTimeMeasure>(factor->m_ValueComponent)) {
      number << time->m_value;
    }
    // The factor must have a unit component: for a null one describeUnit returns JSON null, and
    // get<std::string> throws on that.
    return utf8(converted->m_Name->m_value) + "=" + number.str() + " " +
           describeUnit(factor->m_UnitComponent).get<std::string>();
  }
  if (auto derived = dynamic_pointer_cast<IfcDerivedUnit>(unit)) {
    std::string out;
    for (auto const& element : derived->m_Elements) {
      // Elements are joined by one space, each with its exponent even when that is 1.
      out += (out.empty() ? "" : " ") + describeUnit(element->m_Unit).get<std::string>() + "^" +
             std::to_string(element->m_Exponent);
    }
    return out;
  }
  // A unit of another kind, such as IfcMonetaryUnit, is told by its class name alone.
  return upper(unit->className());
}

// IfcSIUnit and IfcConversionBasedUnit both derive from IfcNamedUnit, so one cast covers them.
// Units of other kinds share the key "?", where a later one replaces an earlier one in main's
// object.
std::string unitTypeOf(shared_ptr<IfcUnit> const& unit) {
  if (auto named = dynamic_pointer_cast<IfcNamedUnit>(unit)) {
    return utf8(named->m_UnitType->toString());
  }
  if (auto derived = dynamic_pointer_cast<IfcDerivedUnit>(unit)) {
    return utf8(derived->m_UnitType->toString());
  }
  return "?";
}

// Returns the value and sets type beside it; both become null when the property has no nominal
// value.
json valueOf(shared_ptr<IfcValue> const& value, json& type) {
  if (!value) {
    type = nullptr;
    return nullptr;
  }
  // The class name keeps apart what the JSON value alone would not: a text and a label are both
  // strings.
  type = upper(value->className());
  if (auto text = dynamic_pointer_cast<IfcText>(value)) {
    return utf8(text->m_value);
  }
  if (auto label = dynamic_pointer_cast<IfcLabel>(value)) {
    return utf8(label->m_value);
  }
  if (auto identifier = dynamic_pointer_cast<IfcIdentifier>(value)) {
    return utf8(identifier->m_value);
  }
  if (auto count = dynamic_pointer_cast<IfcCountMeasure>(value)) {
    return count->m_value;
  }
  if (auto length = dynamic_pointer_cast<IfcLengthMeasure>(value)) {
    return length->m_value;  // IfcPositiveLengthMeasure derives from it here
  }
  if (auto pressure = dynamic_pointer_cast<IfcPressureMeasure>(value)) {
    return pressure->m_value;
  }
  if (auto flow = dynamic_pointer_cast<IfcVolumetricFlowRateMeasure>(value)) {
    return flow->m_value;
  }
  // A measure not handled above comes out as text, not as a JSON number.
  return utf8(value->toString());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ifcpp_summary IN.ifc\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open sets failbit without eofbit and ends here. The iterators read the buffer
  // directly and leave the stream's flags alone, so an empty file passes and is caught by the
  // entity count below.
  if (!in && !in.eof()) {
    std::cerr << "ifcpp_summary: cannot read " << argv[1] << '\n';
    return 2;
  }
  auto model = std::make_shared<BuildingModel>();
  auto reader = std::make_shared<ReaderSTEP>();
  reader->loadModelFromString(content, model);
  json summary = {{"schema", "IFC4"}, {"types", json::array()}, {"units", json::object()}};
  std::size_t entities = 0;
  for (auto const& [id, entity] : model->getMapIfcEntities()) {
    // Counts entities of all kinds, so that a file without type objects is still told from one of
    // which nothing was read.
    ++entities;
    if (auto project = dynamic_pointer_cast<IfcProject>(entity);
        project && project->m_UnitsInContext) {
      for (auto const& unit : project->m_UnitsInContext->m_Units) {
        // Keyed by unit type, as in "LENGTHUNIT": "MILLI METRE"; a second unit of the same type
        // would replace the first.
        summary["units"][unitTypeOf(unit)] = describeUnit(unit);
      }
    }
    auto type = dynamic_pointer_cast<IfcTypeObject>(entity);
    if (!type) {
      continue;
    }
    json sets = json::array();
    for (auto const& definition : type->m_HasPropertySets) {
      auto set = dynamic_pointer_cast<IfcPropertySet>(definition);
      // HasPropertySets can also hold definitions that are no IfcPropertySet; they are left out.
      if (!set) {
        continue;
      }
      json properties = json::array();
      for (auto const& property : set->m_HasProperties) {
        auto single = dynamic_pointer_cast<IfcPropertySingleValue>(property);
        if (!single) {
          continue;
        }
        json valueType;
        // Must run before the object below is built, since it is what fills valueType.
        json value = valueOf(single->m_NominalValue, valueType);
        properties.push_back({{"name", utf8(single->m_Name->m_value)},
                              {"type", valueType},
                              {"value", value},
                              {"unit", describeUnit(single->m_Unit)}});
      }
      sets.push_back({{"globalId", utf8(set->m_GlobalId->m_value)},
                      {"name", set->m_Name ? json(utf8(set->m_Name->m_value)) : json(nullptr)},
                      {"properties", properties}});
    }
    summary["types"].push_back(
        {{"globalId", utf8(type->m_GlobalId->m_value)},
         {"entity", upper(type->className())},
         {"name", type->m_Name ? json(utf8(type->m_Name->m_value)) : json(nullptr)},
         {"sets", sets}});
  }
  // Without this check a failed load would look like a valid summary with empty lists; exit 1 sets
  // it apart from the 2 of bad usage or an unreadable file.
  if (entities == 0) {
    std::cerr << "ifcpp_summary: IFC++ read no entity of " << argv[1] << '\n';
    return 1;
  }
  std::cout << summary.dump() << '\n';
  return 0;
}
