/*
 * Turns an IFC4 STEP file into class files in three stages that Importer::run() drives. While the
 * reader streams the file, take() copies what is needed of each wanted instance into flat records,
 * because a reference may point to an instance still to come. resolve() then sorts these records
 * by id and checks identities and references, and build() groups the type objects by class file,
 * converts field values to the fields' units and attaches counts. Lookups are binary searches by
 * id, so none may run before resolve() has sorted. Refusals travel as a thrown Failure and leave
 * run() as one error text without files; content that is merely not read goes to the outcome's
 * skipped list.
 */
#include "IfcImport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <type_traits>

#include "GlobalId.h"
#include "IfcExport.h"
#include "IfcSchema.h"
#include "StepReader.h"
#include "StepText.h"

namespace orv::tool::ifc {
namespace {

using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcPropertySet;
using fc::core::kernel::FcTypeObject;
using Kind = StepValue::Kind;

// The exception for a refusal, used only inside this importer. run() catches it in two places,
// around take() within the reader's callback and around resolve() and build(), and turns it into
// the outcome's error.
struct Failure {
  std::string message;
};

// Gives messages one form for naming an instance, for example "#12 (IFCPROPERTYSET)".
std::string entityText(std::uint64_t id, std::string_view keyword) {
  return "#" + std::to_string(id) + " (" + std::string(keyword) + ")";
}

// The attributes of one instance, read with messages that say which attribute is wrong.
class Attributes {
 public:
  // Keeps a reference to the instance, so an Attributes must not outlive the instance it reads.
  explicit Attributes(StepInstance& instance) : of(instance) {}

  // Refuses both missing and surplus attributes, so that the fixed positions used in take() mean
  // what they should.
  void expectCount(std::size_t count) const {
    if (of.attributes.size() != count) {
      fail("has " + std::to_string(of.attributes.size()) + " attributes, and an " + of.keyword +
           " has " + std::to_string(count));
    }
  }
  // Indexes count from 0 and messages from 1, so index 2 is reported as attribute 3. The result is
  // mutable although the method is const, which lets take() move large values out instead of
  // copying them.
  StepValue& at(std::size_t index) const {
    if (index >= of.attributes.size()) {
      fail("has no attribute " + std::to_string(index + 1));
    }
    return of.attributes[index];
  }
  // Throws the bare text without adding the instance's id or keyword to it.
  [[noreturn]] void fail(std::string const& what) const { throw Failure{what}; }
  [[noreturn]] void failAt(std::size_t index, std::string const& what) const {
    fail("attribute " + std::to_string(index + 1) + ": " + what);
  }

  // A GlobalId is mandatory here, so $ is refused like any other value that is not a string. The
  // quoted text is cut to 64 bytes to keep the message short.
  Guid globalId(std::size_t index) const {
    StepValue const& value = at(index);
    if (value.kind != Kind::String) {
      failAt(index, "the GlobalId is no string");
    }
    auto guid = guidOfGlobalId(value.text);
    if (!guid) {
      failAt(index, "'" + value.text.substr(0, 64) +
                        "' is no GlobalId (22 characters of 0-9, A-Z, a-z, _ and $, the first "
                        "of them 0 to 3)");
    }
    return *guid;
  }
  // Moves the text out of the instance, so each index may be read only once. A $ gives nullopt,
  // while an empty string gives an engaged optional that holds "".
  std::optional<std::string> optionalString(std::size_t index) const {
    StepValue& value = at(index);
    if (value.kind == Kind::Null) {
      return std::nullopt;
    }
    if (value.kind != Kind::String) {
      failAt(index, "expected a string or $");
    }
    return std::move(value.text);
  }
  std::uint64_t reference(std::size_t index) const {
    StepValue const& value = at(index);
    if (value.kind != Kind::Reference) {
      failAt(index, "expected a reference (#N)");
    }
    return value.reference;
  }
  // Only $ counts as absent; a string, a number or a * goes on to reference() and is refused
  // there.
  std::optional<std::uint64_t> optionalReference(std::size_t index) const {
    if (at(index).kind == Kind::Null) {
      return std::nullopt;
    }
    return reference(index);
  }
  // Yields the ids in the order of the file, with duplicates kept. A $ gives an empty list, and a
  // list with a single element that is not a reference is refused as a whole.
  std::vector<std::uint64_t> references(std::size_t index) const {
    StepValue const& value = at(index);
    std::vector<std::uint64_t> out;
    if (value.kind == Kind::Null) {
      return out;
    }
    if (value.kind == Kind::Reference) {
      out.push_back(value.reference);  // a single one where a set is due: taken as it is
      return out;
    }
    if (value.kind != Kind::List) {
      failAt(index, "expected a list of references");
    }
    out.reserve(value.items.size());
    for (auto const& item : value.items) {
      if (item.kind != Kind::Reference) {
        failAt(index, "a list of references holds something else");
      }
      out.push_back(item.reference);
    }
    return out;
  }
  std::string enumeration(std::size_t index) const {
    StepValue const& value = at(index);
    if (value.kind != Kind::Enumeration) {
      failAt(index, "expected an enumeration (.NAME.)");
    }
    return value.text;
  }

 private:
  // Not const, because optionalString() and take() move values out of the instance.
  StepInstance& of;
};

// What the records of entities with a GlobalId have in common. resolve() checks that the guid is
// unique across all record kinds derived from this one; properties and units carry no GlobalId and
// so do not derive from it.
struct Rooted {
  std::uint64_t id = 0;
  Guid guid;
  std::uint64_t offset = 0;
};

// A type object as read. The ids in sets may name entities for which no SetRecord exists, such as
// an IFCELEMENTQUANTITY; makeType() lists those as skipped.
struct TypeRecord : Rooted {
  std::string keyword;
  IfcClassInfo const* info = nullptr;  // null: an entity we have no class for
  std::optional<std::string> name;
  std::vector<std::uint64_t> sets;
};

// A property set as read. Its property ids can name properties other than single values, for which
// findRecord() gives null.
struct SetRecord : Rooted {
  std::string name;
  std::vector<std::uint64_t> properties;
};

// A single-valued property. Its value is interpreted only at its use: as a measure by
// fieldValue(), as a count by countOf(), or as text by textOf().
struct PropertyRecord {
  std::uint64_t id = 0;
  std::string name;
  StepValue value;  // NominalValue: usually a typed value, or $
  // When present, it takes precedence over the unit assignment of the project or library.
  std::optional<std::uint64_t> unit;
};

// A project or a project library, which share one attribute layout; the flag project tells them
// apart.
struct ContextRecord : Rooted {
  bool project = false;
  std::optional<std::string> name;
  std::optional<std::uint64_t> units;
};

// One of three relationship kinds, with the two ends brought into the same fields whatever their
// order in the file.
struct RelationRecord : Rooted {
  std::string keyword;
  std::vector<std::uint64_t> related;
  std::uint64_t relating = 0;
};

// Keeps the raw attributes, because their meaning depends on the keyword. They are decoded only
// when a value needs the unit, so a malformed unit that nothing uses does not stop the import.
struct UnitRecord {
  std::uint64_t id = 0;
  std::string keyword;
  std::vector<StepValue> attributes;
};

// Needs records sorted by id. Null means that the id belongs to another kind of entity, and
// callers use it as a test of kind. The pointer stays valid because the record vectors do not
// change after resolve().
template <class Record>
Record const* findRecord(std::vector<Record> const& records, std::uint64_t id) {
  auto it = std::lower_bound(records.begin(), records.end(), id,
                             [](Record const& r, std::uint64_t key) { return r.id < key; });
  return it != records.end() && it->id == id ? &*it : nullptr;
}

// resolve() calls this after refusing duplicate ids, so the order is fully determined and a search
// finds the one record with its id.
template <class Record>
void sortById(std::vector<Record>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](Record const& a, Record const& b) { return a.id < b.id; });
}

// Decides both which instances are kept as UnitRecord and what a property's unit may refer to. The
// list includes building blocks such as IFCDERIVEDUNITELEMENT, so a property that names one as its
// unit passes resolve() and is refused by resolveUnit().
bool isUnitEntity(std::string_view keyword) {
  return keyword == "IFCUNITASSIGNMENT" || keyword == "IFCSIUNIT" ||
         keyword == "IFCCONVERSIONBASEDUNIT" || keyword == "IFCCONVERSIONBASEDUNITWITHOFFSET" ||
         keyword == "IFCDERIVEDUNIT" || keyword == "IFCDERIVEDUNITELEMENT" ||
         keyword == "IFCMEASUREWITHUNIT" || keyword == "IFCDIMENSIONALEXPONENTS" ||
         keyword == "IFCCONTEXTDEPENDENTUNIT" || keyword == "IFCMONETARYUNIT";
}

// A unit as dimensions and its size against the SI unit of those dimensions.
struct ResolvedUnit {
  // Exponents in the order metre, kilogram, second, ampere, kelvin, mole, candela; a newton is
  // (1,1,-2,0,0,0,0).
  Dimensions dimensions{};
  // The size is numerator / denominator * 10^power. The power is kept apart as an integer so that
  // prefixes add up exactly; a millimetre has power -3.
  UnitScale scale;
};

struct SiName {
  std::string_view name;
  Dimensions dimensions;
  int metrePower = 1;  // how often the prefix counts: 2 for SQUARE_METRE, 3 for CUBIC_METRE
  int gramShift = 0;   // GRAM is 10^-3 of the SI unit, the kilogram
};

// A name that is not listed is refused by resolveUnit(). DEGREE_CELSIUS is one of them: its offset
// to the kelvin cannot be expressed by a factor. LUMEN has the dimensions of CANDELA because the
// steradian has none.
constexpr SiName kSiNames[] = {
    {"AMPERE", {0, 0, 0, 1, 0, 0, 0}},         {"BECQUEREL", {0, 0, -1, 0, 0, 0, 0}},
    {"CANDELA", {0, 0, 0, 0, 0, 0, 1}},        {"COULOMB", {0, 0, 1, 1, 0, 0, 0}},
    {"CUBIC_METRE", {3, 0, 0, 0, 0, 0, 0}, 3}, {"FARAD", {-2, -1, 4, 2, 0, 0, 0}},
    {"GRAM", {0, 1, 0, 0, 0, 0, 0}, 1, -3},    {"GRAY", {2, 0, -2, 0, 0, 0, 0}},
    {"HENRY", {2, 1, -2, -2, 0, 0, 0}},        {"HERTZ", {0, 0, -1, 0, 0, 0, 0}},
    {"JOULE", {2, 1, -2, 0, 0, 0, 0}},         {"KELVIN", {0, 0, 0, 0, 1, 0, 0}},
    {"LUMEN", {0, 0, 0, 0, 0, 0, 1}},          {"LUX", {-2, 0, 0, 0, 0, 0, 1}},
    {"METRE", {1, 0, 0, 0, 0, 0, 0}},          {"MOLE", {0, 0, 0, 0, 0, 1, 0}},
    {"NEWTON", {1, 1, -2, 0, 0, 0, 0}},        {"OHM", {2, 1, -3, -2, 0, 0, 0}},
    {"PASCAL", {-1, 1, -2, 0, 0, 0, 0}},       {"RADIAN", {0, 0, 0, 0, 0, 0, 0}},
    {"SECOND", {0, 0, 1, 0, 0, 0, 0}},         {"SIEMENS", {-2, -1, 3, 2, 0, 0, 0}},
    {"SIEVERT", {2, 0, -2, 0, 0, 0, 0}},       {"SQUARE_METRE", {2, 0, 0, 0, 0, 0, 0}, 2},
    {"STERADIAN", {0, 0, 0, 0, 0, 0, 0}},      {"TESLA", {0, 1, -2, -1, 0, 0, 0}},
    {"VOLT", {2, 1, -3, -1, 0, 0, 0}},         {"WATT", {2, 1, -3, 0, 0, 0, 0}},
    {"WEBER", {2, 1, -2, -1, 0, 0, 0}},
};

// Powers of ten rather than factors, so that combining them with gramShift and metrePower is
// integer arithmetic.
constexpr std::pair<std::string_view, int> kPrefixes[] = {
    {"EXA", 18},  {"PETA", 15},  {"TERA", 12},   {"GIGA", 9},   {"MEGA", 6},   {"KILO", 3},
    {"HECTO", 2}, {"DECA", 1},   {"DECI", -1},   {"CENTI", -2}, {"MILLI", -3}, {"MICRO", -6},
    {"NANO", -9}, {"PICO", -12}, {"FEMTO", -15}, {"ATTO", -18}};

// For messages only: a length comes out as (1,0,0,0,0,0,0).
std::string dimensionsText(Dimensions const& d) {
  std::string out = "(";
  for (std::size_t i = 0; i < d.size(); ++i) {
    out += (i ? "," : "") + std::to_string(d[i]);
  }
  return out + ")";
}

// value * from / to, exactly `value` when the two scales are one unit spelt two ways.
double convert(double value, UnitScale const& from, UnitScale const& to) {
  // Cross-multiplying the two fractions leaves a single division at the end, which keeps rounding
  // small.
  double numerator = from.numerator * to.denominator;
  double denominator = from.denominator * to.numerator;
  // Tens are multiplied into the numerator or the denominator, never 0.1, because small powers of
  // ten are exact in a double and 0.001 is not. From millimetres (power -3) to metres (power 0),
  // with both fractions 1/1, the denominator becomes 1000 and 200 becomes 200 * 1 / 1000 = 0.2.
  int const power = from.power - to.power;
  for (int i = 0; i < power; ++i) {
    numerator *= 10;
  }
  for (int i = 0; i > power; --i) {
    denominator *= 10;
  }
  // Without this, multiplying and dividing by the same factor, such as 0.0254, could change the
  // last bit of a value whose unit does not change.
  if (numerator == denominator) {
    return value;
  }
  return value * numerator / denominator;
}

// Holds the state of reading one file. The records pile up in the members and are never reset, so
// an Importer is good for one run().
class Importer {
 public:
  IfcImportOutcome run(std::istream& in) {
    StepReadHandlers handlers;
    // Accepts exactly one schema name, in one of two spellings; a file that declares IFC4X3, or
    // two schemas, is refused with their names.
    handlers.header = [](std::vector<std::string> const& schemas) -> std::optional<std::string> {
      if (schemas.size() != 1 || (schemas[0] != "IFC4" && schemas[0] != "ifc4")) {
        std::string names;
        for (auto const& name : schemas) {
          names += (names.empty() ? "" : ", ") + name.substr(0, 64);
        }
        return "the file's schema is " + (names.empty() ? std::string("not given") : names) +
               ", not IFC4: FILE_SCHEMA(('IFC4')) is what this import reads";
      }
      return std::nullopt;
    };
    // Selects the instances that reach take(). The others stay known by id and keyword through the
    // reader's entries, so that references to them can still be checked and named. A keyword added
    // here needs its own branch in take(), since the last branch there stores what is left as a
    // unit.
    handlers.wanted = [](std::string_view keyword) {
      return isTypeObjectEntity(keyword) || isUnitEntity(keyword) || keyword == "IFCPROJECT" ||
             keyword == "IFCPROJECTLIBRARY" || keyword == "IFCRELDECLARES" ||
             keyword == "IFCPROPERTYSET" || keyword == "IFCPROPERTYSINGLEVALUE" ||
             keyword == "IFCRELDEFINESBYPROPERTIES" || keyword == "IFCRELDEFINESBYTYPE";
    };
    // Turns a Failure into the returned text, so that this exception does not pass through the
    // reader.
    handlers.take = [this](StepInstance& instance) -> std::optional<std::string> {
      try {
        take(instance);
      } catch (Failure const& failure) {
        return failure.message;
      }
      return std::nullopt;
    };
    auto read = readStepFile(in, handlers);
    IfcImportOutcome outcome;
    if (!read.file) {
      outcome.error = std::move(read.error);
      return outcome;
    }
    step = std::move(*read.file);
    // Both stages need the whole file, since references may point forward as well as back.
    try {
      resolve();
      build(outcome);
    } catch (Failure const& failure) {
      // build() may already have finished some class files when a later one fails. Clearing both
      // lists makes the import all or nothing.
      outcome.files.clear();
      outcome.skipped.clear();
      outcome.error = failure.message;
    }
    return outcome;
  }

 private:
  // ---- Reading: one record per instance of the entities we use ------------------------------

  void take(StepInstance& instance) {
    Attributes a(instance);
    std::string const& keyword = instance.keyword;
    if (isTypeObjectEntity(keyword)) {
      TypeRecord type;
      type.info = ifcClassOfEntity(keyword);
      // A class of ours has a known attribute count that must match exactly. For another type
      // object only the first six attributes matter, because the reads below go no further than
      // index 5, and the record later serves just to report it as skipped.
      if (type.info) {
        a.expectCount(type.info->attributes);
      } else if (instance.attributes.size() < 6) {
        a.fail("has " + std::to_string(instance.attributes.size()) +
               " attributes, fewer than the 6 of every IfcTypeObject");
      }
      fill(type, instance, a.globalId(0));
      type.keyword = keyword;
      type.name = a.optionalString(2);
      type.sets = a.references(5);
      types.push_back(std::move(type));
    } else if (keyword == "IFCPROPERTYSET") {
      a.expectCount(5);
      SetRecord set;
      fill(set, instance, a.globalId(0));
      // A missing name becomes "", so later stages treat it the same as an empty one.
      set.name = a.optionalString(2).value_or("");
      set.properties = a.references(4);
      sets.push_back(std::move(set));
    } else if (keyword == "IFCPROPERTYSINGLEVALUE") {
      a.expectCount(4);
      PropertyRecord property;
      property.id = instance.id;
      auto name = a.optionalString(0);
      // The name is what fields, counts and property maps are looked up by, so a property cannot
      // do without it.
      if (!name) {
        a.failAt(0, "a property without a name");
      }
      property.name = std::move(*name);
      // A $ is moved along as a value of kind Null; in a property set kept as such it becomes an
      // empty text rather than a missing property.
      property.value = std::move(a.at(2));
      property.unit = a.optionalReference(3);
      properties.push_back(std::move(property));
    } else if (keyword == "IFCPROJECT" || keyword == "IFCPROJECTLIBRARY") {
      a.expectCount(9);
      ContextRecord context;
      fill(context, instance, a.globalId(0));
      context.project = keyword == "IFCPROJECT";
      context.name = a.optionalString(2);
      context.units = a.optionalReference(8);
      contexts.push_back(std::move(context));
    } else if (keyword == "IFCRELDECLARES" || keyword == "IFCRELDEFINESBYPROPERTIES" ||
               keyword == "IFCRELDEFINESBYTYPE") {
      a.expectCount(6);
      RelationRecord relation;
      fill(relation, instance, a.globalId(0));
      relation.keyword = keyword;
      // IfcRelDeclares puts the relating context before the related definitions, while the other
      // two relationships put the related objects first. Hence indexes 4 and 5 change places.
      bool const declares = keyword == "IFCRELDECLARES";
      relation.relating = a.reference(declares ? 4 : 5);
      relation.related = a.references(declares ? 5 : 4);
      relations.push_back(std::move(relation));
    } else {
      // What remains is a unit entity, because wanted() let nothing else through.
      units.push_back({instance.id, keyword, std::move(instance.attributes)});
    }
  }

  // The caller reads the guid first, so a bad GlobalId is refused before the record is filled.
  void fill(Rooted& record, StepInstance const& instance, Guid guid) {
    record.id = instance.id;
    record.guid = guid;
    record.offset = instance.offset;
  }

  // ---- Checking the whole --------------------------------------------------------------------

  std::string_view keywordOf(std::uint64_t id) const {
    // Searches the entries of the whole file, not just those that have records. It needs sorted to
    // be filled, which resolve() does first. An empty view means that no instance has this id;
    // otherwise the view points into step.keywords.
    auto it =
        std::lower_bound(sorted.begin(), sorted.end(), id,
                         [](StepFile::Entry const& e, std::uint64_t key) { return e.id < key; });
    if (it == sorted.end() || it->id != id) {
      return {};
    }
    return step.keywords[it->keyword];
  }

  // Tells apart a dangling reference and a reference to the wrong kind of entity. With an empty
  // accept only existence is checked, and what is then not used.
  void expectEntity(std::uint64_t from, std::string_view fromKeyword, std::uint64_t to,
                    std::function<bool(std::string_view)> const& accept, std::string_view what) {
    std::string_view const keyword = keywordOf(to);
    if (keyword.empty()) {
      throw Failure{entityText(from, fromKeyword) + ": refers to #" + std::to_string(to) +
                    ", which the file does not define"};
    }
    if (accept && !accept(keyword)) {
      throw Failure{entityText(from, fromKeyword) + ": refers to #" + std::to_string(to) + ", an " +
                    std::string(keyword) + ", where " + std::string(what) + " is due"};
    }
  }

  void resolve() {
    // Sorts a copy, which leaves the reader's own list in its order.
    sorted = step.entries;
    std::sort(sorted.begin(), sorted.end(),
              [](StepFile::Entry const& a, StepFile::Entry const& b) { return a.id < b.id; });
    // After sorting, equal ids are neighbours. This covers all instances of the file, including
    // those take() never saw, and must come before the lookups, which assume that an id leads to
    // one instance.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i].id == sorted[i - 1].id) {
        throw Failure{"#" + std::to_string(sorted[i].id) + " is defined twice"};
      }
    }
    sortById(types);
    sortById(sets);
    sortById(properties);
    sortById(contexts);
    sortById(relations);
    sortById(units);

    // GlobalIds, once each.
    std::vector<std::pair<Guid, std::uint64_t>> globalIds;
    auto addAll = [&](auto const& records) {
      for (auto const& record : records) {
        globalIds.push_back({record.guid, record.id});
      }
    };
    addAll(types);
    addAll(sets);
    addAll(contexts);
    addAll(relations);
    // Sorting by guid and then id makes equal GlobalIds neighbours, even between different kinds
    // of records such as a type object and a relationship.
    std::sort(globalIds.begin(), globalIds.end());
    for (std::size_t i = 1; i < globalIds.size(); ++i) {
      if (globalIds[i].first == globalIds[i - 1].first) {
        auto const [first, second] = std::minmax(globalIds[i].second, globalIds[i - 1].second);
        throw Failure{"#" + std::to_string(first) + " and #" + std::to_string(second) +
                      " have one GlobalId, " + globalIdOf(globalIds[i].first)};
      }
    }

    // Wider than what the import reads: quantities and predefined sets such as
    // IFCDOORLININGPROPERTIES are legitimate here and are reported as skipped later, instead of
    // making the file fail.
    auto isSetDefinition = [](std::string_view keyword) {
      return keyword == "IFCPROPERTYSET" || keyword == "IFCELEMENTQUANTITY" ||
             keyword.ends_with("PROPERTIES") || keyword == "IFCPROPERTYSETDEFINITIONSET" ||
             keyword.starts_with("IFCPROPERTYSET");
    };
    for (auto const& type : types) {
      for (auto set : type.sets) {
        expectEntity(type.id, type.keyword, set, isSetDefinition, "a property set");
      }
    }
    for (auto const& set : sets) {
      for (auto property : set.properties) {
        expectEntity(
            set.id, "IFCPROPERTYSET", property,
            [](std::string_view k) {
              // Lets through kinds that are not read, such as IFCPROPERTYENUMERATEDVALUE, which
              // end up in the skipped list.
              return k.starts_with("IFCPROPERTY") || k == "IFCCOMPLEXPROPERTY";
            },
            "a property");
      }
    }
    for (auto const& property : properties) {
      if (property.unit) {
        expectEntity(property.id, "IFCPROPERTYSINGLEVALUE", *property.unit, isUnitEntity, "a unit");
      }
    }
    for (auto const& relation : relations) {
      for (auto related : relation.related) {
        // Related objects need only exist. A relationship may concern products and other entities
        // that this import ignores; build() picks out what it can use.
        expectEntity(relation.id, relation.keyword, related, {}, {});
      }
      if (relation.keyword == "IFCRELDECLARES") {
        expectEntity(
            relation.id, relation.keyword, relation.relating,
            [](std::string_view k) { return k == "IFCPROJECT" || k == "IFCPROJECTLIBRARY"; },
            "a project or project library");
      } else if (relation.keyword == "IFCRELDEFINESBYTYPE") {
        expectEntity(
            relation.id, relation.keyword, relation.relating,
            [](std::string_view k) { return isTypeObjectEntity(k); }, "a type object");
      } else {
        expectEntity(relation.id, relation.keyword, relation.relating, isSetDefinition,
                     "a property set");
      }
    }
    for (auto const& context : contexts) {
      if (context.units) {
        expectEntity(
            context.id, context.project ? "IFCPROJECT" : "IFCPROJECTLIBRARY", *context.units,
            [](std::string_view k) { return k == "IFCUNITASSIGNMENT"; }, "a unit assignment");
      }
    }
    // A file without any IfcProject is accepted, and build() then works with a null project. The
    // contexts are sorted, so the message names the project with the higher id.
    std::size_t projects = 0;
    for (auto const& context : contexts) {
      if (context.project && ++projects > 1) {
        throw Failure{entityText(context.id, "IFCPROJECT") +
                      ": a second IfcProject, and an IFC file has one"};
      }
    }
  }

  // ---- Units ---------------------------------------------------------------------------------

  UnitRecord const& unitRecord(std::uint64_t id, std::uint64_t from) const {
    // resolve() checks only the units that properties and contexts refer to directly. References
    // from one unit to another are checked here, when they are followed.
    auto const* unit = findRecord(units, id);
    if (!unit) {
      throw Failure{"#" + std::to_string(from) + ": refers to #" + std::to_string(id) +
                    ", which is no unit"};
    }
    return *unit;
  }

  // Takes a bare number as well as a typed one, so IFCLENGTHMEASURE(25.4) and 25.4 give the same
  // result. Text that parseStepNumber() cannot turn into a double is refused too.
  static double numberOf(StepValue const& value, std::string const& where) {
    StepValue const* v = &value;
    if (v->kind == Kind::Typed && !v->items.empty()) {
      v = &v->items[0];
    }
    if (v->kind == Kind::Real || v->kind == Kind::Integer) {
      if (auto number = parseStepNumber(v->text)) {
        return *number;
      }
    }
    throw Failure{where + ": expected a number"};
  }

  // Works recursively down to SI units: a conversion-based unit multiplies its factor into the
  // unit it rests on, and a derived unit multiplies the powers of its elements. Callers start with
  // depth 0.
  ResolvedUnit resolveUnit(std::uint64_t id, int depth) const {
    UnitRecord const& unit = unitRecord(id, id);
    std::string const where = entityText(id, unit.keyword);
    // Bounds the recursion, which would not end for units that refer to each other in a circle.
    if (depth > 8) {
      throw Failure{where + ": units defined through more than 8 others (a circle?)"};
    }
    // Unit records are stored without a check of their attribute count, so each access has to test
    // the index.
    auto attribute = [&](std::size_t index) -> StepValue const& {
      if (index >= unit.attributes.size()) {
        throw Failure{where + ": has no attribute " + std::to_string(index + 1)};
      }
      return unit.attributes[index];
    };
    auto referenceAt = [&](std::size_t index) {
      StepValue const& value = attribute(index);
      if (value.kind != Kind::Reference) {
        throw Failure{where + ": attribute " + std::to_string(index + 1) +
                      ": expected a reference"};
      }
      return value.reference;
    };
    ResolvedUnit out;
    if (unit.keyword == "IFCSIUNIT") {
      // The attributes of an IFCSIUNIT are dimensions, unit type, prefix and name, so the name is
      // at index 3 and the prefix at index 2.
      StepValue const& name = attribute(3);
      auto const* si = std::find_if(std::begin(kSiNames), std::end(kSiNames),
                                    [&](SiName const& n) { return n.name == name.text; });
      if (name.kind != Kind::Enumeration || si == std::end(kSiNames)) {
        throw Failure{where + ": attribute 4: no SI unit name"};
      }
      out.dimensions = si->dimensions;
      // The shift makes the kilogram the unit of size 1: GRAM starts at -3, and KILO adds 3 to
      // give 0.
      out.scale.power = si->gramShift;
      StepValue const& prefix = attribute(2);
      if (prefix.kind == Kind::Enumeration) {
        auto const* p = std::find_if(std::begin(kPrefixes), std::end(kPrefixes),
                                     [&](auto const& known) { return known.first == prefix.text; });
        if (p == std::end(kPrefixes)) {
          throw Failure{where + ": attribute 3: no SI prefix"};
        }
        // A prefix belongs to the metre before it is squared or cubed. MILLI with SQUARE_METRE
        // gives -3 * 2 = -6, since a square millimetre is 10^-6 square metres.
        out.scale.power += p->second * si->metrePower;
      } else if (prefix.kind != Kind::Null) {
        throw Failure{where + ": attribute 3: expected an SI prefix or $"};
      }
      return out;
    }
    if (unit.keyword == "IFCCONVERSIONBASEDUNIT" ||
        unit.keyword == "IFCCONVERSIONBASEDUNITWITHOFFSET") {
      // An offset of exactly 0 is accepted, because such a unit is a plain factor.
      if (unit.keyword == "IFCCONVERSIONBASEDUNITWITHOFFSET" &&
          numberOf(attribute(4), where + ": attribute 5") != 0) {
        throw Failure{where + ": a unit with an offset (like degrees Celsius), which no field has"};
      }
      std::uint64_t const measureId = referenceAt(3);
      UnitRecord const& measure = unitRecord(measureId, id);
      std::string const measureWhere = entityText(measureId, measure.keyword);
      if (measure.keyword != "IFCMEASUREWITHUNIT" || measure.attributes.size() != 2 ||
          measure.attributes[1].kind != Kind::Reference) {
        throw Failure{where +
                      ": attribute 4: expected an IFCMEASUREWITHUNIT of a value and a unit"};
      }
      double const factor = numberOf(measure.attributes[0], measureWhere + ": attribute 1");
      // Zero would lead to a division by zero or wipe out values, and a negative factor would turn
      // their sign.
      if (!std::isfinite(factor) || factor <= 0) {
        throw Failure{measureWhere + ": a conversion factor that is not above 0"};
      }
      // Dimensions come from the underlying unit, not from what this unit states about itself. An
      // inch given as 25.4 MILLI METRE ends with numerator 25.4 and power -3, so 10 inches become
      // 10 * 25.4 / 1000 = 0.254 metres.
      out = resolveUnit(measure.attributes[1].reference, depth + 1);
      out.scale.numerator *= factor;
      return out;
    }
    if (unit.keyword == "IFCDERIVEDUNIT") {
      StepValue const& elements = attribute(0);
      if (elements.kind != Kind::List || elements.items.empty()) {
        throw Failure{where + ": attribute 1: expected a list of derived unit elements"};
      }
      for (auto const& element : elements.items) {
        if (element.kind != Kind::Reference) {
          throw Failure{where + ": attribute 1: expected references"};
        }
        UnitRecord const& part = unitRecord(element.reference, id);
        std::string const partWhere = entityText(element.reference, part.keyword);
        if (part.keyword != "IFCDERIVEDUNITELEMENT" || part.attributes.size() != 2 ||
            part.attributes[0].kind != Kind::Reference ||
            part.attributes[1].kind != Kind::Integer) {
          throw Failure{partWhere +
                        ": expected an IFCDERIVEDUNITELEMENT of a unit and an exponent"};
        }
        auto const exponent = parseStepNumber(part.attributes[1].text);
        // The limit keeps the cast to int in range and the loop below short. An exponent of 0 is
        // allowed and contributes nothing.
        if (!exponent || std::abs(*exponent) > 8) {
          throw Failure{partWhere + ": an exponent beyond -8 to 8"};
        }
        ResolvedUnit const base = resolveUnit(part.attributes[0].reference, depth + 1);
        int const e = static_cast<int>(*exponent);
        // Exponents add up over the elements: kilogram to the power 1 and metre to the power -1
        // give (-1,1,0,0,0,0,0).
        for (std::size_t i = 0; i < out.dimensions.size(); ++i) {
          out.dimensions[i] += e * base.dimensions[i];
        }
        // A negative exponent swaps numerator and denominator, which keeps the scale a fraction
        // without dividing early. For CENTI METRE to the power -2 the power goes from 0 to 2 to 4,
        // since one per square centimetre is 10^4 per square metre.
        for (int i = 0; i < std::abs(e); ++i) {
          if (e > 0) {
            out.scale.numerator *= base.scale.numerator;
            out.scale.denominator *= base.scale.denominator;
            out.scale.power += base.scale.power;
          } else {
            out.scale.numerator *= base.scale.denominator;
            out.scale.denominator *= base.scale.numerator;
            out.scale.power -= base.scale.power;
          }
        }
      }
      return out;
    }
    // Reached by monetary and context-dependent units, which have no fixed size in SI, and by
    // helper entities that are no unit by themselves.
    throw Failure{where + ": a unit that cannot be converted to the fields' units"};
  }

  // The unit of a quantity in a context's unit assignment; none: the SI unit.
  std::optional<std::uint64_t> assignedUnit(std::optional<std::uint64_t> assignment,
                                            Quantity quantity) const {
    // Nothing returned means that the value is taken in the SI unit of the quantity; fieldValue()
    // relies on this for files without an assignment as well as for quantities missing from one.
    if (!assignment) {
      return std::nullopt;
    }
    std::uint64_t const assignmentId = *assignment;
    UnitRecord const& record = unitRecord(assignmentId, assignmentId);
    if (record.attributes.size() != 1 || record.attributes[0].kind != Kind::List) {
      throw Failure{entityText(assignmentId, record.keyword) + ": expected a list of units"};
    }
    std::string_view const wanted = quantityInfo(quantity).unitType;
    for (auto const& item : record.attributes[0].items) {
      if (item.kind != Kind::Reference) {
        continue;
      }
      UnitRecord const& unit = unitRecord(item.reference, assignmentId);
      // UnitType is the second attribute of a named, a derived and a conversion-based unit alike.
      constexpr std::size_t typeIndex = 1;
      // The first unit of the wanted type wins. Monetary units are passed over because they have
      // no unit type.
      if (unit.keyword != "IFCMONETARYUNIT" && unit.attributes.size() > typeIndex &&
          unit.attributes[typeIndex].kind == Kind::Enumeration &&
          unit.attributes[typeIndex].text == wanted) {
        return item.reference;
      }
    }
    return std::nullopt;
  }

  // The value of a field's property in the field's own unit.
  double fieldValue(PropertyRecord const& property, FieldProperty const& mapping,
                    std::string_view fieldUnitSymbol, std::optional<std::uint64_t> assignment,
                    std::string const& where) const {
    // A bare number is refused even where it could be read, because only the measure's name tells
    // which quantity is meant.
    StepValue const& value = property.value;
    if (value.kind != Kind::Typed || value.items.size() != 1 ||
        (value.items[0].kind != Kind::Real && value.items[0].kind != Kind::Integer)) {
      throw Failure{where + ": " + std::string(mapping.property) + " is not a measure of " +
                    std::string(quantityInfo(mapping.measure.quantity).name)};
    }
    // Quantities are compared, not names, so another measure of the same quantity is accepted.
    auto const measure = measureNamed(value.text);
    if (!measure || measure->quantity != mapping.measure.quantity) {
      throw Failure{where + ": " + std::string(mapping.property) + " is an " + value.text +
                    ", not a measure of " +
                    std::string(quantityInfo(mapping.measure.quantity).name)};
    }
    auto const number = parseStepNumber(value.items[0].text);
    if (!number) {
      throw Failure{where + ": " + std::string(mapping.property) + ": " +
                    value.items[0].text.substr(0, 64) + " lies beyond a double"};
    }
    // The symbol comes from our own field descriptions, not from the IFC file, and is dereferenced
    // without a test. A new unit on a field therefore has to be known to fieldUnit() first.
    FieldUnit const target = *fieldUnit(fieldUnitSymbol);
    // The property's own unit comes first, then the one assigned by the context, then the SI unit
    // set up on the next line.
    std::optional<std::uint64_t> unitId =
        property.unit ? property.unit : assignedUnit(assignment, mapping.measure.quantity);
    ResolvedUnit unit{quantityInfo(mapping.measure.quantity).dimensions, {}};
    if (unitId) {
      unit = resolveUnit(*unitId, 0);
    }
    // Catches, for example, a length given in kilograms. Only the exponents are compared, so units
    // without dimensions, such as a radian, all look alike here.
    if (unit.dimensions != quantityInfo(mapping.measure.quantity).dimensions) {
      throw Failure{where + ": " + std::string(mapping.property) + " has a unit of dimensions " +
                    dimensionsText(unit.dimensions) + ", not " +
                    std::string(quantityInfo(mapping.measure.quantity).name)};
    }
    // If the file already uses the field's unit, the number comes back unchanged to the last bit.
    return convert(*number, unit.scale, target.scale);
  }

  // ---- Building the class files --------------------------------------------------------------

  static std::string textOf(StepValue const& value) {
    // Looks through one typed wrapper, so IFCLABEL('abc') gives abc. Numbers keep the text that
    // the reader stored and are not reformatted.
    StepValue const* v = &value;
    if (v->kind == Kind::Typed && v->items.size() == 1) {
      v = &v->items[0];
    }
    switch (v->kind) {
      case Kind::Enumeration:
        // Spells out logical values: IFCBOOLEAN(.T.) becomes TRUE. Other enumeration names stay as
        // they are.
        return v->text == "T"   ? "TRUE"
               : v->text == "F" ? "FALSE"
               : v->text == "U" ? "UNKNOWN"
                                : v->text;
      case Kind::Null:
      case Kind::Derived:
        return {};
      default:
        return v->text;
    }
  }

  // Either returns a count or throws; it does not come back empty, even though the return type
  // would allow it.
  std::optional<std::uint64_t> countOf(PropertyRecord const& property,
                                       std::string const& where) const {
    StepValue const& value = property.value;
    if (value.kind == Kind::Typed && value.items.size() == 1) {
      StepValue const& number = value.items[0];
      if (number.kind == Kind::Integer) {
        // Integers are parsed as such, because going through a double would lose digits above
        // 2^53.
        if (auto count = parseStepCount(number.text)) {
          return count;
        }
      } else if (number.kind == Kind::Real) {
        auto real = parseStepNumber(number.text);
        // Takes a whole number written as a real, such as 12., up to 2^53. Beyond that, doubles no
        // longer tell neighbouring whole numbers apart, so the count would be uncertain.
        if (real && *real >= 0 && *real <= 9007199254740992.0 && std::floor(*real) == *real) {
          return static_cast<std::uint64_t>(*real);
        }
      }
    }
    throw Failure{where + ": " + std::string(property.name) +
                  " is no count (a whole number from 0 to 2^64 - 1)"};
  }

  // Works in an order in which each step needs the one before: index the relationships, make a
  // target for each library that names a class file, assign the remaining types by class, then
  // build the files target by target.
  void build(IfcImportOutcome& outcome) {
    ContextRecord const* project = nullptr;
    // resolve() has made sure that there is at most one project, so the loop cannot overwrite an
    // earlier find.
    for (auto const& context : contexts) {
      if (context.project) {
        project = &context;
      }
    }
    // The sets on each context, through IfcRelDefinesByProperties.
    std::map<std::uint64_t, std::vector<std::uint64_t>> contextSets;
    std::map<std::uint64_t, std::uint64_t> typedObjects;               // type -> objects it types
    std::set<std::uint64_t> typed;                                     // objects with a type
    std::map<std::uint64_t, std::uint64_t> declaredIn;                 // definition -> library
    std::map<std::uint64_t, std::vector<std::uint64_t>> declarations;  // library -> definitions
    for (auto const& relation : relations) {
      if (relation.keyword == "IFCRELDEFINESBYPROPERTIES") {
        for (auto related : relation.related) {
          contextSets[related].push_back(relation.relating);
        }
      } else if (relation.keyword == "IFCRELDEFINESBYTYPE") {
        // An object has at most one type (IsTypedBy is a set of at most one, RelatedObjects a
        // set): one listed twice would count its usage twice.
        for (auto related : relation.related) {
          if (!typed.insert(related).second) {
            throw Failure{entityText(relation.id, relation.keyword) + ": types #" +
                          std::to_string(related) + ", which is typed already"};
          }
        }
        // Several relationships may type objects with the same type, so their sizes are summed.
        // makeType() uses the sum when the file states no count.
        typedObjects[relation.relating] += relation.related.size();
      } else if (keywordOf(relation.relating) == "IFCPROJECTLIBRARY") {
        // Only declarations in libraries are recorded. A type declared in the project itself is
        // treated like an undeclared one and goes to the file of its class.
        auto& list = declarations[relation.relating];
        for (auto related : relation.related) {
          // The emplace also fails when one relationship lists a definition twice, so each
          // definition occurs at most once in the lists that set the order of a class file.
          if (!declaredIn.emplace(related, relation.relating).second) {
            throw Failure{entityText(relation.id, relation.keyword) + ": declares #" +
                          std::to_string(related) + ", which another declaration declares too"};
          }
          list.push_back(related);
        }
      }
    }

    // A class file in the making, either taken from a library that names it or created for a
    // class.
    struct Target {
      std::string name;
      ContextRecord const* library = nullptr;  // a library of ours, which names the file
      std::vector<std::uint64_t> members;      // the Data's order: types and sets
    };
    std::vector<Target> targets;
    // Holds indexes rather than pointers, because targets grows and may move its elements.
    std::map<std::string, std::size_t> targetOf;
    // Has entries only for libraries that became a target, which is how types in other libraries
    // are recognised below.
    std::map<std::uint64_t, std::size_t> libraryTarget;
    for (auto const& context : contexts) {
      if (context.project) {
        continue;
      }
      std::optional<std::string> fileName;
      for (auto setId : contextSets[context.id]) {
        auto const* set = findRecord(sets, setId);
        if (!set || set->name != kClassFileSet) {
          continue;
        }
        for (auto propertyId : set->properties) {
          auto const* property = findRecord(properties, propertyId);
          if (property && property->name == kClassFileName) {
            // If several properties give a name, the last one read counts.
            fileName = textOf(property->value);
          }
        }
      }
      if (!fileName) {
        continue;  // another tool's library: its types go to the files of their classes
      }
      std::string const where = entityText(context.id, "IFCPROJECTLIBRARY");
      // The name becomes part of the path of the written class file, so something like ../x must
      // not get through.
      if (!isClassFileName(*fileName)) {
        throw Failure{where + ": its class file's name '" + fileName->substr(0, 64) +
                      "' is no file name (one name, not beginning with '.', without '/')"};
      }
      // Two libraries of the same name would end up in one class file, and there is no rule for
      // merging them.
      if (targetOf.contains(*fileName)) {
        throw Failure{where + ": a second library for class file " + *fileName};
      }
      // The size before push_back is the index that the new target is about to get, so both maps
      // must be filled first.
      targetOf[*fileName] = targets.size();
      libraryTarget[context.id] = targets.size();
      targets.push_back({*fileName, &context, declarations[context.id]});
    }
    for (auto const& type : types) {
      // Reported here and nowhere else; the loop that builds the files passes over such a type
      // silently, so that it is not listed twice.
      if (!type.info) {
        outcome.skipped.push_back(entityText(type.id, type.keyword) + " " + globalIdOf(type.guid) +
                                  " '" + type.name.value_or("") + "': no class of ours is an " +
                                  type.keyword);
        continue;
      }
      auto declared = declaredIn.find(type.id);
      if (declared != declaredIn.end() && libraryTarget.contains(declared->second)) {
        continue;  // in its library's order
      }
      std::string const name(type.info->className);
      // If a library already claimed the name of this class, emplace finds its target and the type
      // is appended after the declared members. Otherwise a target without a library is created.
      auto [slot, fresh] = targetOf.emplace(name, targets.size());
      if (fresh) {
        targets.push_back({name, nullptr, {}});
      }
      targets[slot->second].members.push_back(type.id);
    }

    // Shared by all targets, so a property set used by several type objects becomes one
    // FcPropertySet, even across class files.
    std::map<std::uint64_t, std::shared_ptr<FcPropertySet>> userSets;
    for (auto& target : targets) {
      auto file = std::make_unique<type::FileWithReferenceCounter>();
      file->library = std::make_shared<FcProjectLibrary>();
      ContextRecord const* context = target.library;
      if (context) {
        file->library->name = context->name.value_or("");
      }
      std::vector<std::pair<std::uint64_t, std::shared_ptr<FcTypeObject>>> listed;
      // Maps a GUID to the entity it came from. try_emplace keeps the first place when a GUID
      // turns up again.
      std::map<Guid, std::string> places;
      for (auto member : target.members) {
        if (auto const* type = findRecord(types, member)) {
          if (!type->info) {
            continue;  // listed as skipped above
          }
          auto typeObject = makeType(*type, context ? context : project, project, typedObjects,
                                     userSets, *file, outcome);
          // Must happen before the pointer is moved into listed two lines below.
          file->data->addEntity(typeObject);
          places.try_emplace(type->guid, entityText(type->id, type->keyword));
          listed.push_back({type->id, std::move(typeObject)});
        } else if (auto const* set = findRecord(sets, member)) {
          // A set declared directly in the library goes into the Data in its own right. If a type
          // object carries the same set, both hold the same object.
          file->data->addEntity(userSet(*set, userSets, outcome));
        } else {
          // context is not null at this point: a target without a library gets only members that
          // have a TypeRecord, so this branch is reached for library declarations alone.
          outcome.skipped.push_back("#" + std::to_string(member) + " (" +
                                    std::string(keywordOf(member)) + "): declared in " +
                                    entityText(context->id, "IFCPROJECTLIBRARY") +
                                    ", and neither a type object nor a property set");
        }
      }
      // The library's list follows the ids of the instances, while the Data keeps the order of
      // declaration, so the two orders can differ.
      std::sort(listed.begin(), listed.end(),
                [](auto const& a, auto const& b) { return a.first < b.first; });
      for (auto& [id, typeObject] : listed) {
        file->library->typeObjects.push_back(std::move(typeObject));
      }
      if (context) {
        orphanCounts(*context, contextSets[context->id], *file, places);
      }
      outcome.files.push_back({target.name, std::move(file), std::move(places)});
    }
  }

  // Reads counts that are stored by GUID on the library itself: each property's name is the GUID
  // and its value the count, with no type object required. It runs after the type objects are
  // made, so a count given here for one of them replaces theirs, while its entry in places stays.
  void orphanCounts(ContextRecord const& context, std::vector<std::uint64_t> const& setIds,
                    type::FileWithReferenceCounter& file,
                    std::map<Guid, std::string>& places) const {
    for (auto setId : setIds) {
      auto const* set = findRecord(sets, setId);
      if (!set || set->name != kOrphanCountsSet) {
        continue;
      }
      for (auto propertyId : set->properties) {
        auto const* property = findRecord(properties, propertyId);
        if (!property) {
          continue;
        }
        std::string const where = entityText(property->id, "IFCPROPERTYSINGLEVALUE");
        auto guid = Guid::fromString(property->name);
        if (!guid) {
          throw Failure{where + ": '" + property->name.substr(0, 64) + "' in " +
                        std::string(kOrphanCountsSet) + " of " +
                        entityText(context.id, "IFCPROJECTLIBRARY") + " is no GUID"};
        }
        if (auto count = countOf(*property, where)) {
          file.referenceCounts[*guid] = *count;
          places.try_emplace(*guid, where);
        }
      }
    }
  }

  std::shared_ptr<FcPropertySet> userSet(
      SetRecord const& record, std::map<std::uint64_t, std::shared_ptr<FcPropertySet>>& made,
      IfcImportOutcome& outcome) const {
    // Returns the object made earlier for this set. That keeps sharing intact and also means that
    // its unread properties are reported only once.
    if (auto it = made.find(record.id); it != made.end()) {
      return it->second;
    }
    auto set = std::make_shared<FcPropertySet>();
    set->name = record.name;
    for (auto propertyId : record.properties) {
      auto const* property = findRecord(properties, propertyId);
      if (!property) {
        outcome.skipped.push_back("#" + std::to_string(propertyId) + " (" +
                                  std::string(keywordOf(propertyId)) + ") in property set '" +
                                  record.name + "': only single values are read");
        continue;
      }
      // When two properties have the same name, the later one replaces the earlier. The value is
      // kept as text without converting it, and the property's unit is not carried over.
      set->properties.insert_or_assign(property->name, textOf(property->value));
    }
    made.emplace(record.id, set);
    return set;
  }

  // Creates the object for the record's class and then sorts its property sets into three kinds:
  // the usage count, the sets that hold field values, and all others, which are attached as they
  // are. Fields are written last, in one visit, so that missing ones can be reported.
  std::shared_ptr<FcTypeObject> makeType(
      TypeRecord const& record, ContextRecord const* context, ContextRecord const* project,
      std::map<std::uint64_t, std::uint64_t> const& typedObjects,
      std::map<std::uint64_t, std::shared_ptr<FcPropertySet>>& made,
      type::FileWithReferenceCounter& file, IfcImportOutcome& outcome) const {
    IfcClassInfo const& info = *record.info;
    std::shared_ptr<FcTypeObject> typeObject;
    (void)fc::withEntityClass(info.classId, [&]<class T>(std::type_identity<T>) {
      // The dispatch is compiled for classes that are no type objects too, and the test keeps
      // those out. The code below uses typeObject without a null check, so each class in the
      // mapping table must derive from FcTypeObject.
      if constexpr (std::is_base_of_v<FcTypeObject, T>) {
        typeObject = std::make_shared<T>();
      }
    });
    typeObject->guid = record.guid;
    typeObject->name = record.name.value_or("");
    // The context's own unit assignment, else the project's.
    std::optional<std::uint64_t> assignment;
    // One assignment is chosen as a whole. If the library's own assignment lacks a quantity, that
    // quantity falls back to the SI unit, not to the project's assignment.
    if (context && context->units) {
      assignment.emplace(*context->units);
    } else if (project && project->units) {
      assignment.emplace(*project->units);
    }
    std::string const where = entityText(record.id, record.keyword);
    std::set<std::string_view> fieldSets;
    for (auto const& property : info.properties) {
      fieldSets.insert(property.set);
    }
    // found and values run parallel to info.properties: the entry at index i belongs to the
    // property at index i.
    std::vector<bool> found(info.properties.size(), false);
    std::vector<double> values(info.properties.size(), 0.0);
    // Collects the units of the double fields in visiting order. Using the same index for
    // info.properties requires that the mapping lists one property per double field, in the order
    // of the fields; a change to one side needs the same change to the other.
    std::vector<std::string_view> fieldUnits;
    (void)fc::visitEntityFields(*typeObject, [&](fc::Field const& field, auto const& value) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, double>) {
        fieldUnits.push_back(field.unit);
      }
    });
    std::optional<std::uint64_t> count;
    for (auto setId : record.sets) {
      auto const* set = findRecord(sets, setId);
      if (!set) {
        outcome.skipped.push_back("#" + std::to_string(setId) + " (" +
                                  std::string(keywordOf(setId)) + ") on " + where +
                                  ": only property sets are read");
        continue;
      }
      // The set with the stated count is consumed here and does not show up among the type
      // object's property sets.
      if (set->name == kUsageSet) {
        for (auto propertyId : set->properties) {
          auto const* property = findRecord(properties, propertyId);
          if (property && property->name == kUsageCount) {
            count = countOf(*property, entityText(property->id, "IFCPROPERTYSINGLEVALUE"));
          }
        }
        continue;
      }
      if (!fieldSets.contains(set->name)) {
        typeObject->propertySets.push_back(userSet(*set, made, outcome));
        continue;
      }
      for (auto propertyId : set->properties) {
        auto const* property = findRecord(properties, propertyId);
        // A property that is not a single value has no record, so the lambda matches nothing and
        // the property is reported as skipped. The same happens to an unknown name in a set of
        // ours; it is not kept as a free property.
        auto const mapping = std::find_if(
            info.properties.begin(), info.properties.end(), [&](FieldProperty const& p) {
              return property && p.set == set->name && p.property == property->name;
            });
        if (mapping == info.properties.end()) {
          outcome.skipped.push_back("#" + std::to_string(propertyId) + " (" +
                                    std::string(keywordOf(propertyId)) + ") in " + set->name +
                                    " of " + where + ": no field of ours");
          continue;
        }
        auto const index = static_cast<std::size_t>(mapping - info.properties.begin());
        // A property that occurs twice overwrites the earlier value without notice.
        values[index] = fieldValue(*property, *mapping, fieldUnits[index], assignment,
                                   entityText(property->id, "IFCPROPERTYSINGLEVALUE"));
        found[index] = true;
      }
    }
    // Counts double fields only, in the same order as the visit that filled fieldUnits.
    std::size_t index = 0;
    (void)fc::visitEntityFields(*typeObject, [&](fc::Field const& field, auto& value) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, double>) {
        // A missing field does not stop the import; it gets the initial 0.0 from values, and the
        // note tells the user so.
        if (!found[index]) {
          outcome.skipped.push_back(where + " " + globalIdOf(record.guid) + ": no " +
                                    std::string(info.properties[index].set) + "." +
                                    std::string(info.properties[index].property) + ", so " +
                                    std::string(field.key) + " is 0");
        }
        // The index moves on once per double field, whether its value was found or not; otherwise
        // the following fields would receive their neighbours' values.
        value = values[index++];
      }
    });
    // A stated count wins, even if it is 0, because the test is for presence. Only without one
    // does the number of objects typed in this file stand in.
    if (!count) {
      if (auto typed = typedObjects.find(record.id); typed != typedObjects.end()) {
        count = typed->second;
      }
    }
    // Without either source there is no entry at all, which differs from an entry of 0.
    if (count) {
      file.referenceCounts[record.guid] = *count;
    }
    return typeObject;
  }

  // Must live as long as the Importer's lookups, because keywordOf() returns views into its
  // keywords.
  StepFile step;
  std::vector<StepFile::Entry> sorted;
  // This and the vectors below are filled by take() in file order, sorted by resolve() and left
  // unchanged by build(), which holds pointers to their elements.
  std::vector<TypeRecord> types;
  std::vector<SetRecord> sets;
  std::vector<PropertyRecord> properties;
  std::vector<ContextRecord> contexts;
  std::vector<RelationRecord> relations;
  std::vector<UnitRecord> units;
};

}  // namespace

// A new Importer for each call, so calls share no state through it.
IfcImportOutcome importIfc(std::istream& in) {
  return Importer().run(in);
}

}  // namespace orv::tool::ifc
