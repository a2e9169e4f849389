/*
 * Turns class files into the text of one IFC4 STEP file, or into a single message saying why they
 * cannot be written. exportIfc runs an Exporter, whose check goes through the input first, so that
 * the writing code can follow pointers and look up classes without testing again. Then come
 * header, units and one project library per class file with its property sets and types, all
 * appended through a shared StepWriter. Instance numbers and derived GUIDs follow from the input
 * and the order of writing, so a reordering of steps changes the output.
 */
#include "IfcExport.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <type_traits>

#include "GlobalId.h"
#include "IfcSchema.h"
#include "StepReader.h"
#include "StepText.h"
#include "Utf8.h"

namespace orv::tool::ifc {
namespace {

using fc::core::kernel::FcPropertySet;
using fc::core::kernel::FcTypeObject;

// The space of the GUIDs that the export derives for what has no GUID of its own.
constexpr Guid kExportSpace{
    0x3A6E1C52, 0x90D4, 0x4B7F, {0x8E, 0x21, 0x5C, 0x0B, 0x77, 0x14, 0xD9, 0x6A}};
constexpr std::size_t kMaxLabelCharacters = 255;

// Thrown from any depth of the export and caught in exportIfc, which keeps only the message.
struct Refusal {
  std::string message;
};

// Counts the bytes that do not continue a character (10xxxxxx): "m³/h" is 5 bytes and 4
// characters. The text must be UTF-8 for the count to mean anything, which stringOf makes sure of
// first.
std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// For messages, not for STEP text. Control characters become '?', so a name with a line break in
// it cannot split a message over two lines.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  }
  return out + "\"";
}

// The STEP string of a label (IfcLabel, IfcIdentifier: at most 255 characters) or of a text;
// `what()` names it in a refusal (made only for one).
template <class What>
std::string stringOf(std::string_view text, bool label, What const& what) {
  auto spelled = stepString(text);
  if (!spelled) {
    throw Refusal{what() + " is not UTF-8, and IFC's texts are Unicode"};
  }
  if (label && characters(text) > kMaxLabelCharacters) {
    throw Refusal{what() + " has " + std::to_string(characters(text)) +
                  " characters, more than the 255 of IFC's labels"};
  }
  // The two bytes taken off are the apostrophes around the string. The limit applies to the
  // spelled form, which can be longer than the text it came from.
  if (spelled->size() - 2 > kMaxStringBytes) {
    throw Refusal{what() + " takes more than the " + std::to_string(kMaxStringBytes >> 20) +
                  " MiB that the IFC reader takes in one string"};
  }
  return std::move(*spelled);
}

// Collects the instance lines in out. Numbers start at 1 and are given by add and reserve from one
// counter, so none is used twice; a reserved number must get its line in the end, or references to
// it lead nowhere.
class StepWriter {
 public:
  std::uint64_t add(std::string_view keyword, std::string_view attributes) {
    std::uint64_t const id = ++last;
    out += line(id, keyword, attributes);
    return id;
  }
  // A number for an instance whose line is written later (line()).
  std::uint64_t reserve() { return ++last; }
  static std::string line(std::uint64_t id, std::string_view keyword, std::string_view attributes) {
    std::string text = "#" + std::to_string(id) + "=";
    text += keyword;
    text += '(';
    text += attributes;
    text += ");\n";
    return text;
  }
  static std::string ref(std::uint64_t id) { return "#" + std::to_string(id); }
  static std::string refs(std::vector<std::uint64_t> const& ids) {
    // An empty list becomes the unset value, while {3, 5} becomes (#3,#5). Callers that write a
    // mandatory list must therefore not pass an empty one.
    if (ids.empty()) {
      return "$";
    }
    std::string list = "(";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      list += (i == 0 ? "" : ",") + ref(ids[i]);
    }
    return list + ")";
  }

  std::string out;

 private:
  std::uint64_t last = 0;
};

// One line of a property set, with name and value already spelled for STEP, so that writeSet can
// join them as they are. Without a unit the project's assigned unit applies.
struct Property {
  std::string name;   // STEP string
  std::string value;  // STEP typed value
  std::optional<std::uint64_t> unit;
};

// Whose a GlobalId is, for the refusal of two alike: a class file (`where`, its description), a
// type object in it, or neither (the project).
struct Owner {
  // Neither pointer owns: where points into Exporter::places and type into the caller's files, and
  // both must stay valid until checkUnique has run.
  std::string const* where = nullptr;
  FcTypeObject const* type = nullptr;
};

std::string typeObjectText(std::string const& where, FcTypeObject const& typeObject) {
  return where + ": type object " + typeObject.guid.toString() + " " + quoted(typeObject.name);
}

std::string describe(Owner const& owner) {
  if (!owner.where) {
    return "the project";
  }
  return owner.type ? typeObjectText(*owner.where, *owner.type) : *owner.where;
}

// Good for one run: counters, recorded GUIDs and text build up in the members, and run moves the
// text out at the end.
class Exporter {
 public:
  explicit Exporter(IfcExportOptions const& exportOptions) : options(exportOptions) {}

  std::string run(std::vector<ClassFileToExport> const& files) {
    // Comes first because the steps below rely on it: they use f.library, *ifcClassOf(...) and
    // written.at(...) without a test of their own.
    check(files);
    header();
    // The project is #1 and its units follow; its GlobalId depends on the libraries, which are
    // written after it, so its line goes in last.
    std::size_t const projectLine = writer.out.size();
    std::uint64_t const projectId = writer.reserve();
    std::uint64_t const units = writeUnits();
    std::vector<std::uint64_t> libraries;
    std::string libraryIds;
    for (auto const& file : files) {
      auto [id, globalIdText] = writeLibrary(file);
      libraries.push_back(id);
      // The project's GUID is derived from all library GlobalIds in the order of files, so the
      // same files in another order give another project GUID.
      libraryIds += globalIdText;
    }
    Guid const projectGuid = derivedGuid(kExportSpace, "IfcProject\n" + libraryIds);
    // With no files there is nothing to declare, and refs would give $ in place of the list, so
    // the relationship is left out.
    if (!libraries.empty()) {
      writer.add("IFCRELDECLARES", quote(globalId(derivedGuid(projectGuid, "IfcRelDeclares"))) +
                                       ",$,$,$," + StepWriter::ref(projectId) + "," +
                                       StepWriter::refs(libraries));
    }
    writer.out.insert(
        projectLine, StepWriter::line(projectId, "IFCPROJECT",
                                      quote(globalId(projectGuid)) +
                                          ",$,'Type objects',$,$,$,$,$," + StepWriter::ref(units)));
    writer.out += "ENDSEC;\nEND-ISO-10303-21;\n";
    // Can only run now, when each GlobalId of the export has been recorded. A clash throws, and
    // the finished text is dropped.
    checkUnique();
    return std::move(writer.out);
  }

 private:
  static std::string quote(std::string const& globalIdText) { return "'" + globalIdText + "'"; }

  // Spells a GUID and records it with its owner for checkUnique. Call it once for each entity
  // written: a second call for the same one would look like a clash, which is why writeLibrary
  // keeps libraryGlobalId as text and returns it.
  std::string globalId(Guid const& guid, Owner owner = {}) {
    globalIds.push_back({guid, owner});
    return globalIdOf(guid);
  }

  void header() {
    // FILE_NAME's items: name, time stamp, author, organisation, preprocessor, originating
    // system, authorisation.
    std::string const stamp =
        options.timeStamp
            ? stringOf(*options.timeStamp, false, [&] { return std::string("the time stamp"); })
            : "''";
    // The time stamp comes from the options or stays empty and is never read from the clock, so
    // equal input gives equal text.
    writer.out +=
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [NotAssigned]'),'2;1');\n"
        "FILE_NAME(''," +
        stamp +
        ",(''),(''),'orv-typeobjects','orv-typeobjects ifc-export','');\n"
        "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";
  }

  // The unit assignment (in the fields' own units) and the units that single properties give.
  std::uint64_t writeUnits() {
    // The project holds #1, so this is #2 and the lines below follow in order, up to metre as #15
    // and the assignment as #16. Property sets put the number of a property's own unit into their
    // GUID, so a line added or moved here can change GUIDs as well as numbers.
    std::uint64_t const millimetre = writer.add("IFCSIUNIT", "*,.LENGTHUNIT.,.MILLI.,.METRE.");
    std::uint64_t const pascal = writer.add("IFCSIUNIT", "*,.PRESSUREUNIT.,$,.PASCAL.");
    // A bar is 100000 pascal; the conversion unit below refers to this factor and to the
    // dimensions of pressure (length -1, mass 1, time -2).
    std::uint64_t const barFactor =
        writer.add("IFCMEASUREWITHUNIT", "IFCPRESSUREMEASURE(100000.)," + StepWriter::ref(pascal));
    std::uint64_t const pressure = writer.add("IFCDIMENSIONALEXPONENTS", "-1,1,-2,0,0,0,0");
    std::uint64_t const bar =
        writer.add("IFCCONVERSIONBASEDUNIT", StepWriter::ref(pressure) + ",.PRESSUREUNIT.,'bar'," +
                                                 StepWriter::ref(barFactor));
    std::uint64_t const cubicMetre = writer.add("IFCSIUNIT", "*,.VOLUMEUNIT.,$,.CUBIC_METRE.");
    std::uint64_t const second = writer.add("IFCSIUNIT", "*,.TIMEUNIT.,$,.SECOND.");
    std::uint64_t const hourFactor =
        writer.add("IFCMEASUREWITHUNIT", "IFCTIMEMEASURE(3600.)," + StepWriter::ref(second));
    std::uint64_t const time = writer.add("IFCDIMENSIONALEXPONENTS", "0,0,1,0,0,0,0");
    std::uint64_t const hour =
        writer.add("IFCCONVERSIONBASEDUNIT",
                   StepWriter::ref(time) + ",.TIMEUNIT.,'hour'," + StepWriter::ref(hourFactor));
    // Flow is put together from cubic metre to the power 1 and hour to the power -1.
    std::uint64_t const volume =
        writer.add("IFCDERIVEDUNITELEMENT", StepWriter::ref(cubicMetre) + ",1");
    std::uint64_t const perHour =
        writer.add("IFCDERIVEDUNITELEMENT", StepWriter::ref(hour) + ",-1");
    std::uint64_t const flow =
        writer.add("IFCDERIVEDUNIT", "(" + StepWriter::ref(volume) + "," +
                                         StepWriter::ref(perHour) + "),.VOLUMETRICFLOWRATEUNIT.,$");
    // The keys are the unit symbols that writeType looks up with at(), which throws for a missing
    // one. A new field unit that is not its quantity's assigned unit needs an entry here.
    unitIds["mm"] = millimetre;
    unitIds["bar"] = bar;
    unitIds["m³/h"] = flow;
    unitIds["m"] = writer.add("IFCSIUNIT", "*,.LENGTHUNIT.,$,.METRE.");
    // Metre is not in the assignment, since millimetre is the length unit there; a property in
    // metres refers to its unit itself.
    return writer.add("IFCUNITASSIGNMENT", StepWriter::refs({millimetre, bar, flow}));
  }

  // A property set of single values; its GlobalId from `place` and what it holds.
  std::uint64_t writeSet(Guid const& place, std::string const& name,
                         std::vector<Property> const& properties, Owner owner,
                         std::string_view role = {}) {
    // The GUID covers place, role, name and each property in order, so a changed value gives the
    // set a new GlobalId. The role keeps apart sets that are alike in all the rest.
    std::string content = "IfcPropertySet\n" + std::string(role) + "\n" + name;
    std::vector<std::uint64_t> ids;
    for (auto const& property : properties) {
      content += "\n" + property.name + "=" + property.value;
      std::string unit = "$";
      if (property.unit) {
        unit = StepWriter::ref(*property.unit);
        // The unit counts towards the GUID by its instance number, for example " unit #15" for
        // metre.
        content += " unit #" + std::to_string(*property.unit);
      }
      ids.push_back(writer.add("IFCPROPERTYSINGLEVALUE",
                               property.name + ",$," + property.value + "," + unit));
    }
    return writer.add("IFCPROPERTYSET", quote(globalId(derivedGuid(place, content), owner)) +
                                            ",$," + name + ",$," + StepWriter::refs(ids));
  }

  // Writes a set that the class file holds itself, each value as IFCTEXT. place is the GUID of the
  // type object that uses the set first, or the library's for a set that no type object uses.
  std::uint64_t writeUserSet(FcPropertySet const& set, Guid const& place, Owner owner,
                             std::string_view role) {
    std::vector<Property> properties;
    for (auto const& [key, value] : set.properties) {
      properties.push_back(
          {stringOf(
               key, true,
               [&] { return std::string("a property name in property set " + quoted(set.name)); }),
           "IFCTEXT(" +
               stringOf(value, false,
                        [&] {
                          return std::string("a property value in property set " +
                                             quoted(set.name));
                        }) +
               ")",
           std::nullopt});
    }
    return writeSet(
        place,
        stringOf(set.name, true,
                 [&] { return std::string("the name of property set " + quoted(set.name)); }),
        properties, owner, role);
  }

  std::pair<std::uint64_t, std::string> writeLibrary(ClassFileToExport const& file) {
    auto const& f = *file.file;
    // The same condition under which check skips a file, so f.library may be null when this is
    // true and must not be touched then.
    bool const headerOnly = !f.data || f.data->entities().empty();
    // Owners point to it until the end.
    std::string const& where = places.emplace_back("class file " + quoted(file.name));

    // The library's GlobalId: from the file's name, the library's name and its type objects.
    std::string content = "IfcProjectLibrary\n" + file.name + "\n";
    std::vector<FcTypeObject const*> typeObjects;
    if (!headerOnly) {
      content += f.library->name;
      for (auto const& member : f.data->entities()) {
        if (auto const* typeObject = dynamic_cast<FcTypeObject const*>(member.get())) {
          // Only the GUIDs of the type objects count, in the Data's order: renaming a type object
          // keeps the library's GlobalId, while adding, removing or moving one changes it.
          content += "\n" + guidOf(*typeObject).toString();
        }
      }
    }
    Guid const libraryGuid = derivedGuid(kExportSpace, content);
    std::string const libraryGlobalId = globalId(libraryGuid, Owner{&where});
    std::string const name =
        headerOnly || f.library->name.empty() ? "$" : stringOf(f.library->name, true, [&] {
          return std::string(where + ": the project library's name");
        });
    std::uint64_t const library =
        writer.add("IFCPROJECTLIBRARY", quote(libraryGlobalId) + ",$," + name + ",$,$,$,$,$,$");
    // Ties a property set to the library. The role goes into the relationship's GUID, so the
    // file-name set and the orphan counts, both under one library, need different roles.
    auto attach = [&](std::uint64_t set, std::string_view role) {
      writer.add("IFCRELDEFINESBYPROPERTIES",
                 quote(globalId(
                     derivedGuid(libraryGuid, "IfcRelDefinesByProperties\n" + std::string(role)),
                     Owner{&where})) +
                     ",$,$,$,(" + StepWriter::ref(library) + ")," + StepWriter::ref(set));
    };
    // Written for a header-only file too, as it carries the class file's name, which the library's
    // own name need not match.
    attach(writeSet(
               libraryGuid, *stepString(kClassFileSet),
               {{*stepString(kClassFileName),
                 "IFCLABEL(" +
                     stringOf(file.name, true, [&] { return std::string(where + ": its name"); }) +
                     ")",
                 std::nullopt}},
               Owner{&where}),
           kClassFileSet);
    if (headerOnly) {
      return {library, libraryGlobalId};
    }

    std::set<Guid> fileGuids;
    for (auto const& member : f.data->entities()) {
      if (auto const* typeObject = dynamic_cast<FcTypeObject const*>(member.get())) {
        fileGuids.insert(typeObject->guid);
      }
    }
    // Counts whose GUID has no type object in the Data. writeType writes the other counts with
    // their types, so between them each count is written once.
    std::vector<Property> orphans;
    for (auto const& [guid, count] : f.referenceCounts) {
      if (!fileGuids.contains(guid)) {
        orphans.push_back(
            {*stepString(guid.toString()), "IFCCOUNTMEASURE(" + std::to_string(count) + ")", {}});
      }
    }
    if (!orphans.empty()) {
      attach(writeSet(libraryGuid, *stepString(kOrphanCountsSet), orphans, Owner{&where}),
             kOrphanCountsSet);
    }

    // The type objects in the library's order (import takes that order from their instance
    // numbers), each after the sets it is the first to use; then the Data's other sets. The
    // library declares the Data's members in the Data's order.
    std::map<FcPropertySet const*, std::uint64_t> sets;
    std::map<fc::FcBase const*, std::uint64_t> written;
    for (auto const& typeObject : f.library->typeObjects) {
      written[typeObject.get()] = writeType(*typeObject, f, sets, where);
    }
    std::vector<std::uint64_t> declared;
    std::size_t dataIndex = 0;
    for (auto const& member : f.data->entities()) {
      // Counts each member, type objects included, starting at 1. Two unused sets with the same
      // name and properties as second and fifth member get the roles "in the Data at 2" and "in
      // the Data at 5", and so different GlobalIds.
      ++dataIndex;
      if (auto const* set = dynamic_cast<FcPropertySet const*>(member.get())) {
        auto it = sets.find(set);
        if (it == sets.end()) {
          it = sets.emplace(set, writeUserSet(*set, libraryGuid, Owner{&where},
                                              "in the Data at " + std::to_string(dataIndex)))
                   .first;
        }
        declared.push_back(it->second);
      } else {
        // Found for each member that is no property set, because check has made sure that the
        // library lists exactly the type objects of the Data.
        declared.push_back(written.at(member.get()));
      }
    }
    writer.add("IFCRELDECLARES",
               quote(globalId(derivedGuid(libraryGuid, "IfcRelDeclares"), Owner{&where})) +
                   ",$,$,$," + StepWriter::ref(library) + "," + StepWriter::refs(declared));
    return {library, libraryGlobalId};
  }

  static Guid guidOf(FcTypeObject const& typeObject) { return typeObject.guid; }

  // Writes the type's property sets before the type itself, in three groups: its own sets, those
  // made from its number fields, and its usage count. Sets written here for the first time are
  // added to sets for later types.
  std::uint64_t writeType(FcTypeObject const& typeObject, type::FileWithReferenceCounter const& f,
                          std::map<FcPropertySet const*, std::uint64_t>& sets,
                          std::string const& where) {
    IfcClassInfo const& info = *ifcClassOf(typeObject.classId());
    Owner const owner{&where, &typeObject};
    std::vector<std::uint64_t> hasSets;
    for (auto const& set : typeObject.propertySets) {
      auto it = sets.find(set.get());
      if (it == sets.end()) {
        // The first type object to use a shared set gives it its GUID, so the order of the
        // library's list affects the GlobalIds of shared sets.
        it = sets.emplace(set.get(), writeUserSet(*set, typeObject.guid, owner, "")).first;
      }
      hasSets.push_back(it->second);
    }
    // The fields' sets, in the order of their first field.
    std::vector<std::pair<std::string_view, std::vector<Property>>> fieldSets;
    // Moves on for double fields only. info.properties must therefore list the double fields in
    // the order in which visitEntityFields visits them; checkType walks them in the same way.
    std::size_t index = 0;
    (void)fc::visitEntityFields(typeObject, [&](fc::Field const& field, auto const& value) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, double>) {
        FieldProperty const& property = info.properties[index++];
        auto const unit = *fieldUnit(field.unit);
        std::optional<std::uint64_t> own;
        // Only a field whose unit differs from the assigned one of its quantity names its unit;
        // the others leave it unset.
        if (unit.symbol != assignedUnitSymbol(unit.quantity)) {
          own = unitIds.at(std::string(unit.symbol));
        }
        // A linear search in a vector keeps the order of first appearance, which a map sorted by
        // name would lose.
        auto slot = std::find_if(fieldSets.begin(), fieldSets.end(),
                                 [&](auto const& s) { return s.first == property.set; });
        if (slot == fieldSets.end()) {
          fieldSets.push_back({property.set, {}});
          // push_back may move the elements, so the iterator is taken anew.
          slot = fieldSets.end() - 1;
        }
        slot->second.push_back({*stepString(property.property),
                                std::string(property.measure.type) + "(" + stepReal(value) + ")",
                                own});
      }
    });
    for (auto const& [set, properties] : fieldSets) {
      hasSets.push_back(writeSet(typeObject.guid, *stepString(set), properties, owner));
    }
    // A type object without an entry gets no usage set at all, which keeps "no count" distinct
    // from a count of 0.
    if (auto count = f.referenceCounts.find(typeObject.guid); count != f.referenceCounts.end()) {
      hasSets.push_back(
          writeSet(typeObject.guid, *stepString(kUsageSet),
                   {{*stepString(kUsageCount),
                     "IFCCOUNTMEASURE(" + std::to_string(count->second) + ")", std::nullopt}},
                   owner));
    }
    std::string attributes =
        quote(globalId(typeObject.guid, owner)) + ",$," +
        stringOf(typeObject.name, true, [&] { return describe(owner) + ": its name"; }) + ",$,$," +
        StepWriter::refs(hasSets);
    // The text so far holds the first six attributes, GlobalId to HasPropertySets. With 10
    // attributes and a predefined type, 6 to 8 become $ and 9 the enumeration value in dots;
    // without one, all four are $.
    for (std::size_t i = 6; i < info.attributes; ++i) {
      attributes += i + 1 == info.attributes && !info.predefinedType.empty()
                        ? ",." + std::string(info.predefinedType) + "."
                        : ",$";
    }
    return writer.add(info.entity, attributes);
  }

  // What IFC cannot hold, before a byte is written.
  void check(std::vector<ClassFileToExport> const& files) {
    std::map<std::string, std::string> names;
    for (auto const& file : files) {
      std::string const where = "class file " + quoted(file.name);
      if (!isClassFileName(file.name)) {
        throw Refusal{where + ": its name cannot name a class file that import would write"};
      }
      // Names are compared byte by byte, so two that differ only in case both pass.
      if (!names.emplace(file.name, file.name).second) {
        throw Refusal{where +
                      " is given twice (from two directories?): import would write both "
                      "to one file"};
      }
      auto const& f = *file.file;
      // Comes before the test for a library, so a file without entities needs none.
      if (!f.data || f.data->entities().empty()) {
        continue;
      }
      if (!f.library) {
        throw Refusal{where + ": its Data holds entities but it has no project library"};
      }
      std::set<fc::FcBase const*> members;
      std::set<FcTypeObject const*> dataTypes;
      for (auto const& member : f.data->entities()) {
        // Compares addresses: one object listed twice is refused, two objects with equal content
        // are not.
        if (!members.insert(member.get()).second) {
          throw Refusal{where + ": its Data holds one entity twice"};
        }
        auto const id = member->classId();
        if (auto const* typeObject = dynamic_cast<FcTypeObject const*>(member.get());
            typeObject && ifcClassOf(id)) {
          checkType(*typeObject, where);
          dataTypes.insert(typeObject);
        } else if (auto const* set = dynamic_cast<FcPropertySet const*>(member.get());
                   set && id == fc::classIdOf<FcPropertySet>) {
          // The class id must be that of FcPropertySet itself; an entity of another class that
          // derives from it falls through to the refusal below.
          checkSet(*set, [&] { return where + ": a property set that the Data holds"; });
        } else {
          throw Refusal{where + ": its Data holds an entity of class id " + std::to_string(id) +
                        ", which is neither a type object nor a property set"};
        }
      }
      std::set<FcTypeObject const*> listed;
      for (auto const& typeObject : f.library->typeObjects) {
        // Refuses a null entry, one that is not in the Data, and a repeated one. With a Data of A
        // and B, the list A, A fails here, while the list A alone passes and fails on the size
        // below.
        if (!typeObject || !dataTypes.contains(typeObject.get()) ||
            !listed.insert(typeObject.get()).second) {
          throw Refusal{where +
                        ": the project library's list is not the type objects of the Data, each "
                        "once"};
        }
      }
      if (listed.size() != dataTypes.size()) {
        throw Refusal{where +
                      ": the Data holds a type object that the project library does not list"};
      }
    }
  }

  void checkType(FcTypeObject const& typeObject, std::string const& where) {
    auto who = [&] { return typeObjectText(where, typeObject); };
    if (typeObject.name.empty()) {
      throw Refusal{who() + " has no name, and IFC requires a type's name"};
    }
    (void)stringOf(typeObject.name, true, [&] { return who() + ": its name"; });
    IfcClassInfo const& info = *ifcClassOf(typeObject.classId());
    // The names of the sets that writeType makes itself. A user set with one of them would leave
    // the type with two sets of the same name.
    std::set<std::string_view> reserved{kUsageSet};
    for (auto const& property : info.properties) {
      reserved.insert(property.set);
    }
    std::set<std::string_view> setNames;
    std::set<FcPropertySet const*> sets;
    for (auto const& set : typeObject.propertySets) {
      if (!set) {
        throw Refusal{who() + " refers to no property set (a null reference)"};
      }
      // Tested before the names, as one set given twice would also clash by name and get the less
      // exact message.
      if (!sets.insert(set.get()).second) {
        throw Refusal{who() + " has property set " + quoted(set->name) + " twice"};
      }
      if (!setNames.insert(set->name).second) {
        throw Refusal{who() + " has two property sets named " + quoted(set->name) +
                      ", and IFC wants a type's set names unique"};
      }
      if (reserved.contains(set->name)) {
        throw Refusal{who() + " has a property set named " + quoted(set->name) +
                      ", the name of the set that the export makes for its " +
                      (set->name == kUsageSet ? "usage count" : "fields")};
      }
      checkSet(*set, [&] { return who() + ": property set " + quoted(set->name); });
    }
    // Has to advance exactly as the index in writeType does, or values are checked against another
    // field's measure.
    std::size_t index = 0;
    (void)fc::visitEntityFields(typeObject, [&](fc::Field const& field, auto const& value) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, double>) {
        FieldProperty const& property = info.properties[index++];
        if (!std::isfinite(value)) {
          throw Refusal{who() + ": " + std::string(field.key) + " is " +
                        (std::isnan(value) ? "NaN" : "infinite") + ", which IFC cannot hold"};
        }
        // NaN and infinities are already refused, so this catches 0 and negative values for
        // measures that must be positive.
        if (property.measure.positive && !(value > 0)) {
          throw Refusal{who() + ": " + std::string(field.key) + " is " + stepReal(value) +
                        ", and " + std::string(property.property) + " is an " +
                        std::string(property.measure.type) + ", above 0"};
        }
      }
    });
  }

  // Once for each set, however many type objects share it (a set holds the same for all).
  template <class Who>
  void checkSet(FcPropertySet const& set, Who const& who) {
    // A shared set is described in a refusal by whoever reaches it first, a type object or the
    // Data, in the Data's order.
    if (!checkedSets.insert(&set).second) {
      return;
    }
    if (set.properties.empty()) {
      throw Refusal{who() + " has no property, and IFC wants at least one in a set"};
    }
    (void)stringOf(set.name, true, [&] { return std::string(who() + ": its name"); });
    // The spelled strings are thrown away here and made again when the set is written; the point
    // is to meet a refusal before any output.
    for (auto const& property : set.properties) {
      (void)stringOf(property.first, true, [&] { return who() + ": a property name"; });
      (void)stringOf(property.second, false,
                     [&] { return who() + ": the value of " + quoted(property.first); });
    }
  }

  void checkUnique() {
    // Sorting puts equal GUIDs next to each other, so comparing neighbours is enough. The stable
    // sort keeps them in the order of recording, so the message names the earlier owner first. One
    // type object GUID in two class files is such a clash.
    std::stable_sort(globalIds.begin(), globalIds.end(),
                     [](auto const& x, auto const& y) { return x.first < y.first; });
    for (std::size_t i = 1; i < globalIds.size(); ++i) {
      if (globalIds[i].first == globalIds[i - 1].first) {
        throw Refusal{describe(globalIds[i - 1].second) + " and " + describe(globalIds[i].second) +
                      " would have one GlobalId, " + globalIdOf(globalIds[i].first)};
      }
    }
  }

  // A reference, so the options must outlive the Exporter, as they do in exportIfc.
  IfcExportOptions const& options;
  StepWriter writer;
  std::map<std::string, std::uint64_t> unitIds;
  std::set<FcPropertySet const*> checkedSets;  // checked already (a refusal ends the export)
  std::vector<std::pair<Guid, Owner>> globalIds;
  // A deque because adding at its end leaves references to earlier elements valid; in a vector,
  // growth would leave the owners' pointers dangling.
  std::deque<std::string> places;  // the descriptions that owners point to
};

}  // namespace

bool isClassFileName(std::string_view name) {
  // The size is in bytes, not characters. Ruling out a leading dot also rules out "." and "..",
  // and without a slash the name stays within one directory. The test for empty must stay ahead of
  // name[0].
  return !name.empty() && name.size() <= 250 && name[0] != '.' &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         isWellFormedUtf8(name);
}

// Gives either the text or a message, never both. Only a Refusal becomes a message; other
// exceptions, such as std::bad_alloc, go on to the caller.
IfcExportOutcome exportIfc(std::vector<ClassFileToExport> const& files,
                           IfcExportOptions const& options) {
  try {
    return {Exporter(options).run(files), std::nullopt};
  } catch (Refusal const& refusal) {
    return {{}, refusal.message};
  }
}

}  // namespace orv::tool::ifc
