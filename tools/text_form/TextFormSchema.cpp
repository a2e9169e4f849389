/*
 * Builds the schema as one ordered JSON tree. textFormSchema first fills a table of shared
 * definitions for the kinds of value, then adds one definition for each entity class, and last
 * moves the table into the schema of the whole document. For an entity class, entitySchema visits
 * the fields of a default-made object, and fieldSchema picks the schema from the static type of
 * each value, so the values themselves don't matter. The parts refer to each other by name through
 * "$ref", so a definition may be referred to before it is added.
 */
#include "TextFormSchema.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "ClassNames.h"
#include "FieldKinds.h"
#include "TextForm.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Entities.h"

namespace orv::tool::textform {
namespace {

using Json = nlohmann::ordered_json;

// Nothing here checks the name: it must be a key that textFormSchema puts in defs, or the
// reference leads nowhere. "text" gives {"$ref": "#/$defs/text"}.
Json refTo(std::string_view definition) {
  return {{"$ref", "#/$defs/" + std::string(definition)}};
}

// "additionalProperties" looks only at the "properties" beside it, so every allowed key must be
// listed there. A key in `required` but not in `properties` would leave no object valid.
Json closedObject(Json properties, Json required) {
  return {{"type", "object"},
          {"properties", std::move(properties)},
          {"required", std::move(required)},
          {"additionalProperties", false}};
}

// The other spelling of a text or a number: an object with one key, a string of hex digits.
Json spelled(std::string_view key, std::string pattern, std::string description) {
  // A default Json is null and becomes an object at the first assignment by key.
  Json properties;
  properties[std::string(key)] = {{"type", "string"}, {"pattern", std::move(pattern)}};
  Json out = closedObject(std::move(properties), Json::array({std::string(key)}));
  out["description"] = std::move(description);
  return out;
}

// The schema of one field's value, by its kind.
template <class Value>
Json fieldSchema(fc::Field const& field) {
  // The branches are chosen at compile time. The label is the description unless a branch adds to
  // it: a number adds its unit in brackets when it has one.
  Json out;
  std::string description(field.label);
  if constexpr (std::is_same_v<Value, std::string>) {
    out = refTo("text");
  } else if constexpr (std::is_same_v<Value, Guid>) {
    out = refTo("guid");
  } else if constexpr (std::is_same_v<Value, double>) {
    out = refTo("number");
    if (!field.unit.empty()) {
      description += " (" + std::string(field.unit) + ")";
    }
  } else if constexpr (std::is_same_v<Value, std::map<std::string, std::string>>) {
    out = refTo("textMap");
  } else {
    // A field of a new C++ type stops the build here instead of getting a schema that doesn't fit
    // it.
    static_assert(isReferenceList<Value>, "a kind of field that the text form does not know");
    using Referred = typename ReferenceList<Value>::Referred;
    // The schema can only say that an item is an id or null. Which class the id must lead to is
    // told in words, in the description.
    out = {{"type", "array"}, {"items", refTo("reference")}};
    description = "ids of entities of class " + std::string(fc::EntityClass<Referred>::name) +
                  " or a class derived from it, or null (" + description + ")";
  }
  // In draft 2020-12 the keywords beside a "$ref" still count, so a field keeps its own
  // description next to the shared definition.
  out["description"] = std::move(description);
  return out;
}

// T must be default-constructible. The id and class come first, then the fields in the order
// visitFields gives them, and all of them are required.
template <class T>
Json entitySchema() {
  Json properties;
  Json required = Json::array({kIdKey, kClassKey});
  properties[std::string(kIdKey)] = refTo("id");
  properties[std::string(kClassKey)] = {{"const", fc::EntityClass<T>::name}};
  T const prototype;
  // The lambda receives each value by const reference, so the qualifiers are stripped before the
  // type can match a branch of fieldSchema.
  fc::visitFields<T>(prototype, [&](fc::Field const& field, auto const& value) {
    properties[std::string(field.key)] = fieldSchema<std::remove_cvref_t<decltype(value)>>(field);
    required.push_back(field.key);
  });
  Json out = closedObject(std::move(properties), std::move(required));
  out["description"] = "an entity of class " + std::string(fc::EntityClass<T>::name) +
                       " (class id " + std::to_string(fc::EntityClass<T>::id) + ")";
  return out;
}

}  // namespace

// Keys keep the order in which they are inserted, so moving an assignment changes the printed
// schema even when its meaning stays the same.
nlohmann::ordered_json textFormSchema() {
  constexpr char kHex[] = "[0-9A-Fa-f]";
  std::string const hex4 = std::string(kHex) + "{4}";
  // Groups of 8, 4, 4, 4 and 12 digits, without braces or anchors, so that the pattern below can
  // use it twice.
  std::string const bare = std::string(kHex) + "{8}-" + hex4 + "-" + hex4 + "-" + hex4 + "-" +
                           std::string(kHex) + "{12}";

  Json defs;
  // Schema patterns match anywhere in a string unless anchored. The group makes ^ and $ hold for
  // both alternatives, so a GUID with only one of its braces is refused.
  defs["guid"] = {{"type", "string"},
                  {"pattern", "^(\\{" + bare + "\\}|" + bare + ")$"},
                  {"description",
                   "a GUID in registry notation, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; the "
                   "braces and upper case are what export writes"}};
  // A string and an object can't both match, so exactly one branch of "oneOf" holds. The pattern
  // takes digits in pairs: "C3" and the empty string pass, "C3A" doesn't.
  defs["text"] = {
      {"description", "a text: a string when its bytes are well-formed UTF-8, otherwise its bytes"},
      {"oneOf", Json::array({{{"type", "string"}},
                             spelled(kBytesKey, "^(" + std::string(kHex) + "{2})*$",
                                     "the bytes of a text that is not well-formed UTF-8, two "
                                     "hexadecimal digits each")})}};
  // Exactly 16 digits, as each stands for 4 of the 64 bits.
  defs["number"] = {
      {"description",
       "a number (an IEEE 754 double): a JSON number that reads back to the same bits, or its "
       "bits"},
      {"oneOf", Json::array({{{"type", "number"}},
                             spelled(kBitsKey, "^" + std::string(kHex) + "{16}$",
                                     "the 64 bits of the double, most significant first: what "
                                     "export writes for infinities and NaNs")})}};
  // "prefixItems" alone would accept a shorter array. "minItems" refuses fewer than two texts, and
  // "items": false refuses a third.
  defs["textMap"] = {{"description", "a map of texts, as [key, value] pairs"},
                     {"type", "array"},
                     {"items",
                      {{"type", "array"},
                       {"prefixItems", Json::array({refTo("text"), refTo("text")})},
                       {"items", false},
                       {"minItems", 2}}}};
  // The maximum is held as an unsigned 64-bit integer, so it is printed exactly, as
  // 18446744073709551615.
  defs["id"] = {{"description",
                 "the id of an entity of the document: any number, each entity its own; export "
                 "gives stable ids (0 the root, a type object's from its GUID, another entity's "
                 "from what it holds)"},
                {"type", "integer"},
                {"minimum", 0},
                {"maximum", std::numeric_limits<std::uint64_t>::max()}};
  defs["reference"] = {{"description", "the id of an entity of the document, or null"},
                       {"anyOf", Json::array({refTo("id"), {{"type", "null"}}})}};

  // One pass over the entity classes fills the list of names, the definitions and the conditions,
  // so the three always cover the same classes.
  Json classNames = Json::array();
  Json byClass = Json::array();
  fc::forEachEntityClass([&]<class T>(std::type_identity<T>) {
    std::string const name(fc::EntityClass<T>::name);
    classNames.push_back(name);
    // Class names share this table with fixed keys such as "guid", "text" and "graph", so no
    // entity class may bear one of those names.
    defs[name] = entitySchema<T>();
    // Only the condition whose name equals the entity's class holds, and it applies that class's
    // closed definition. An entity without a class meets every condition, but "required" in the
    // entity definition refuses it.
    byClass.push_back({{"if", {{"properties", {{std::string(kClassKey), {{"const", name}}}}}}},
                       {"then", refTo(name)}});
  });
  Json entityProperties;
  // An unknown class would meet none of the conditions and so pass "allOf" unchecked; this enum
  // refuses it.
  entityProperties[std::string(kClassKey)] = {{"enum", classNames}};
  defs["entity"] = {{"description",
                     "an entity of the object graph: its id, its class, and every "
                     "field of its class by its key"},
                    {"type", "object"},
                    {"required", Json::array({kIdKey, kClassKey})},
                    {"properties", std::move(entityProperties)},
                    {"allOf", std::move(byClass)}};
  // The items of "data" are ids, not references, so null is refused there, and "minItems" refuses
  // an empty list.
  defs["graph"] = closedObject(
      {{"entities",
        {{"description",
          "every entity of the object graph, in the order the file stores them (what an entity "
          "refers to comes first)"},
         {"type", "array"},
         {"items", refTo("entity")}}},
       {"root",
        {{"description", "the id of the project library (FcProjectLibrary)"},
         {"$ref", "#/$defs/id"}}},
       {"data",
        {{"description",
          "the ids of the Data's entities, in the order the file stores them; or \"typeObjects\" "
          "(version 2) when the Data holds the root's typeObjects, the same entities in the same "
          "order"},
         {"anyOf", Json::array({{{"type", "array"}, {"minItems", 1}, {"items", refTo("id")}},
                                {{"const", kDataIsTypeObjects}}})}}}},
      Json::array({"entities", "root", "data"}));
  defs["count"] = closedObject({{"guid", refTo("guid")},
                                {"count",
                                 {{"type", "integer"},
                                  {"minimum", 0},
                                  {"maximum", std::numeric_limits<std::uint64_t>::max()}}}},
                               Json::array({"guid", "count"}));

  // Starts with null, so that a document may name no class.
  Json typeObjectClasses = Json::array({nullptr});
  for (auto name : typeObjectClassNames()) {
    typeObjectClasses.push_back(name);
  }

  Json schema;
  schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  schema["title"] = "The text form of a type-object class file";
  schema["description"] =
      "What orv-typeobjects export writes and import reads: everything a class file holds. "
      "docs/text-form.md describes it; orv-typeobjects schema prints this schema.";
  schema["type"] = "object";
  schema["properties"] = {
      {"format", {{"const", kFormatName}}},
      {"version",
       {{"description", "the version of the text form: export writes the latest, import reads all"},
        {"type", "integer"},
        {"minimum", kOldestFormatVersion},
        {"maximum", kFormatVersion}}},
      {"class",
       {{"description", "the type-object class whose file this is, or null"},
        {"enum", std::move(typeObjectClasses)}}},
      {"header", closedObject({{"guid",
                                {{"description", "the GUID of the file's header"},
                                 {"const", type::FileWithReferenceCounterGuid.toString()}}}},
                              Json::array({"guid"}))},
      {"shape", {{"enum", Json::array({kHeaderOnly, kGraphAndCounts})}}},
      {"graph", refTo("graph")},
      {"counts",
       {{"description", "the counts section: usage counts by type-object GUID"},
        {"type", "array"},
        {"items", refTo("count")}}}};
  // "graph" and "counts" are left out here because whether they must be present depends on the
  // shape, which the condition below decides.
  schema["required"] = Json::array({"format", "version", "class", "header", "shape"});
  schema["additionalProperties"] = false;
  schema["if"] = {{"properties", {{"shape", {{"const", kHeaderOnly}}}}}};
  // "anyOf" under "not" refuses either key on its own. A single "required" with both names under
  // "not" would refuse only a document that has both.
  schema["then"] = {{"not",
                     {{"anyOf", Json::array({{{"required", Json::array({"graph"})}},
                                             {{"required", Json::array({"counts"})}}})}}}};
  schema["else"] = {{"required", Json::array({"graph", "counts"})}};
  // Moved last, since defs is empty of use after this.
  schema["$defs"] = std::move(defs);
  return schema;
}

}  // namespace orv::tool::textform
