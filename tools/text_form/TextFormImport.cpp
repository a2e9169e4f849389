#include "TextFormImport.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ClassNames.h"
#include "FieldKinds.h"
#include "TextForm.h"

namespace orv::tool::textform {
namespace {

using fc::FcBase;
using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcTypeObject;
using nlohmann::json;
using TextMap = std::map<std::string, std::string>;

// Where a value stands: steps from the document, kept on the reader's stack as it descends and
// spelled as a JSON pointer only for an error.
struct Path {
  Path const* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  bool isIndex = false;

  Path operator/(std::string_view name) const { return {this, name, 0, false}; }
  Path operator/(std::size_t position) const { return {this, {}, position, true}; }

  std::string pointer() const {
    if (!parent) {
      return {};
    }
    return parent->pointer() + '/' + (isIndex ? std::to_string(index) : pointerToken(key));
  }
};

struct Refusal {
  std::string pointer;
  std::string message;
};

[[noreturn]] void refuse(Path const& at, std::string message) {
  throw Refusal{at.pointer(), std::move(message)};
}

std::string typeOf(json const& value) {
  switch (value.type()) {
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::null:
      return "null";
    default:
      return "a number";
  }
}

[[noreturn]] void wrongType(json const& value, Path const& at, std::string_view expected) {
  refuse(at, "expected " + std::string(expected) + ", found " + typeOf(value));
}

json::object_t const& asObject(json const& value, Path const& at) {
  if (!value.is_object()) {
    wrongType(value, at, "an object");
  }
  return value.get_ref<json::object_t const&>();
}

json::array_t const& asArray(json const& value, Path const& at) {
  if (!value.is_array()) {
    wrongType(value, at, "an array");
  }
  return value.get_ref<json::array_t const&>();
}

std::string const& asString(json const& value, Path const& at) {
  if (!value.is_string()) {
    wrongType(value, at, "a string");
  }
  return value.get_ref<std::string const&>();
}

json const& member(json::object_t const& object, std::string_view key, Path const& at) {
  auto found = object.find(key);
  if (found == object.end()) {
    refuse(at, "missing key \"" + std::string(key) + "\"");
  }
  return found->second;
}

// The names, in their order, separated by ", ", for a message.
template <class Names>
std::string joined(Names const& names) {
  std::string out;
  for (std::string_view name : names) {
    out += (out.empty() ? "" : ", ") + std::string(name);
  }
  return out;
}

// The first key of `object`, in its order, that is none of `keys`; none when there is no such key.
template <class Keys>
std::optional<std::string_view> firstUnknownKey(json::object_t const& object, Keys const& keys) {
  for (auto const& [key, value] : object) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      return key;
    }
  }
  return std::nullopt;
}

void onlyKeys(json::object_t const& object, std::initializer_list<std::string_view> keys,
              Path const& at) {
  if (auto key = firstUnknownKey(object, keys)) {
    refuse(at / *key, "unknown key " + inQuotes(*key) + " (known here: " + joined(keys) + ")");
  }
}

// A count or an id: a whole number from 0 to 2^64 - 1, written without fraction or exponent.
std::uint64_t wholeNumber(json const& value, Path const& at) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  if (value.is_number_integer()) {
    refuse(at, "expected a whole number from 0 to 18446744073709551615, found a negative one");
  }
  if (value.is_number_float()) {
    refuse(at,
           "expected a whole number from 0 to 18446744073709551615 written without fraction or "
           "exponent, found " +
               value.dump());
  }
  wrongType(value, at, "a whole number");
}

int hexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// The one key of an object of the other spelling ({"bytes": ...}, {"bits": ...}), a string of
// hex digits.
std::string const& spelledHex(json const& value, std::string_view key, Path const& at) {
  auto const& object = value.get_ref<json::object_t const&>();
  onlyKeys(object, {key}, at);
  Path const inner = at / key;
  auto const& hex = asString(member(object, key, at), inner);
  for (char c : hex) {
    if (hexDigit(c) < 0) {
      refuse(inner, "not hexadecimal digits: " + inQuotes(hex));
    }
  }
  return hex;
}

void decode(json const& value, std::string& text, Path const& at) {
  if (value.is_string()) {
    text = value.get_ref<std::string const&>();
    return;
  }
  if (!value.is_object()) {
    wrongType(value, at, "a text (a string, or {\"bytes\": \"<hex>\"})");
  }
  auto const& hex = spelledHex(value, kBytesKey, at);
  if (hex.size() % 2 != 0) {
    refuse(at / kBytesKey, "an odd number of hexadecimal digits: two make each byte");
  }
  text.resize(hex.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>(hexDigit(hex[2 * i]) << 4 | hexDigit(hex[2 * i + 1]));
  }
}

void decode(json const& value, Guid& guid, Path const& at) {
  auto const& text = asString(value, at);
  auto parsed = Guid::fromString(text);
  if (!parsed) {
    refuse(at, "not a GUID in registry notation ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}): " +
                   inQuotes(text));
  }
  guid = *parsed;
}

void decode(json const& value, double& number, Path const& at) {
  if (value.is_number_float()) {
    number = value.get<double>();
  } else if (value.is_number_unsigned()) {
    number = static_cast<double>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    number = static_cast<double>(value.get<std::int64_t>());
  } else if (value.is_object()) {
    auto const& hex = spelledHex(value, kBitsKey, at);
    if (hex.size() != 16) {
      refuse(at / kBitsKey, "expected 16 hexadecimal digits (the 64 bits of the number), found " +
                                std::to_string(hex.size()));
    }
    std::uint64_t bits = 0;
    for (char c : hex) {
      bits = bits << 4 | static_cast<std::uint64_t>(hexDigit(c));
    }
    number = std::bit_cast<double>(bits);
  } else {
    wrongType(value, at, "a number (or {\"bits\": \"<16 hex digits>\"})");
  }
}

void decode(json const& value, TextMap& map, Path const& at) {
  auto const& pairs = asArray(value, at);
  std::map<std::string, std::size_t> where;  // key -> index of its pair
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    Path const pairAt = at / i;
    auto const& pair = asArray(pairs[i], pairAt);
    if (pair.size() != 2) {
      refuse(pairAt,
             "expected a pair [key, value], found an array of " + std::to_string(pair.size()));
    }
    std::string key;
    std::string text;
    decode(pair[0], key, pairAt / std::size_t{0});
    decode(pair[1], text, pairAt / std::size_t{1});
    if (auto [first, fresh] = where.emplace(key, i); !fresh) {
      refuse(pairAt / std::size_t{0}, "the key " + inQuotes(key) + " is given twice (also in " +
                                          (at / first->second).pointer() + ")");
    }
    map.emplace(std::move(key), std::move(text));
  }
}

// Builds a document's objects, or refuses it at the first fault.
class Reader {
 public:
  ImportedDocument read(json const& document) {
    Path const top;
    auto const& object = asObject(document, top);
    onlyKeys(object, {"format", "version", "class", "header", "shape", "graph", "counts"}, top);
    readFormat(object, top);
    ImportedDocument out;
    out.className = readClassName(object, top);
    readHeader(object, top);
    out.file = std::make_unique<type::FileWithReferenceCounter>();

    Path const shapeAt = top / "shape";
    auto const& shape = asString(member(object, "shape", top), shapeAt);
    bool const hasGraph = object.contains("graph");
    bool const hasCounts = object.contains("counts");
    if (shape == kHeaderOnly) {
      if (hasGraph || hasCounts) {
        refuse(top / (hasGraph ? "graph" : "counts"),
               "a header-only file holds no graph and no counts");
      }
      return out;
    }
    if (shape == kCountsWithoutGraph) {
      refuse(shapeAt,
             "a file of counts without a graph reads back empty, and saveFile never writes one");
    }
    if (shape != kGraphAndCounts) {
      refuse(shapeAt, "unknown shape " + inQuotes(shape) + " (known: " + std::string(kHeaderOnly) +
                          ", " + std::string(kGraphAndCounts) + ")");
    }
    readGraph(member(object, "graph", top), top / "graph", *out.file);
    readCounts(member(object, "counts", top), top / "counts", *out.file);
    return out;
  }

 private:
  struct Built {
    std::shared_ptr<FcBase> entity;
    std::uint32_t classId = 0;
    std::uint64_t id = 0;
  };

  static void readFormat(json::object_t const& object, Path const& top) {
    Path const formatAt = top / "format";
    if (asString(member(object, "format", top), formatAt) != kFormatName) {
      refuse(formatAt, "not the text form of a class file (the format is \"" +
                           std::string(kFormatName) + "\")");
    }
    Path const versionAt = top / "version";
    if (auto version = wholeNumber(member(object, "version", top), versionAt);
        version != kFormatVersion) {
      refuse(versionAt, "version " + std::to_string(version) +
                            " of the text form is not known here (this reader knows version " +
                            std::to_string(kFormatVersion) + ")");
    }
  }

  static std::optional<std::string> readClassName(json::object_t const& object, Path const& top) {
    json const& value = member(object, "class", top);
    if (value.is_null()) {
      return std::nullopt;
    }
    Path const at = top / "class";
    auto const& name = asString(value, at);
    if (!typeObjectClassId(name)) {
      refuse(at, "no type-object class is called " + inQuotes(name) +
                     " (known: " + joined(typeObjectClassNames()) + ")");
    }
    return name;
  }

  static void readHeader(json::object_t const& object, Path const& top) {
    Path const at = top / "header";
    auto const& header = asObject(member(object, "header", top), at);
    onlyKeys(header, {"guid"}, at);
    Guid guid;
    decode(member(header, "guid", at), guid, at / "guid");
    if (guid != type::FileWithReferenceCounterGuid) {
      refuse(at / "guid", "the library writes only the header GUID " +
                              type::FileWithReferenceCounterGuid.toString() + ", not " +
                              guid.toString());
    }
  }

  void readGraph(json const& value, Path const& at, type::FileWithReferenceCounter& file) {
    auto const& graph = asObject(value, at);
    onlyKeys(graph, {"entities", "root", "data"}, at);
    Path const entitiesAt = at / "entities";
    auto const& entities = asArray(member(graph, "entities", at), entitiesAt);
    built.reserve(entities.size());
    byId.reserve(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
      makeEntity(entities[i], entitiesAt / i);
    }
    edgeStart.reserve(entities.size() + 1);
    edgeStart.push_back(0);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      resolveReferences(entities[i].get_ref<json::object_t const&>(), built[i], entitiesAt / i);
      edgeStart.push_back(edges.size());
    }

    Path const rootAt = at / "root";
    std::size_t const root = entityIndex(member(graph, "root", at), rootAt);
    if (!fc::isA<FcProjectLibrary>(built[root].classId)) {
      refuse(rootAt, "the root is the project library, and id " + std::to_string(built[root].id) +
                         " is of class " + classNameOf(built[root].classId));
    }
    Path const dataAt = at / "data";
    auto const& data = asArray(member(graph, "data", at), dataAt);
    if (data.empty()) {
      refuse(
          dataAt,
          "a graph's Data holds at least one entity (a file whose Data is empty is header-only)");
    }
    std::vector<std::size_t> members;
    members.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (data[i].is_null()) {
        refuse(dataAt / i, "the Data holds no null entity");
      }
      members.push_back(entityIndex(data[i], dataAt / i));
    }

    std::vector<std::size_t> starts = members;
    starts.push_back(root);
    checkReached(starts, entitiesAt);
    checkGuidsDiffer(entitiesAt);

    file.library = std::static_pointer_cast<FcProjectLibrary>(built[root].entity);
    fc::Data::EntitySequence sequence;
    sequence.reserve(members.size());
    for (std::size_t member : members) {
      sequence.push_back(built[member].entity);
    }
    file.data->addEntities(std::move(sequence));
  }

  void makeEntity(json const& value, Path const& at) {
    auto const& object = asObject(value, at);
    std::uint64_t const id = wholeNumber(member(object, kIdKey, at), at / kIdKey);
    Path const classAt = at / kClassKey;
    auto const& className = asString(member(object, kClassKey, at), classAt);
    Built entry;
    entry.id = id;
    bool const known = fc::withEntityClassNamed(className, [&]<class T>(std::type_identity<T>) {
      auto typed = std::make_shared<T>();
      std::size_t fields = 0;
      fc::visitFields<T>(*typed, [&](fc::Field const& field, auto& slot) {
        ++fields;
        json const& given = member(object, field.key, at);
        if constexpr (!isReferenceList<std::remove_cvref_t<decltype(slot)>>) {
          decode(given, slot, at / field.key);
        }
      });
      if (object.size() != fields + 2) {
        refuseUnknownKey<T>(object, at);
      }
      entry.classId = fc::EntityClass<T>::id;
      entry.entity = std::move(typed);
    });
    if (!known) {
      refuse(classAt, "unknown class " + inQuotes(className));
    }
    if (auto [first, fresh] = byId.emplace(id, built.size()); !fresh) {
      refuse(at / kIdKey, "id " + std::to_string(id) + " is also the id of " +
                              (*at.parent / first->second).pointer());
    }
    built.push_back(std::move(entry));
  }

  template <class T>
  [[noreturn]] static void refuseUnknownKey(json::object_t const& object, Path const& at) {
    std::vector<std::string_view> keys{kIdKey, kClassKey};
    T const prototype;
    fc::visitFields<T>(prototype,
                       [&](fc::Field const& field, auto const&) { keys.push_back(field.key); });
    if (auto key = firstUnknownKey(object, keys)) {
      refuse(at / *key, "unknown key " + inQuotes(*key) + " for an entity of class " +
                            std::string(fc::EntityClass<T>::name) + " (its keys: " + joined(keys) +
                            ")");
    }
    refuse(at, "unknown key");  // not reached: the sizes differ only when some key is unknown
  }

  void resolveReferences(json::object_t const& object, Built& entry, Path const& at) {
    (void)fc::visitEntityFields(*entry.entity, [&](fc::Field const& field, auto& slot) {
      using Value = std::remove_cvref_t<decltype(slot)>;
      if constexpr (isReferenceList<Value>) {
        using Referred = typename ReferenceList<Value>::Referred;
        Path const listAt = at / field.key;
        auto const& list = asArray(object.find(field.key)->second, listAt);
        slot.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
          if (list[i].is_null()) {
            slot.push_back(nullptr);
            continue;
          }
          std::size_t const referred = entityIndex(list[i], listAt / i);
          if (!fc::isA<Referred>(built[referred].classId)) {
            refuse(listAt / i, "id " + std::to_string(built[referred].id) + " is of class " +
                                   classNameOf(built[referred].classId) + ", and " +
                                   std::string(field.key) + " holds entities of class " +
                                   std::string(fc::EntityClass<Referred>::name) + " only");
          }
          slot.push_back(std::static_pointer_cast<Referred>(built[referred].entity));
          edges.push_back(referred);
        }
      }
    });
  }

  std::size_t entityIndex(json const& value, Path const& at) const {
    std::uint64_t const id = wholeNumber(value, at);
    auto found = byId.find(id);
    if (found == byId.end()) {
      refuse(at, "no entity has id " + std::to_string(id));
    }
    return found->second;
  }

  // Every entity is reached from the Data or the root: write stores nothing else. References
  // cannot lead in a circle, since those of the table's classes lead from no class back to it
  // (a test of the table holds it), so that write's walk of them always ends.
  void checkReached(std::vector<std::size_t> const& starts, Path const& entitiesAt) const {
    std::vector<bool> reached(built.size(), false);
    std::vector<std::size_t> next;
    for (std::size_t start : starts) {
      if (!reached[start]) {
        reached[start] = true;
        next.push_back(start);
      }
      while (!next.empty()) {
        std::size_t const entity = next.back();
        next.pop_back();
        for (std::size_t edge = edgeStart[entity]; edge < edgeStart[entity + 1]; ++edge) {
          if (!reached[edges[edge]]) {
            reached[edges[edge]] = true;
            next.push_back(edges[edge]);
          }
        }
      }
    }
    for (std::size_t i = 0; i < built.size(); ++i) {
      if (!reached[i]) {
        refuse(entitiesAt / i, "neither the Data nor the root leads to id " +
                                   std::to_string(built[i].id) +
                                   ", so the file would not store it");
      }
    }
  }

  void checkGuidsDiffer(Path const& entitiesAt) const {
    std::unordered_map<Guid, std::size_t> owners;
    for (std::size_t i = 0; i < built.size(); ++i) {
      if (fc::isA<FcTypeObject>(built[i].classId)) {
        auto const& guid = static_cast<FcTypeObject const&>(*built[i].entity).guid;
        if (auto [first, fresh] = owners.emplace(guid, i); !fresh) {
          refuse(entitiesAt / i / "guid", "two type objects with one GUID: " + guid.toString() +
                                              " is also the GUID of " +
                                              (entitiesAt / first->second).pointer());
        }
      }
    }
  }

  static void readCounts(json const& value, Path const& at, type::FileWithReferenceCounter& file) {
    auto const& counts = asArray(value, at);
    std::unordered_map<Guid, std::size_t> where;
    where.reserve(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
      Path const entryAt = at / i;
      auto const& entry = asObject(counts[i], entryAt);
      onlyKeys(entry, {"guid", "count"}, entryAt);
      Guid guid;
      decode(member(entry, "guid", entryAt), guid, entryAt / "guid");
      std::uint64_t const count = wholeNumber(member(entry, "count", entryAt), entryAt / "count");
      if (auto [first, fresh] = where.emplace(guid, i); !fresh) {
        refuse(entryAt / "guid", "the GUID " + guid.toString() + " is counted twice (also in " +
                                     (at / first->second).pointer() + ")");
      }
      // The counts come in the map's order when exported: the end is the place to insert.
      file.referenceCounts.emplace_hint(file.referenceCounts.end(), guid, count);
    }
  }

  std::vector<Built> built;                             // in the document's order
  std::unordered_map<std::uint64_t, std::size_t> byId;  // id -> index in built
  // References between entities, as indices: those of entity i are edges[edgeStart[i]] up to
  // edges[edgeStart[i + 1]].
  std::vector<std::size_t> edges;
  std::vector<std::size_t> edgeStart;
};

}  // namespace

std::string TextFormError::describe() const {
  std::string out = pointer.empty() ? "(document)" : pointer;
  out += ": " + message;
  if (position) {
    out += ", at line " + std::to_string(position->line) + ", column " +
           std::to_string(position->column);
  }
  return out;
}

ImportOutcome importTextForm(std::string_view json) {
  if (json.size() > kMaxDocumentBytes) {
    return {
        std::nullopt,
        TextFormError{{}, "larger than the " + readerLimitText(kMaxDocumentBytes), std::nullopt}};
  }
  auto parsed = parseBoundedJson(json, JsonLimits{kMaxDepth, kMaxStringBytes});
  if (auto* error = std::get_if<JsonError>(&parsed)) {
    return {std::nullopt,
            TextFormError{std::move(error->pointer), std::move(error->message), error->position}};
  }
  try {
    return {Reader().read(std::get<nlohmann::json>(parsed)), std::nullopt};
  } catch (Refusal& refusal) {
    return {std::nullopt,
            TextFormError{std::move(refusal.pointer), std::move(refusal.message), std::nullopt}};
  }
}

}  // namespace orv::tool::textform
