/*
 * Builds a fixed catalogue of example type objects, grouped by class, each with a usage count.
 * sampleCatalogue calls one builder per class and pairs its list with the class id. A builder
 * makes its property sets first, then numbers its type objects from 1 with n, which decides both
 * the GUID and the count, so every call gives the same values. Type objects of one builder share
 * their property sets by pointer, so a change to a set through one of them shows in the others.
 */
#include "SampleCatalogue.h"

#include <string>
#include <utility>

namespace orv::tool {
namespace {

using namespace fc::core::kernel;

// GUIDs of one class share everything but the last bytes; `series` keeps the classes apart.
Guid sampleGuid(std::uint8_t series, std::uint8_t n) {
  // The series enters twice, in the first word and in the last byte but one; n is the last byte.
  // Series 4 with n 2 gives 0x6F1C2A04 at the front and 4, 2 at the end. A GUID stays unique only
  // while each builder has its own series and n does not pass 255; the longest list here ends at
  // 19.
  return Guid{
      0x6F1C2A00u + series, 0x2B7E, 0x4A10, {0x9C, 0x41, 0x5E, 0x77, 0x03, 0xD2, series, n}};
}

// Counts that vary between 1 and 9, most of them above 1.
std::uint64_t sampleUsages(std::uint8_t n) {
  // 5 and 9 have no common factor, so nine values of n in a row give each count from 1 to 9 once:
  // n = 1, 2, 3 give 9, 5, 1. The added 1 keeps the count off 0, which purge would treat as
  // unused.
  return 1 + (n * 5u + 3u) % 9u;
}

// Each call makes a new set. Sharing comes from the callers, which put the same pointer into
// several type objects.
std::shared_ptr<FcPropertySet> propertySet(std::string name,
                                           std::map<std::string, std::string> properties) {
  auto set = std::make_shared<FcPropertySet>();
  set->name = std::move(name);
  set->properties = std::move(properties);
  return set;
}

std::vector<SampleTypeObject> samplePipeSegmentTypes() {
  auto steel = propertySet("Steel pipe", {{"Material", "Steel S235"}, {"Standard", "EN 10255"}});
  auto copper = propertySet("Copper pipe", {{"Material", "Cu-DHP"}, {"Standard", "EN 1057"}});
  auto insulation =
      propertySet("Insulation 20 mm", {{"Thickness", "20 mm"}, {"Class", "BL-s1,d0"}});
  std::vector<SampleTypeObject> out;
  // Runs on through both loops: steel takes 1 to 11, copper 12 to 19. A size inserted in the
  // middle shifts the GUIDs and counts of all that follow it.
  std::uint8_t n = 0;
  for (int diameter : {15, 20, 25, 32, 40, 50, 65, 80, 100, 125, 150}) {
    auto pipe = std::make_shared<FcPipeSegmentType>();
    // The increment comes first, so numbering starts at 1, and sampleUsages below sees the same n
    // as the GUID.
    pipe->guid = sampleGuid(1, ++n);
    pipe->name = "Steel pipe DN" + std::to_string(diameter);
    pipe->nominalDiameter = diameter;
    pipe->propertySets = {steel};
    // DN15 to DN50, six of the eleven sizes, carry two property sets; DN65 and above carry the
    // steel set alone.
    if (diameter <= 50) {
      pipe->propertySets.push_back(insulation);
    }
    out.push_back({pipe, sampleUsages(n)});
  }
  for (int diameter : {12, 15, 18, 22, 28, 35, 42, 54}) {
    auto pipe = std::make_shared<FcPipeSegmentType>();
    pipe->guid = sampleGuid(1, ++n);
    pipe->name = "Copper pipe " + std::to_string(diameter) + " mm";
    pipe->nominalDiameter = diameter;
    pipe->propertySets = {copper, insulation};
    out.push_back({pipe, sampleUsages(n)});
  }
  return out;
}

std::vector<SampleTypeObject> sampleDuctSegmentTypes() {
  auto sheet =
      propertySet("Galvanised sheet", {{"Material", "DX51D+Z275"}, {"Standard", "EN 1505"}});
  auto tightness = propertySet("Air tightness C", {{"Class", "C"}, {"Standard", "EN 12237"}});
  std::vector<SampleTypeObject> out;
  std::uint8_t n = 0;
  // The first element names the pair type. The bare braces after it have no type of their own and
  // take it from there.
  for (auto [width, height] : {std::pair{200, 100},
                               {300, 150},
                               {400, 200},
                               {500, 250},
                               {600, 300},
                               {800, 400},
                               {1000, 500}}) {
    auto duct = std::make_shared<FcDuctSegmentType>();
    duct->guid = sampleGuid(2, ++n);
    duct->name = "Rectangular duct " + std::to_string(width) + "x" + std::to_string(height);
    duct->width = width;
    duct->height = height;
    duct->propertySets = {sheet, tightness};
    out.push_back({duct, sampleUsages(n)});
  }
  for (int diameter : {160, 200, 250}) {
    auto duct = std::make_shared<FcDuctSegmentType>();
    duct->guid = sampleGuid(2, ++n);
    duct->name = "Spiral duct DN" + std::to_string(diameter);
    // A round duct has no field of its own for the diameter here, so it fills both width and
    // height: DN160 is stored as 160 by 160.
    duct->width = diameter;
    duct->height = diameter;
    duct->propertySets = {sheet};
    out.push_back({duct, sampleUsages(n)});
  }
  return out;
}

std::vector<SampleTypeObject> sampleValveTypes() {
  auto brass = propertySet("Brass ball valve", {{"Material", "CW617N"}, {"Standard", "EN 13828"}});
  auto threaded = propertySet("Threaded ends", {{"Connection", "Rp"}, {"Standard", "EN 10226-1"}});
  auto castIron = propertySet("Cast iron body", {{"Material", "EN-GJL-250"}, {"Coating", "Epoxy"}});
  auto flanged = propertySet("Flanged PN16", {{"Connection", "Flange"}, {"Standard", "EN 1092-2"}});
  std::vector<SampleTypeObject> out;
  std::uint8_t n = 0;
  // Captures n and out by reference, so the order of the add calls fixes the GUIDs: ball valves
  // take 1 to 6, gate valves 7 to 10, the butterfly valve 11.
  auto add = [&](std::string name, double diameter, double rating,
                 std::vector<std::shared_ptr<FcPropertySet>> sets) {
    auto valve = std::make_shared<FcValveType>();
    valve->guid = sampleGuid(4, ++n);
    valve->name = std::move(name);
    valve->nominalDiameter = diameter;
    valve->pressureRating = rating;
    valve->propertySets = std::move(sets);
    out.push_back({valve, sampleUsages(n)});
  };
  for (int diameter : {15, 20, 25, 32, 40, 50}) {
    add("Ball valve DN" + std::to_string(diameter) + " PN25", diameter, 25, {brass, threaded});
  }
  for (int diameter : {65, 80, 100, 150}) {
    add("Gate valve DN" + std::to_string(diameter) + " PN16", diameter, 16, {castIron, flanged});
  }
  add("Butterfly valve DN200 PN16", 200, 16, {castIron, flanged});
  return out;
}

std::vector<SampleTypeObject> samplePumpTypes() {
  auto circulator =
      propertySet("Wet rotor circulator", {{"Motor", "EC"}, {"Standard", "EN 16297-1"}});
  auto dryRotor = propertySet("Dry rotor inline", {{"Motor", "IE3"}, {"Seal", "Mechanical"}});
  auto heating = propertySet("Heating water", {{"Medium", "Water"}, {"Max temperature", "110 °C"}});
  std::vector<SampleTypeObject> out;
  std::uint8_t n = 0;
  auto add = [&](std::string name, double flowRate, double head,
                 std::shared_ptr<FcPropertySet> const& kind) {
    auto pump = std::make_shared<FcPumpType>();
    pump->guid = sampleGuid(5, ++n);
    pump->name = std::move(name);
    pump->flowRate = flowRate;
    pump->head = head;
    // The kind comes first and the heating set second; all six pumps share the latter.
    pump->propertySets = {kind, heating};
    out.push_back({pump, sampleUsages(n)});
  };
  add("Circulator 25-40", 2.5, 4, circulator);
  add("Circulator 25-60", 3.5, 6, circulator);
  add("Circulator 32-80", 6, 8, circulator);
  add("Inline pump 50-160", 20, 16, dryRotor);
  add("Inline pump 65-200", 40, 20, dryRotor);
  add("Inline pump 80-250", 70, 28, dryRotor);
  return out;
}

std::vector<SampleTypeObject> samplePlainTypeObjects() {
  auto upkeep = propertySet("Maintenance", {{"Interval", "12 months"}, {"Access", "required"}});
  std::vector<SampleTypeObject> out;
  std::uint8_t n = 0;
  for (char const* name : {"Fire damper FD-1", "Wall sleeve", "Pipe hanger M8", "Pipe hanger M10",
                           "Access panel 300x300"}) {
    // Objects of the base class itself, with no fields set beyond GUID, name and property sets.
    auto typeObject = std::make_shared<FcTypeObject>();
    // Series 3, although this list comes after valves (4) and pumps (5) in the catalogue. The
    // series only has to differ between builders, not follow their order.
    typeObject->guid = sampleGuid(3, ++n);
    typeObject->name = name;
    typeObject->propertySets = {upkeep};
    out.push_back({typeObject, sampleUsages(n)});
  }
  return out;
}

}  // namespace

std::vector<SampleClassFile> sampleCatalogue() {
  std::vector<SampleClassFile> out;
  out.push_back({fc::classIdOf<FcPipeSegmentType>, samplePipeSegmentTypes()});
  out.push_back({fc::classIdOf<FcDuctSegmentType>, sampleDuctSegmentTypes()});
  out.push_back({fc::classIdOf<FcValveType>, sampleValveTypes()});
  out.push_back({fc::classIdOf<FcPumpType>, samplePumpTypes()});
  out.push_back({fc::classIdOf<FcTypeObject>, samplePlainTypeObjects()});
  // A class with an empty list, so that the catalogue also covers a class without type objects.
  // Code that walks the entries must not expect a first element.
  out.push_back({fc::classIdOf<FcTypeProduct>, {}});
  return out;
}

}  // namespace orv::tool
