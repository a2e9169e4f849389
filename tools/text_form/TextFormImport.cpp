/*
 * Turns the JSON events of a text-form document into the objects of a class file, or into one
 * error with its pointer. parseBoundedJson drives Reader, whose stack of frames says what the next
 * value must be. Field values are written straight into newly made entities, while references are
 * collected as bare ids, because they may name entities that come later. After the parse, finish()
 * resolves the ids, checks the graph as a whole and fills the file. Reader refuses by throwing
 * Refusal, which importTextForm turns into a TextFormError. A Reader serves one document.
 */
#include "TextFormImport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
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

// A refusal of the document's content (the parser's own come as its JsonError).
struct Refusal {
  std::string pointer;
  std::string message;
  // Set when an object's key is repeated, where the parser's last string is the key at fault;
  // other refusals carry the pointer alone.
  std::optional<JsonPosition> position = std::nullopt;
};

// The names, in their order, separated by ", ", for a message.
template <class Names>
std::string joined(Names const& names) {
  std::string out;
  for (std::string_view name : names) {
    out += (out.empty() ? "" : ", ") + std::string(name);
  }
  return out;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from `a` to `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the distance table are enough: `row` is for the first i - 1 bytes of `a`,
  // `before` for the first i - 2, which a swap looks at, and `current` is being filled. From
  // "calss" to "class" the distance is 1 by a swap, where substitutions alone would give 2.
  std::vector<std::size_t> before(b.size() + 1), row(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t const cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({row[j] + 1, current[j - 1] + 1, row[j - 1] + cost});
      // A swap costs one edit on top of the prefixes that are two bytes shorter on both sides.
      // `before` holds a real row only from i = 2 on, hence the test.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // Rotates the rows: `before` takes the old `row`, `row` the one just filled, and `current` the
    // oldest, which the next round overwrites whole.
    before.swap(row);
    row.swap(current);
  }
  // The rotation left the last row filled in `row`. With an empty `a` the loop never ran and
  // row[j] = j is already the answer.
  return row[b.size()];
}

// The known key nearest to `key` when it is close (a slip of a letter or two, or of case), for
// "did you mean".
std::optional<std::string_view> nearestKey(std::string_view key,
                                           std::span<std::string_view const> known) {
  // The key comes from the document and may be as long as a JSON string may be; the cap bounds the
  // time and memory of the comparison.
  constexpr std::size_t kLongestCompared = 64;
  if (key.size() > kLongestCompared) {
    return std::nullopt;
  }
  std::optional<std::string_view> best;
  std::size_t bestDistance = 0;
  for (std::string_view candidate : known) {
    // A short name would be close to too many words with two edits: "data" (4 bytes) allows one,
    // "format" (6 bytes) allows two.
    std::size_t const allowed = candidate.size() <= 4 ? 1 : 2;
    std::string lower(key), candidateLower(candidate);
    // Only ASCII letters are folded, so the result does not depend on the locale and other bytes
    // stay as they are.
    for (auto* text : {&lower, &candidateLower}) {
      std::transform(text->begin(), text->end(), text->begin(),
                     [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    }
    // A key that differs in case alone is as near as can be. Otherwise the distance is taken
    // between the original spellings, where a letter of the wrong case counts as an edit.
    std::size_t const distance = lower == candidateLower ? 0 : editDistance(key, candidate);
    // The comparison is strict, so of two equally near names the first in the order of `known`
    // stays.
    if (distance <= allowed && (!best || distance < bestDistance)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// For the key "guidd" of a count this gives: unknown key "guidd" (did you mean "guid"? known here:
// guid, count). `what` goes between the key and the parenthesis, and is empty or starts with a
// space.
std::string unknownKeyText(std::string_view key, std::span<std::string_view const> known,
                           std::string_view what, std::string_view listName) {
  std::string out = "unknown key " + inQuotes(key);
  out += what;
  out += " (";
  if (auto near = nearestKey(key, known)) {
    out += "did you mean \"" + std::string(*near) + "\"? ";
  }
  out += std::string(listName) + ": " + joined(known) + ")";
  return out;
}

// Gives -1 for any other character. scalar() tests each digit for it once, so that endSpelled can
// combine digits without looking again.
int hexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// What a field holds, as the reader fills it.
enum class Kind : std::uint8_t { Text, Number, Guid, Map, References };

// One field of the entity being read: where its value goes.
struct FieldSlot {
  std::string_view key;  // the table's own text
  Kind kind = Kind::Text;
  // The address of a member of the entity's object, to be cast back to the type that `kind` names.
  // The object is on the heap and does not move, so the address holds for as long as a shared_ptr
  // keeps the object.
  void* slot = nullptr;
  // Of a list of references: the class its entities must be of, and how to fill it.
  bool (*isReferred)(std::uint32_t classId) = nullptr;
  std::string_view referredName;
  // These two know the vector's type, which `slot` has lost, so that a list can be filled after
  // the parse. They are null for the other kinds of field.
  void (*reserve)(void* slot, std::size_t size) = nullptr;
  void (*push)(void* slot, std::shared_ptr<FcBase> const& entity) = nullptr;
};

// The kind decides what the slot's void pointer is cast back to, so it must match the field's type
// exactly. A field type outside the five stops the build at the assertion instead of taking some
// other branch.
template <class Value>
constexpr Kind kindOf() {
  if constexpr (isReferenceList<Value>) {
    return Kind::References;
  } else if constexpr (std::is_same_v<Value, std::string>) {
    return Kind::Text;
  } else if constexpr (std::is_same_v<Value, double>) {
    return Kind::Number;
  } else if constexpr (std::is_same_v<Value, Guid>) {
    return Kind::Guid;
  } else {
    static_assert(std::is_same_v<Value, TextMap>, "a kind of field the text form does not know");
    return Kind::Map;
  }
}

// A reference list read but not yet resolved: its ids are pending[begin, end).
struct PendingList {
  std::size_t entity;  // index in graph.entities
  std::string_view key;
  // Copied from the FieldSlot, which is gone once the next entity begins. The address still leads
  // into the object, which `built` keeps alive until the lists are resolved.
  void* slot;
  bool (*isReferred)(std::uint32_t classId);
  std::string_view referredName;
  void (*reserve)(void*, std::size_t);
  void (*push)(void*, std::shared_ptr<FcBase> const&);
  std::size_t begin;
  // Equal to `begin` until endArray closes the list, and still equal then if the list is empty.
  std::size_t end;
};

// Where the reader is: what the value to come must be.
enum class Context : std::uint8_t {
  Top,
  Header,
  Graph,
  Entities,
  Entity,
  Spelled,  // {"bytes": ...} or {"bits": ...}
  Map,
  Pair,
  References,
  Data,
  Counts,
  Count,
};

// The enumerators below number the names of these arrays in the same order. knownKey returns a
// position in the array, the switches compare it with an enumerator, and the bit masks of
// endObject count from it, so a key added or moved must change in all of these places.
constexpr std::array<std::string_view, 7> kTopKeys{"format", "version", "class", "header",
                                                   "shape",  "graph",   "counts"};
constexpr std::array<std::string_view, 1> kHeaderKeys{"guid"};
constexpr std::array<std::string_view, 3> kGraphKeys{"entities", "root", "data"};
constexpr std::array<std::string_view, 2> kCountKeys{"guid", "count"};
enum TopKey { kFormat, kVersion, kClass, kHeader, kShape, kGraph, kCounts };
enum GraphKey { kEntities, kRoot, kData };
enum CountKey { kCountGuid, kCountValue };

struct Frame {
  Context context = Context::Top;
  bool array = false;
  std::size_t index = 0;  // of an array: the element being read, or to come
  // Of an object: the key whose value comes next, and its number among the context's keys (of
  // an entity: 0 id, 1 class, 2 + the field's number).
  std::string key;
  bool hasKey = false;
  // Keeps its last value after the key's own value is done; only hasKey says whether a key is
  // open.
  std::size_t keyNumber = 0;
  // With one bit for each key number there is room for 64 keys: an entity's id and class, and at
  // most 62 fields.
  std::uint64_t given = 0;  // of an object: a bit for each known key it has given
};

// An entity whose object has ended. Its lists of references are still empty until resolveLists
// fills them.
struct Built {
  std::shared_ptr<FcBase> entity;
  std::uint32_t classId = 0;
  std::uint64_t id = 0;
};

// Builds a document's objects from its events, or refuses it at the first fault.
class Reader final : public JsonHandler {
 public:
  // Each scalar event is packed into a Scalar, so that the rules on what may stand where are
  // written once, in scalar(), rather than in six handlers.
  void null() override {
    Scalar s;
    s.type = Scalar::Null;
    scalar(std::move(s));
  }
  void boolean(bool value) override {
    Scalar s;
    s.type = Scalar::Boolean;
    s.truth = value;
    scalar(std::move(s));
  }
  void negativeInteger(std::int64_t value) override {
    Scalar s;
    s.type = Scalar::Negative;
    s.negative = value;
    scalar(std::move(s));
  }
  void unsignedInteger(std::uint64_t value) override {
    Scalar s;
    s.type = Scalar::Unsigned;
    s.whole = value;
    scalar(std::move(s));
  }
  void floating(double value, std::string const& asWritten) override {
    Scalar s;
    s.type = Scalar::Float;
    s.number = value;
    // Kept for the message of wholeNumber, which quotes the number as the document has it, such as
    // 1.0 given as an id.
    s.text = asWritten;
    scalar(std::move(s));
  }
  void string(std::string& value) override {
    Scalar s;
    s.type = Scalar::String;
    // Takes over the parser's string instead of copying it, since one text may be megabytes long.
    s.text = std::move(value);
    scalar(std::move(s));
  }
  void startObject() override;
  void startArray() override;
  void key(std::string& name) override;
  void endObject() override;
  void endArray() override;
  std::string pointer() const override { return pointerThrough(frames.size()); }

  // After the last event: the checks of the whole, and the objects.
  ImportedDocument finish();

 private:
  // `type` says which of the members below holds the value; the others keep their defaults.
  struct Scalar {
    enum Type { Null, Boolean, Negative, Unsigned, Float, String } type = Null;
    std::uint64_t whole = 0;
    std::int64_t negative = 0;
    bool truth = false;
    double number = 0;
    std::string text;  // a string's value, or a float as written
  };

  // The entity being read.
  struct OpenEntity {
    std::optional<std::uint64_t> id;
    // Until this is set, `fields` and `keys` are empty, and a key other than id and class opens a
    // capture.
    bool classKnown = false;
    std::uint32_t classId = 0;
    std::string_view className;
    std::shared_ptr<FcBase> entity;
    std::vector<FieldSlot> fields;
    // The position in this list is the frame's keyNumber, so keys[i] belongs to fields[i - 2] from
    // i = 2 on.
    std::vector<std::string_view> keys;  // id, class, then the fields'
    // Fields given before the class, kept as values until it is known.
    std::map<std::string, json> early;
    // The bytes taken from the input when the entity opened: key() measures the fields before the
    // class from here.
    std::uint64_t startByte = 0;
    std::size_t pendingStart = 0;
  };

  // A value kept whole (a field before its entity's class): the events build it. Each open
  // container, with the key whose value comes next when it is an object.
  struct Capture {
    std::string key;
    json value;
    std::vector<std::pair<json*, std::string>> open;

    // Where the next value goes.
    json& slot() {
      // With no container open, the next value is the captured value itself.
      if (open.empty()) {
        return value;
      }
      auto& [container, pendingKey] = open.back();
      // Either way a null is put in place for the caller to overwrite. The pointers in `open` stay
      // valid because a container gets no further element while a child of it is still open.
      return container->is_array() ? container->emplace_back() : (*container)[pendingKey];
    }
  };
  // The captured value is whole: it waits among the entity's early fields.
  void captureDone() {
    entity.early.emplace(std::move(capture->key), std::move(capture->value));
    capture.reset();
    // Closes the field in the entity's own frame, which has stood still while the events went to
    // the capture.
    valueDone();
  }
  // The end of an array or object inside a captured value; the capture is done when it was the
  // outermost one.
  void closeCaptured() {
    capture->open.pop_back();
    if (capture->open.empty()) {
      captureDone();
    }
  }

  // -- where --
  std::string pointerThrough(std::size_t levels) const {
    std::string out;
    // An array adds its index, and an object its key while that key's value is being read. With
    // the frames at graph, entities, index 3 and guid, four levels give /graph/entities/3/guid and
    // three give the entity, /graph/entities/3.
    for (std::size_t i = 0; i < levels; ++i) {
      auto const& frame = frames[i];
      if (frame.array) {
        out += '/' + std::to_string(frame.index);
      } else if (frame.hasKey) {
        out += '/' + pointerToken(frame.key);
      }
    }
    return out;
  }
  std::string objectPointer() const {
    // The innermost frame is an object: its own pointer is that of the frames below it.
    return pointerThrough(frames.size() - 1);
  }
  std::string entityPointer(std::size_t index) const {
    // For refusals after the parse, when no frame is left. An index in `built` is also the place
    // in the document's array, since each entity is added as it ends.
    return "/graph/entities/" + std::to_string(index);
  }

  // Several switch cases end in this or in wrongType without a break: [[noreturn]] tells the
  // compiler that they do not run on into the next case.
  [[noreturn]] void refuse(std::string at, std::string message) const {
    throw Refusal{std::move(at), std::move(message)};
  }

  static std::string typeOf(Scalar const& s) {
    switch (s.type) {
      case Scalar::Null:
        return "null";
      case Scalar::Boolean:
        return "a boolean";
      case Scalar::String:
        return "a string";
      default:
        return "a number";
    }
  }
  [[noreturn]] void wrongType(std::string_view found, std::string_view expected) const {
    refuse(pointer(), "expected " + std::string(expected) + ", found " + std::string(found));
  }

  // -- values --
  std::uint64_t wholeNumber(Scalar const& s) const {
    if (s.type == Scalar::Unsigned) {
      return s.whole;
    }
    if (s.type == Scalar::Negative) {
      refuse(pointer(),
             "expected a whole number from 0 to 18446744073709551615, found a negative one");
    }
    // An integer that does not fit 64 bits also arrives as a float, so 18446744073709551616 is
    // refused here instead of being rounded.
    if (s.type == Scalar::Float) {
      refuse(pointer(),
             "expected a whole number from 0 to 18446744073709551615 written without fraction or "
             "exponent, found " +
                 s.text);
    }
    wrongType(typeOf(s), "a whole number");
  }
  std::string const& asString(Scalar const& s) const {
    if (s.type != Scalar::String) {
      wrongType(typeOf(s), "a string");
    }
    return s.text;
  }
  Guid guidOf(Scalar const& s) const {
    auto const& text = asString(s);
    auto parsed = Guid::fromString(text);
    if (!parsed) {
      refuse(pointer(),
             "not a GUID in registry notation ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}): " +
                 inQuotes(text));
    }
    return *parsed;
  }

  void scalar(Scalar&& s);
  void topValue(Frame& frame, Scalar&& s);
  void entityValue(Frame& frame, Scalar&& s);
  // Handles the plain spelling only: {"bytes": ...} arrives as an object, and startObject and
  // endSpelled deal with it.
  void textValue(std::string& target, Scalar&& s) {
    if (s.type != Scalar::String) {
      wrongType(typeOf(s), "a text (a string, or {\"bytes\": \"<hex>\"})");
    }
    target = std::move(s.text);
  }
  // A number may be written as an integer: 3 arrives as Unsigned and -3 as Negative, and they
  // become 3.0 and -3.0. An integer beyond 2^53 may be rounded by the cast.
  void numberValue(double& target, Scalar const& s) {
    if (s.type == Scalar::Float) {
      target = s.number;
    } else if (s.type == Scalar::Unsigned) {
      target = static_cast<double>(s.whole);
    } else if (s.type == Scalar::Negative) {
      target = static_cast<double>(s.negative);
    } else {
      wrongType(typeOf(s), "a number (or {\"bits\": \"<16 hex digits>\"})");
    }
  }
  void pairElement(Scalar&& s);
  void endSpelled();

  // -- keys --
  std::size_t knownKey(std::string const& name, std::span<std::string_view const> keys,
                       std::string_view what, std::string_view listName) {
    auto found = std::find(keys.begin(), keys.end(), name);
    if (found == keys.end()) {
      // The frame does not hold the refused key yet, so its token is added to the object's pointer
      // by hand.
      refuse(objectPointer() + '/' + pointerToken(name),
             unknownKeyText(name, keys, what, listName));
    }
    return static_cast<std::size_t>(found - keys.begin());
  }
  void given(Frame& frame, std::size_t number, std::string const& name) {
    // Must run before the value is read: a second value would otherwise overwrite the first
    // without notice, since values go straight to their targets.
    if (frame.given & (std::uint64_t{1} << number)) {
      throw Refusal{objectPointer() + '/' + pointerToken(name),
                    "the key " + inQuotes(name) + " is given twice", place->lastStringStart()};
    }
    frame.given |= std::uint64_t{1} << number;
  }
  // Bit i of `required` stands for keys[i]: for the top keys 0b1100000 asks for graph (5) and
  // counts (6). When several keys are missing, the first in the order of `keys` is named.
  void requireKeys(Frame const& frame, std::span<std::string_view const> keys,
                   std::uint64_t required) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if ((required & (std::uint64_t{1} << i)) && !(frame.given & (std::uint64_t{1} << i))) {
        refuse(pointerThrough(frames.size() - 1), "missing key \"" + std::string(keys[i]) + "\"");
      }
    }
  }

  // -- entities --
  void beginEntity();
  void classGiven(std::string const& name);
  void endEntity();
  // Needs a known class and a keyNumber of at least 2, so callers deal with id and class first.
  FieldSlot const& currentField() const { return entity.fields[frames.back().keyNumber - 2]; }
  void replay(json const& value);

  void push(Context context, bool array) {
    Frame frame;
    frame.context = context;
    frame.array = array;
    frames.push_back(std::move(frame));
  }
  // The value of the innermost container's current key or element is done.
  void valueDone() {
    // The document's own object has just been closed, and no container is left to move on.
    if (frames.empty()) {
      return;
    }
    auto& frame = frames.back();
    if (frame.array) {
      // Counts finished elements, so that when the array ends the index is its length; endArray
      // uses this to check a pair.
      ++frame.index;
    } else {
      frame.hasKey = false;
    }
  }

  // Resolution, at the end.
  // The entity of id `id`; `at()` gives the pointer of the reference for a refusal.
  template <class At>
  std::size_t indexOfId(std::uint64_t id, At&& at) const {
    // `byId` must be sorted and hold each id once, which finish() sees to first. The pair {id, 0}
    // sorts before or equal to the entry of that id, whatever its index. `at` is a function so
    // that the pointer is built for a refusal only.
    auto found = std::lower_bound(byId.begin(), byId.end(), std::pair{id, std::size_t{0}});
    if (found == byId.end() || found->first != id) {
      refuse(at(), "no entity has id " + std::to_string(id));
    }
    return found->second;
  }
  void resolveLists();
  void checkReached(std::vector<std::size_t> const& starts) const;
  std::vector<std::pair<Guid, std::size_t>> typeObjectPlaces() const;

  std::vector<Frame> frames;
  // Tells the empty stack before the document from the empty stack after it.
  bool started = false;
  // While this is set, events build its value and leave `frames` as they are.
  std::optional<Capture> capture;

  // The top level.
  std::optional<std::uint64_t> version;
  std::optional<std::string> className;
  bool classGivenAtTop = false;
  std::optional<std::string> shape;

  // The graph.
  bool hasGraph = false;
  std::vector<Built> built;                                 // in the document's order
  std::vector<std::pair<std::uint64_t, std::size_t>> byId;  // (id, index in built)
  // One flat array serves the lists of all entities, each list being a range of it. Entities are
  // read one after the other, so the ranges of one entity lie side by side and also serve as its
  // edges in checkReached.
  std::vector<std::uint64_t> pending;  // ids of references; after resolution, indices
  // A null is held in `pending` as 0, which is also a valid id, so its position has to be noted
  // apart.
  std::vector<std::size_t> nulls;      // positions in pending that are null, ascending
  std::vector<PendingList> lists;
  std::vector<std::size_t> edgeStart;  // per entity: its first position in pending
  std::optional<std::uint64_t> rootId;
  std::vector<std::uint64_t> dataIds;
  // Noted during the parse and judged in finish(), because the document may give "version" after
  // "graph".
  bool dataIsTypeObjects = false;
  OpenEntity entity;

  // Of a {"bytes"}/{"bits"} object: its hex digits, and where they go.
  std::string spelledHex;
  // While a Spelled object is open exactly one of these two pointers is set, and it decides
  // whether the key must be "bytes" or "bits".
  std::string* spelledText = nullptr;
  double* spelledNumber = nullptr;
  bool spelledGiven = false;

  // Of a text map: where it goes; of the pair being read, its key and value.
  TextMap* map = nullptr;
  // Both are filled before the pair goes into the map, since either may be spelled as {"bytes":
  // ...} and so take several events.
  std::string pairKey;
  std::string pairValue;

  // The counts.
  bool hasCounts = false;
  struct CountEntry {
    Guid guid;
    std::uint64_t count = 0;
    // The place in the document's array, which a refusal names after `counts` has been sorted by
    // GUID.
    std::size_t index = 0;
  };
  std::vector<CountEntry> counts;
  CountEntry count;
};

void Reader::scalar(Scalar&& s) {
  if (capture) {
    // Called before the type is looked at, because it adds the element or key by itself: a null
    // needs nothing more.
    json& value = capture->slot();
    switch (s.type) {
      case Scalar::Null:
        break;
      case Scalar::Boolean:
        value = s.truth;
        break;
      case Scalar::Negative:
        value = s.negative;
        break;
      case Scalar::Unsigned:
        value = s.whole;
        break;
      case Scalar::Float:
        // The text as written is not kept; replay makes one from the value.
        value = s.number;
        break;
      case Scalar::String:
        value = std::move(s.text);
        break;
    }
    // A scalar with no container around it is the whole field, so nothing else will end the
    // capture.
    if (capture->open.empty()) {
      captureDone();
    }
    return;
  }
  if (frames.empty()) {
    refuse({}, "expected an object, found " + typeOf(s));
  }
  auto& frame = frames.back();
  switch (frame.context) {
    case Context::Top:
      topValue(frame, std::move(s));
      break;
    case Context::Header: {
      Guid const guid = guidOf(s);
      // The GUID is not stored in the objects built, so a different one would be lost without a
      // word if it were accepted.
      if (guid != type::FileWithReferenceCounterGuid) {
        refuse(pointer(), "the library writes only the header GUID " +
                              type::FileWithReferenceCounterGuid.toString() + ", not " +
                              guid.toString());
      }
      break;
    }
    case Context::Graph:
      if (frame.keyNumber == kRoot) {
        // Only noted here, because "root" may come before "entities"; finish() looks the id up.
        rootId = wholeNumber(s);
      } else if (frame.keyNumber == kData && s.type == Scalar::String &&
                 s.text == kDataIsTypeObjects) {
        dataIsTypeObjects = true;
      } else {
        wrongType(typeOf(s),
                  frame.keyNumber == kData ? "an array (or \"typeObjects\")" : "an array");
      }
      break;
    case Context::Entities:
      wrongType(typeOf(s), "an object");
    case Context::Entity:
      entityValue(frame, std::move(s));
      break;
    case Context::Spelled:
      // The digits are checked here and their number in endSpelled, which knows whether they are
      // for a text or a number.
      spelledHex = asString(s);
      for (char c : spelledHex) {
        if (hexDigit(c) < 0) {
          refuse(pointer(), "not hexadecimal digits: " + inQuotes(spelledHex));
        }
      }
      break;
    case Context::Map:
      wrongType(typeOf(s), "an array");
    case Context::Pair:
      pairElement(std::move(s));
      break;
    case Context::References:
      if (s.type == Scalar::Null) {
        // Noted before the placeholder is pushed, so that it is the placeholder's own position.
        // The positions come out ascending, as resolveLists needs them.
        nulls.push_back(pending.size());
        pending.push_back(0);
      } else {
        pending.push_back(wholeNumber(s));
      }
      break;
    case Context::Data:
      if (s.type == Scalar::Null) {
        refuse(pointer(), "the Data holds no null entity");
      }
      dataIds.push_back(wholeNumber(s));
      break;
    case Context::Counts:
      wrongType(typeOf(s), "an object");
    case Context::Count:
      if (frame.keyNumber == kCountGuid) {
        count.guid = guidOf(s);
      } else {
        count.count = wholeNumber(s);
      }
      break;
  }
  // Each accepted scalar outside a capture ends here, so that the index or key of the enclosing
  // container moves on in one place.
  valueDone();
}

void Reader::topValue(Frame& frame, Scalar&& s) {
  switch (frame.keyNumber) {
    case kFormat:
      if (asString(s) != kFormatName) {
        refuse(pointer(), "not the text form of a class file (the format is \"" +
                              std::string(kFormatName) + "\")");
      }
      break;
    case kVersion: {
      std::uint64_t const given = wholeNumber(s);
      // Versions 1 and 2 are taken; 0 and 3 are refused. What the version allows is judged in
      // finish(), as other keys may have come first.
      if (given < kOldestFormatVersion || given > kFormatVersion) {
        refuse(pointer(), "version " + std::to_string(given) +
                              " of the text form is not known here (this reader knows versions " +
                              std::to_string(kOldestFormatVersion) + " to " +
                              std::to_string(kFormatVersion) + ")");
      }
      version = given;
      break;
    }
    case kClass:
      classGivenAtTop = true;
      // A null says that the document names no class, and `className` stays empty.
      if (s.type != Scalar::Null) {
        auto const& name = asString(s);
        if (!typeObjectClassId(name)) {
          refuse(pointer(), "no type-object class is called " + inQuotes(name) +
                                " (known: " + joined(typeObjectClassNames()) + ")");
        }
        className = name;
      }
      break;
    case kShape: {
      auto const& name = asString(s);
      // Tested before the general check, so that the message can say why this shape, which is
      // known, is refused.
      if (name == kCountsWithoutGraph) {
        refuse(pointer(),
               "a file of counts without a graph reads back empty, and saveFile never writes one");
      }
      if (name != kHeaderOnly && name != kGraphAndCounts) {
        refuse(pointer(), "unknown shape " + inQuotes(name) + " (known: " +
                              std::string(kHeaderOnly) + ", " + std::string(kGraphAndCounts) + ")");
      }
      shape = name;
      break;
    }
    case kHeader:
      wrongType(typeOf(s), "an object");
    default:
      wrongType(typeOf(s), frame.keyNumber == kGraph ? "an object" : "an array");
  }
}

void Reader::startObject() {
  if (capture) {
    json& container = capture->slot();
    // The slot becomes an object before its address goes on the stack; from then on slot() and
    // key() work on it through that address.
    container = json::object();
    capture->open.emplace_back(&container, std::string());
    return;
  }
  if (frames.empty()) {
    if (started) {
      refuse({}, "expected an object");
    }
    started = true;
    push(Context::Top, false);
    return;
  }
  auto& frame = frames.back();
  switch (frame.context) {
    case Context::Top:
      if (frame.keyNumber == kHeader) {
        push(Context::Header, false);
      } else if (frame.keyNumber == kGraph) {
        // Noted even if the shape turns out to be header-only, since "shape" may come later;
        // endObject judges the two together.
        hasGraph = true;
        push(Context::Graph, false);
      } else {
        wrongType("an object", frame.keyNumber == kCounts    ? "an array"
                               : frame.keyNumber == kVersion ? "a whole number"
                                                             : "a string");
      }
      return;
    case Context::Entities:
      beginEntity();
      push(Context::Entity, false);
      return;
    case Context::Entity: {
      if (frame.keyNumber < 2) {
        wrongType("an object", frame.keyNumber == 0 ? "a whole number" : "a string");
      }
      auto const& field = currentField();
      // Only a text and a number have a second spelling as an object. The pointer set here is also
      // where endSpelled writes the decoded value.
      if (field.kind == Kind::Text) {
        spelledText = static_cast<std::string*>(field.slot);
        spelledNumber = nullptr;
      } else if (field.kind == Kind::Number) {
        spelledNumber = static_cast<double*>(field.slot);
        spelledText = nullptr;
      } else {
        wrongType("an object", field.kind == Kind::Guid ? "a string" : "an array");
      }
      spelledGiven = false;
      push(Context::Spelled, false);
      return;
    }
    case Context::Pair:
      // Index 0 is the pair's key and 1 its value, so a third element is refused as soon as it
      // begins. The pointer is that of the pair, not of the element.
      if (frame.index >= 2) {
        refuse(pointerThrough(frames.size() - 1),
               "expected a pair [key, value], found an array of more than 2");
      }
      spelledText = frame.index == 0 ? &pairKey : &pairValue;
      spelledNumber = nullptr;
      spelledGiven = false;
      push(Context::Spelled, false);
      return;
    case Context::Counts:
      count = CountEntry{};
      // Taken now, because the frame's index is the only record of where in the array this entry
      // stands.
      count.index = frame.index;
      push(Context::Count, false);
      return;
    case Context::Graph:
      wrongType("an object", frame.keyNumber == kRoot ? "a whole number" : "an array");
    case Context::Header:
    case Context::Spelled:
    case Context::Count:
      wrongType("an object", frame.context == Context::Count && frame.keyNumber == kCountValue
                                 ? "a whole number"
                                 : "a string");
    case Context::Map:
      wrongType("an object", "an array");
    case Context::References:
    case Context::Data:
      wrongType("an object", "a whole number");
  }
}

void Reader::startArray() {
  if (capture) {
    json& container = capture->slot();
    container = json::array();
    capture->open.emplace_back(&container, std::string());
    return;
  }
  if (frames.empty()) {
    refuse({}, "expected an object, found an array");
  }
  auto& frame = frames.back();
  switch (frame.context) {
    case Context::Top:
      if (frame.keyNumber == kCounts) {
        hasCounts = true;
        push(Context::Counts, true);
        return;
      }
      wrongType("an array",
                frame.keyNumber == kHeader || frame.keyNumber == kGraph ? "an object" : "a string");
    case Context::Graph:
      if (frame.keyNumber == kEntities) {
        push(Context::Entities, true);
      } else if (frame.keyNumber == kData) {
        push(Context::Data, true);
      } else {
        wrongType("an array", "a whole number");
      }
      return;
    case Context::Entity: {
      if (frame.keyNumber < 2) {
        wrongType("an array", frame.keyNumber == 0 ? "a whole number" : "a string");
      }
      auto const& field = currentField();
      if (field.kind == Kind::Map) {
        map = static_cast<TextMap*>(field.slot);
        push(Context::Map, true);
      } else if (field.kind == Kind::References) {
        // The open entity joins `built` only when it ends, so built.size() is the index it will
        // have. Begin and end both start at the present end of `pending`.
        lists.push_back(PendingList{built.size(), field.key, field.slot, field.isReferred,
                                    field.referredName, field.reserve, field.push, pending.size(),
                                    pending.size()});
        push(Context::References, true);
      } else {
        wrongType("an array",
                  field.kind == Kind::Text     ? "a text (a string, or {\"bytes\": \"<hex>\"})"
                  : field.kind == Kind::Number ? "a number (or {\"bits\": \"<16 hex digits>\"})"
                                               : "a string");
      }
      return;
    }
    case Context::Map:
      // The pair before may have had its strings moved into the map, which leaves their contents
      // unspecified.
      pairKey.clear();
      pairValue.clear();
      push(Context::Pair, true);
      return;
    case Context::Pair:
      if (frame.index >= 2) {
        refuse(pointerThrough(frames.size() - 1),
               "expected a pair [key, value], found an array of more than 2");
      }
      wrongType("an array", "a text (a string, or {\"bytes\": \"<hex>\"})");
    case Context::Header:
    case Context::Spelled:
      wrongType("an array", "a string");
    case Context::Count:
      wrongType("an array", frame.keyNumber == kCountValue ? "a whole number" : "a string");
    case Context::Entities:
    case Context::Counts:
      wrongType("an array", "an object");
    case Context::References:
    case Context::Data:
      wrongType("an array", "a whole number");
  }
}

void Reader::key(std::string& name) {
  if (capture) {
    // A key event comes only inside an object, and during a capture that object is the last one
    // opened.
    auto& [object, pendingKey] = capture->open.back();
    // Without this check slot() would return the first value of the key, and the second would
    // replace it.
    if (object->contains(name)) {
      throw Refusal{pointer() + "/" + pointerToken(name),
                    "the key " + inQuotes(name) + " is given twice", place->lastStringStart()};
    }
    pendingKey = name;
    return;
  }
  auto& frame = frames.back();
  std::size_t number = 0;
  switch (frame.context) {
    case Context::Top:
      number = knownKey(name, kTopKeys, "", "known here");
      break;
    case Context::Header:
      number = knownKey(name, kHeaderKeys, "", "known here");
      break;
    case Context::Graph:
      number = knownKey(name, kGraphKeys, "", "known here");
      break;
    case Context::Count:
      number = knownKey(name, kCountKeys, "", "known here");
      break;
    case Context::Spelled: {
      std::string_view const expected = spelledText ? kBytesKey : kBitsKey;
      std::array<std::string_view, 1> keys{expected};
      number = knownKey(name, keys, "", "known here");
      break;
    }
    case Context::Entity:
      // These two keys are matched by name because they must be recognised before the class has
      // filled entity.keys.
      if (name == kIdKey) {
        number = 0;
      } else if (name == kClassKey) {
        number = 1;
      } else if (entity.classKnown) {
        number = knownKey(name, entity.keys,
                          " for an entity of class " + std::string(entity.className), "its keys");
      } else {
        // Early fields are held as JSON values until the class is known. The check runs as the key
        // of each such field arrives, on the bytes taken since the entity opened.
        if (place->bytesTaken() - entity.startByte > kMaxFieldsBeforeClass) {
          refuse(objectPointer(), "the fields before \"class\" take more than " +
                                      std::to_string(kMaxFieldsBeforeClass) +
                                      " bytes: give \"class\" first");
        }
        // A field before the class has no number yet, hence no bit in `given`, so repetition is
        // looked up by name.
        if (entity.early.contains(name)) {
          throw Refusal{objectPointer() + '/' + pointerToken(name),
                        "the key " + inQuotes(name) + " is given twice", place->lastStringStart()};
        }
        // The key is set so that pointer() names this field while it is captured. keyNumber is
        // left alone until the class gives the field its number.
        frame.key = name;
        frame.hasKey = true;
        capture.emplace();
        capture->key = name;
        return;
      }
      break;
    default:
      break;  // arrays have no keys
  }
  given(frame, number, name);
  frame.key = name;
  frame.hasKey = true;
  frame.keyNumber = number;
}

void Reader::endObject() {
  if (capture) {
    closeCaptured();
    return;
  }
  auto& frame = frames.back();
  switch (frame.context) {
    case Context::Top: {
      // format, version, class, header and shape always; graph and counts as the shape says.
      requireKeys(frame, kTopKeys, 0b11111);
      // The check above has made sure that "shape" was given, so the optional holds a value.
      if (*shape == kHeaderOnly) {
        if (hasGraph || hasCounts) {
          refuse(hasGraph ? "/graph" : "/counts",
                 "a header-only file holds no graph and no counts");
        }
      } else {
        requireKeys(frame, kTopKeys, 0b1100000);
      }
      break;
    }
    case Context::Header:
      requireKeys(frame, kHeaderKeys, 0b1);
      break;
    case Context::Graph:
      requireKeys(frame, kGraphKeys, 0b111);
      break;
    case Context::Entity:
      endEntity();
      break;
    case Context::Spelled:
      endSpelled();
      break;
    case Context::Count:
      requireKeys(frame, kCountKeys, 0b11);
      counts.push_back(count);
      break;
    default:
      break;
  }
  // Popped only after the checks, which read the frame's `given` bits and build pointers from the
  // stack.
  frames.pop_back();
  valueDone();
}

void Reader::endArray() {
  if (capture) {
    closeCaptured();
    return;
  }
  auto& frame = frames.back();
  if (frame.context == Context::Pair) {
    // The index is the number of elements read. More than two were refused as they began, so this
    // catches pairs of none or one.
    if (frame.index != 2) {
      refuse(pointerThrough(frames.size() - 1),
             "expected a pair [key, value], found an array of " + std::to_string(frame.index));
    }
    std::string const keyAt = pointerThrough(frames.size() - 1) + "/0";
    // To the parser the keys of a map are ordinary values, so a repeated one is found here, after
    // decoding: "a" and {"bytes": "61"} are the same key. try_emplace keeps the entry that came
    // first and reports that nothing was added.
    if (auto [slot, fresh] = map->try_emplace(std::move(pairKey), std::move(pairValue)); !fresh) {
      refuse(keyAt, "the key " + inQuotes(slot->first) + " is given twice in this map");
    }
  } else if (frame.context == Context::References) {
    // Lists of references do not nest, so the last one begun is the one that ends here.
    lists.back().end = pending.size();
  }
  frames.pop_back();
  valueDone();
}

void Reader::pairElement(Scalar&& s) {
  auto& frame = frames.back();
  if (frame.index >= 2) {
    refuse(pointerThrough(frames.size() - 1),
           "expected a pair [key, value], found an array of more than 2");
  }
  // A plain string as the key or the value; an object in either place goes through startObject,
  // which uses the same index rule.
  textValue(frame.index == 0 ? pairKey : pairValue, std::move(s));
}

void Reader::endSpelled() {
  auto const& frame = frames.back();
  std::string_view const key = spelledText ? kBytesKey : kBitsKey;
  // Bit 0 is the only key a Spelled object can have, so an empty object is what this refuses.
  if (!(frame.given & 1)) {
    refuse(pointerThrough(frames.size() - 1), "missing key \"" + std::string(key) + "\"");
  }
  std::string const at = pointerThrough(frames.size() - 1) + '/' + std::string(key);
  if (spelledText) {
    if (spelledHex.size() % 2 != 0) {
      refuse(at, "an odd number of hexadecimal digits: two make each byte");
    }
    // Two digits make a byte, the high half first: "c3a9" gives the two bytes C3 and A9. No digits
    // give an empty text, and a zero byte is allowed, since the length is set here.
    spelledText->resize(spelledHex.size() / 2);
    for (std::size_t i = 0; i < spelledText->size(); ++i) {
      (*spelledText)[i] =
          static_cast<char>(hexDigit(spelledHex[2 * i]) << 4 | hexDigit(spelledHex[2 * i + 1]));
    }
  } else {
    if (spelledHex.size() != 16) {
      refuse(at, "expected 16 hexadecimal digits (the 64 bits of the number), found " +
                     std::to_string(spelledHex.size()));
    }
    std::uint64_t bits = 0;
    for (char c : spelledHex) {
      // The first digit ends up as the highest four bits: 7ff0000000000000 gives positive
      // infinity. Each digit has passed the test in scalar(), so hexDigit is never negative here.
      bits = bits << 4 | static_cast<std::uint64_t>(hexDigit(c));
    }
    *spelledNumber = std::bit_cast<double>(bits);
  }
  spelledHex.clear();
}

void Reader::beginEntity() {
  entity = OpenEntity{};
  entity.startByte = place ? place->bytesTaken() : 0;
  entity.pendingStart = pending.size();
  // One entry for each entity as it begins, where `built` gets its entry as the entity ends;
  // entities do not nest, so edgeStart[i] belongs to built[i].
  edgeStart.push_back(pending.size());
}

void Reader::entityValue(Frame& frame, Scalar&& s) {
  if (frame.keyNumber == 0) {
    entity.id = wholeNumber(s);
    return;
  }
  if (frame.keyNumber == 1) {
    // Creates the entity's object, so that the fields that follow have somewhere to go.
    classGiven(asString(s));
    return;
  }
  auto const& field = currentField();
  switch (field.kind) {
    case Kind::Text:
      textValue(*static_cast<std::string*>(field.slot), std::move(s));
      break;
    case Kind::Number:
      numberValue(*static_cast<double*>(field.slot), s);
      break;
    case Kind::Guid:
      *static_cast<Guid*>(field.slot) = guidOf(s);
      break;
    // The elements of these two arrive one by one in contexts of their own, so a scalar in place
    // of the array itself is of the wrong type.
    case Kind::Map:
    case Kind::References:
      wrongType(typeOf(s), "an array");
  }
}

// Makes an empty object of the named class and records the key, kind and address of each of its
// fields. From then on key() checks names against that record, and values are written through the
// addresses. Every later step works on these untyped slots, so this is the one place that knows
// the class as a type.
void Reader::classGiven(std::string const& name) {
  bool const known = fc::withEntityClassNamed(name, [&]<class T>(std::type_identity<T>) {
    auto typed = std::make_shared<T>();
    // id and class take positions 0 and 1, which puts the field of number n at 2 + n, as keyNumber
    // counts.
    entity.keys = {kIdKey, kClassKey};
    fc::visitFields<T>(*typed, [&](fc::Field const& field, auto& slot) {
      using Value = std::remove_cvref_t<decltype(slot)>;
      FieldSlot out;
      out.key = field.key;
      out.kind = kindOf<Value>();
      // The address is taken while `typed` holds the object. Moving the shared_ptr into
      // entity.entity later does not move the object itself.
      out.slot = &slot;
      if constexpr (isReferenceList<Value>) {
        using Referred = typename ReferenceList<Value>::Referred;
        out.isReferred = [](std::uint32_t classId) { return fc::isA<Referred>(classId); };
        out.referredName = fc::EntityClass<Referred>::name;
        out.reserve = [](void* list, std::size_t size) {
          static_cast<Value*>(list)->reserve(size);
        };
        // The cast does no check of its own: resolveLists calls isReferred on the entity's class
        // before it pushes. A null pointer stays null through the cast.
        out.push = [](void* list, std::shared_ptr<FcBase> const& referred) {
          static_cast<Value*>(list)->push_back(std::static_pointer_cast<Referred>(referred));
        };
      }
      entity.fields.push_back(out);
      entity.keys.push_back(field.key);
    });
    entity.classId = fc::EntityClass<T>::id;
    entity.className = fc::EntityClass<T>::name;
    entity.entity = std::move(typed);
  });
  if (!known) {
    refuse(pointer(), "unknown class " + inQuotes(name));
  }
  entity.classKnown = true;
  // The fields that came before the class, as if they came now.
  auto early = std::move(entity.early);
  auto& frame = frames.back();
  std::string const classKey = frame.key;
  for (auto& [earlyKey, value] : early) {
    std::string copy = earlyKey;
    frame.hasKey = false;
    key(copy);
    replay(value);
  }
  frame.key = classKey;
  frame.hasKey = true;
  frame.keyNumber = 1;
}

// Hands a kept value to the reader as the parser would have.
void Reader::replay(json const& value) {
  switch (value.type()) {
    case json::value_t::object:
      startObject();
      for (auto const& [name, member] : value.items()) {
        // items() gives a constant name and key() takes one it may change, hence the copy.
        std::string copy = name;
        key(copy);
        replay(member);
      }
      endObject();
      break;
    case json::value_t::array:
      startArray();
      for (auto const& element : value) {
        replay(element);
      }
      endArray();
      break;
    case json::value_t::string: {
      // string() moves the contents out of its argument, so it is given a copy of the kept value.
      std::string copy = value.get<std::string>();
      string(copy);
      break;
    }
    // scalar() stored a std::uint64_t or a std::int64_t, and json keeps the two as different
    // types, so each comes back as the event it was.
    case json::value_t::number_unsigned:
      unsignedInteger(value.get<std::uint64_t>());
      break;
    case json::value_t::number_integer:
      negativeInteger(value.get<std::int64_t>());
      break;
    case json::value_t::number_float:
      floating(value.get<double>(), value.dump());
      break;
    case json::value_t::boolean:
      boolean(value.get<bool>());
      break;
    // A capture stores no other types than those above and null, so null is what is left.
    default:
      null();
      break;
  }
}

void Reader::endEntity() {
  auto const& frame = frames.back();
  // Bit 0 is "id". A bad value would have been refused when it was read, so once the bit is set
  // entity.id holds a number.
  if (!(frame.given & 1)) {
    refuse(objectPointer(), "missing key \"id\"");
  }
  if (!entity.classKnown) {
    refuse(objectPointer(), "missing key \"class\"");
  }
  // A field has to be given even if its value is empty or the default, so nothing is filled in
  // silently. The first missing one in the class's order is named.
  for (std::size_t i = 2; i < entity.keys.size(); ++i) {
    if (!(frame.given & (std::uint64_t{1} << i))) {
      refuse(objectPointer(), "missing key \"" + std::string(entity.keys[i]) + "\"");
    }
  }
  // built.size() is read before the entity is added, so the pair holds the entity's own index.
  byId.emplace_back(*entity.id, built.size());
  built.push_back(Built{std::move(entity.entity), entity.classId, *entity.id});
}

// Each list's ids become its entities, and pending holds their indices (the graph's edges).
void Reader::resolveLists() {
  // `lists` and `nulls` are both in the order of their positions in `pending`, so one cursor finds
  // the nulls. With entities of ids 5, 0 and 9 in that order, the list [9, null, 5] leaves 2,
  // kNoEdge and 0. Ids are overwritten by indices, so this can run only once.
  std::size_t nextNull = 0;
  // Larger than any index into `built` can be, so it cannot be mistaken for an edge.
  constexpr std::uint64_t kNoEdge = ~std::uint64_t{0};
  for (auto const& list : lists) {
    list.reserve(list.slot, list.end - list.begin);
    for (std::size_t i = list.begin; i < list.end; ++i) {
      if (nextNull < nulls.size() && nulls[nextNull] == i) {
        ++nextNull;
        list.push(list.slot, nullptr);
        pending[i] = kNoEdge;
        continue;
      }
      auto at = [&] {
        return entityPointer(list.entity) + '/' + std::string(list.key) + '/' +
               std::to_string(i - list.begin);
      };
      std::size_t const referred = indexOfId(pending[i], at);
      // Has to come before the push, whose cast relies on it.
      if (!list.isReferred(built[referred].classId)) {
        refuse(at(), "id " + std::to_string(built[referred].id) + " is of class " +
                         classNameOf(built[referred].classId) + ", and " + std::string(list.key) +
                         " holds entities of class " + std::string(list.referredName) + " only");
      }
      list.push(list.slot, built[referred].entity);
      // The id is no longer needed; checkReached and, for the root's list, finish() read the index
      // from here.
      pending[i] = referred;
    }
  }
}

// Every entity is reached from the Data or the root: write stores nothing else. References
// cannot lead in a circle, since those of the table's classes lead from no class back to it
// (a test of the table holds it), so that write's walk of them always ends.
void Reader::checkReached(std::vector<std::size_t> const& starts) const {
  constexpr std::uint64_t kNoEdge = ~std::uint64_t{0};
  std::vector<bool> reached(built.size(), false);
  std::vector<std::size_t> next;
  // An entity's edges run up to where the next entity's begin, and those of the last one to the
  // end of `pending`.
  auto edgesEnd = [&](std::size_t index) {
    return index + 1 < edgeStart.size() ? edgeStart[index + 1] : pending.size();
  };
  for (std::size_t start : starts) {
    if (!reached[start]) {
      // Marked when it is put on the stack, not when it is taken off, so that no entity is on it
      // twice. The explicit stack keeps long chains of references off the call stack.
      reached[start] = true;
      next.push_back(start);
    }
    while (!next.empty()) {
      std::size_t const at = next.back();
      next.pop_back();
      for (std::size_t edge = edgeStart[at]; edge < edgesEnd(at); ++edge) {
        if (pending[edge] != kNoEdge && !reached[pending[edge]]) {
          reached[pending[edge]] = true;
          next.push_back(pending[edge]);
        }
      }
    }
  }
  // Goes through the document's order, so the first unreachable entity is the one named.
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!reached[i]) {
      refuse(entityPointer(i), "neither the Data nor the root leads to id " +
                                   std::to_string(built[i].id) +
                                   ", so the file would not store it");
    }
  }
}

std::vector<std::pair<Guid, std::size_t>> Reader::typeObjectPlaces() const {
  std::vector<std::pair<Guid, std::size_t>> out;
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (fc::isA<FcTypeObject>(built[i].classId)) {
      out.emplace_back(static_cast<FcTypeObject const&>(*built[i].entity).guid, i);
    }
  }
  // Sorts by GUID and then by index, so of two equal GUIDs the later entity comes second and is
  // the one refused. placeOf searches the result by halves and needs this order.
  std::sort(out.begin(), out.end());
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i].first == out[i - 1].first) {
      refuse(entityPointer(out[i].second) + "/guid",
             "two type objects with one GUID: " + out[i].first.toString() +
                 " is also the GUID of " + entityPointer(out[i - 1].second));
    }
  }
  return out;
}

// Called once, after a parse without error: endObject has then seen the required keys, so version
// and shape hold values, and so does rootId when there is a graph. The order of steps matters: ids
// are sorted and found unique before any is looked up, and lists are resolved before the root's
// typeObjects or the edges are read.
ImportedDocument Reader::finish() {
  ImportedDocument out;
  out.className = className;
  out.file = std::make_unique<type::FileWithReferenceCounter>();
  // The new file object is returned as it was made, with nothing added to it.
  if (*shape == kHeaderOnly) {
    return out;
  }
  if (dataIsTypeObjects && *version < 2) {
    refuse("/graph/data", "\"typeObjects\" for the Data is of version 2 of the text form");
  }
  // Brings equal ids next to each other for the check below, and puts them in the order that
  // indexOfId searches.
  std::sort(byId.begin(), byId.end());
  for (std::size_t i = 1; i < byId.size(); ++i) {
    if (byId[i].first == byId[i - 1].first) {
      std::size_t const later = std::max(byId[i].second, byId[i - 1].second);
      std::size_t const first = std::min(byId[i].second, byId[i - 1].second);
      refuse(entityPointer(later) + "/id",
             "id " + std::to_string(byId[i].first) + " is also the id of " + entityPointer(first));
    }
  }
  resolveLists();

  std::size_t const root = indexOfId(*rootId, [] { return std::string("/graph/root"); });
  // Must pass before the cast below, which checks nothing.
  if (!fc::isA<FcProjectLibrary>(built[root].classId)) {
    refuse("/graph/root", "the root is the project library, and id " +
                              std::to_string(built[root].id) + " is of class " +
                              classNameOf(built[root].classId));
  }
  auto library = std::static_pointer_cast<FcProjectLibrary>(built[root].entity);
  std::vector<std::size_t> members;
  if (dataIsTypeObjects) {
    for (auto const& typeObject : library->typeObjects) {
      if (!typeObject) {
        refuse("/graph/data",
               "the Data holds no null entity, and the root's typeObjects holds one");
      }
    }
    // The root's list, as the indices that resolveLists left.
    for (auto const& list : lists) {
      // The root's typeObjects is found by the address that classGiven recorded for it. Its nulls
      // were refused above, so no kNoEdge gets among the members.
      if (list.slot == static_cast<void*>(&library->typeObjects)) {
        members.assign(pending.begin() + static_cast<std::ptrdiff_t>(list.begin),
                       pending.begin() + static_cast<std::ptrdiff_t>(list.end));
      }
    }
  } else {
    members.reserve(dataIds.size());
    for (std::size_t i = 0; i < dataIds.size(); ++i) {
      members.push_back(indexOfId(dataIds[i], [&] { return "/graph/data/" + std::to_string(i); }));
    }
    dataIds = {};
  }
  if (members.empty()) {
    refuse("/graph/data",
           "a graph's Data holds at least one entity (a file whose Data is empty is header-only)");
  }
  std::vector<std::size_t> starts = members;
  // The root is a start of its own: it may refer to entities that the Data does not lead to, and
  // the Data need not list it.
  starts.push_back(root);
  checkReached(starts);
  out.places.typeObjects = typeObjectPlaces();

  std::sort(counts.begin(), counts.end(), [](CountEntry const& a, CountEntry const& b) {
    // Equal GUIDs are ordered by their place in the document, so the refusal below names the later
    // entry and mentions the earlier.
    return a.guid < b.guid || (a.guid == b.guid && a.index < b.index);
  });
  for (std::size_t i = 1; i < counts.size(); ++i) {
    if (counts[i].guid == counts[i - 1].guid) {
      refuse("/counts/" + std::to_string(counts[i].index) + "/guid",
             "the GUID " + counts[i].guid.toString() + " is counted twice (also in /counts/" +
                 std::to_string(counts[i - 1].index) + ")");
    }
  }

  auto& file = *out.file;
  file.library = std::move(library);
  fc::Data::EntitySequence sequence;
  sequence.reserve(members.size());
  for (std::size_t member : members) {
    sequence.push_back(built[member].entity);
  }
  members = {};
  file.data->addEntities(std::move(sequence));
  out.places.counts.reserve(counts.size());
  for (auto const& entry : counts) {
    // The counts are in ascending order of GUID, so each new entry belongs at the end.
    // places.counts is filled in the same order and is thus sorted for placeOf.
    file.referenceCounts.emplace_hint(file.referenceCounts.end(), entry.guid, entry.count);
    out.places.counts.emplace_back(entry.guid, entry.index);
  }
  return out;
}

std::optional<std::string> placeOf(std::vector<std::pair<Guid, std::size_t>> const& places,
                                   Guid const& guid, std::string_view prefix) {
  // `places` must be sorted. Index 0 makes the pair sort before or equal to the GUID's own entry,
  // whatever index that entry has.
  auto found = std::lower_bound(places.begin(), places.end(), std::pair{guid, std::size_t{0}});
  if (found == places.end() || found->first != guid) {
    return std::nullopt;
  }
  return std::string(prefix) + std::to_string(found->second);
}

}  // namespace

std::optional<std::string> DocumentPlaces::typeObject(Guid const& guid) const {
  return placeOf(typeObjects, guid, "/graph/entities/");
}

std::optional<std::string> DocumentPlaces::count(Guid const& guid) const {
  return placeOf(counts, guid, "/counts/");
}

std::string TextFormError::describe() const {
  std::string out = pointer.empty() ? "(document)" : pointer;
  out += ": " + message;
  if (position) {
    out += ", at line " + std::to_string(position->line) + ", column " +
           std::to_string(position->column);
  }
  return out;
}

ImportOutcome importTextForm(std::streambuf& input) {
  Reader reader;
  try {
    auto error =
        parseBoundedJson(input, JsonLimits{kMaxDepth, kMaxStringBytes, kMaxDocumentBytes}, reader);
    if (error) {
      // Only this message names the limit in MiB. The position is left out, since it would just be
      // where reading stopped.
      if (error->tooLarge) {
        return {std::nullopt,
                TextFormError{
                    {}, "larger than the " + readerLimitText(kMaxDocumentBytes), std::nullopt}};
      }
      return {std::nullopt,
              TextFormError{std::move(error->pointer), std::move(error->message), error->position}};
    }
    // Inside the try, because finish() refuses by throwing as the events do. Other exceptions,
    // such as a lack of memory, pass to the caller.
    return {reader.finish(), std::nullopt};
  } catch (Refusal& refusal) {
    return {std::nullopt, TextFormError{std::move(refusal.pointer), std::move(refusal.message),
                                        refusal.position}};
  }
}

ImportOutcome importTextForm(std::string_view json) {
  // Only a view of the caller's bytes, which have to stay alive until the call returns.
  ViewBuffer bytes(json);
  return importTextForm(bytes);
}

}  // namespace orv::tool::textform
