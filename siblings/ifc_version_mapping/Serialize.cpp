#include "ifc_version_mapping/Serialize.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "foundation_classes/ByteStream.h"

namespace orv::fc {
namespace {

using TextMap = std::map<std::string, std::string>;

constexpr std::string_view kSection = "object graph";
constexpr std::uint32_t kNoEntity = 0xFFFFFFFF;

// The little-endian bytes of a section, collected in memory: grown by doubling, never zero-filled,
// each value stored with one copy (on a little-endian machine the stored order is the machine's).
class Bytes {
 public:
  explicit Bytes(std::size_t capacity) { grow(capacity); }

  std::size_t size() const { return static_cast<std::size_t>(at - storage.get()); }
  char* data() { return storage.get(); }

  template <class Unsigned>
  void put(Unsigned value) {
    char* out = room(sizeof value);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, &value, sizeof value);
    } else {
      for (std::size_t i = 0; i < sizeof value; ++i) {
        out[i] = static_cast<char>(value >> (8 * i) & 0xFF);
      }
    }
    at += sizeof value;
  }
  void bytes(void const* source, std::size_t size) {
    if (size > 0) {
      std::memcpy(room(size), source, size);
      at += size;
    }
  }
  // Where a u32 put at size() now lands, to be set later.
  void setU32(std::size_t offset, std::uint32_t value) {
    std::uint32_t const stored =
        std::endian::native == std::endian::little
            ? value
            : ((value & 0xFF) << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | value >> 24);
    std::memcpy(storage.get() + offset, &stored, sizeof stored);
  }

 private:
  char* room(std::size_t size) {
    if (static_cast<std::size_t>(end - at) < size) {
      grow(size);
    }
    return at;
  }
  void grow(std::size_t size) {
    std::size_t const used = this->size();
    std::size_t const capacity = std::max(2 * static_cast<std::size_t>(end - storage.get()),
                                          std::max<std::size_t>(used + size, 256));
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (used > 0) {
      std::memcpy(larger.get(), storage.get(), used);
    }
    storage = std::move(larger);
    at = storage.get() + used;
    end = storage.get() + capacity;
  }

  std::unique_ptr<char[]> storage;
  char* at = nullptr;
  char* end = nullptr;
};

// Each entity's number, by its address: open addressing in one array (no node per entity), kept
// at most half full.
class EntityNumbers {
 public:
  explicit EntityNumbers(std::size_t expected) {
    std::size_t capacity = 64;
    while (capacity < 2 * expected) {
      capacity *= 2;
    }
    slots.assign(capacity, Slot{});
  }

  // The number of `entity`, or kNoEntity.
  std::uint32_t find(FcBase const* entity) const {
    return findFrom(hashOf(entity) & mask(), entity);
  }

  // find() from the first slot that `entity` may take.
  std::uint32_t findFrom(std::size_t first, FcBase const* entity) const {
    for (std::size_t at = first;; at = (at + 1) & mask()) {
      Slot const& slot = slots[at];
      if (slot.entity == entity) {
        return slot.number;
      }
      if (slot.entity == nullptr) {
        return kNoEntity;
      }
    }
  }
  // Asks for the cache line where find(entity) starts, ahead of the call: a table larger than the
  // cache misses on almost every first probe, and a loop over many entities can overlap those.
  void prefetch(FcBase const* entity) const { __builtin_prefetch(&slots[hashOf(entity) & mask()]); }

  // find() for every entity of `entities` (shared references, any of them null), into `found`
  // in their order, but probing in the table's order: a long list then walks the table once
  // instead of missing the cache at nearly every entity. The probes are sorted by the top bits
  // of their first slot, so that each group stays within a few cache lines.
  template <class Entities>
  void findEach(Entities const& entities, std::vector<std::uint32_t>& found) const {
    std::size_t const size = entities.size();
    found.assign(size, kNoEntity);
    unsigned const tableBits = static_cast<unsigned>(std::countr_zero(slots.size()));
    unsigned const groupBits = std::min(tableBits, 12u);
    unsigned const shift = tableBits - groupBits;
    std::vector<std::uint32_t> firstSlot(size);
    std::vector<std::uint32_t> groupStart((std::size_t{1} << groupBits) + 1, 0);
    for (std::size_t i = 0; i < size; ++i) {
      firstSlot[i] = static_cast<std::uint32_t>(hashOf(entities[i].get()) & mask());
      ++groupStart[(firstSlot[i] >> shift) + 1];
    }
    for (std::size_t g = 1; g < groupStart.size(); ++g) {
      groupStart[g] += groupStart[g - 1];
    }
    std::vector<std::uint32_t> order(size);
    for (std::size_t i = 0; i < size; ++i) {
      order[groupStart[firstSlot[i] >> shift]++] = static_cast<std::uint32_t>(i);
    }
    for (std::uint32_t const i : order) {
      if (FcBase const* entity = entities[i].get()) {
        found[i] = findFrom(firstSlot[i], entity);
      }
    }
  }

  // `entity` is not in the table yet.
  void insert(FcBase const* entity, std::uint32_t number) {
    if (2 * (used + 1) > slots.size()) {
      std::vector<Slot> old(2 * slots.size(), Slot{});
      old.swap(slots);
      for (Slot const& slot : old) {
        if (slot.entity) {
          place(slot);
        }
      }
    }
    place({entity, number});
    ++used;
  }

 private:
  struct Slot {
    FcBase const* entity = nullptr;
    std::uint32_t number = 0;
  };

  // Spreads an address over the bits the table probes with (its low bits are alignment).
  static std::size_t hashOf(FcBase const* entity) {
    auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entity));
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(x ^ (x >> 31));
  }
  std::size_t mask() const { return slots.size() - 1; }
  void place(Slot const& slot) {
    std::size_t at = hashOf(slot.entity) & mask();
    while (slots[at].entity != nullptr) {
      at = (at + 1) & mask();
    }
    slots[at] = slot;
  }

  std::vector<Slot> slots;
  std::size_t used = 0;
};

// The entity as the class its id names, or what stands in the way: visitEntityFields' check,
// made once per entity. An entity of exactly that class (as a rule) is told by its type_info,
// without a dynamic_cast.
template <class F>
Visited withTypedEntity(FcBase const& entity, F&& f) {
  Visited outcome = Visited::UnknownClass;
  (void)withEntityClass(entity.classId(), [&]<class T>(std::type_identity<T>) {
    T const* typed = typeid(entity) == typeid(T) ? static_cast<T const*>(&entity)
                                                 : dynamic_cast<T const*>(&entity);
    if (typed) {
      f(*typed);
      outcome = Visited::Done;
    } else {
      outcome = Visited::WrongClass;
    }
  });
  return outcome;
}

// Numbers entities in post-order (what an entity refers to comes before it), so that the reader
// only ever meets references to entities it has already built, and writes each record as its
// number is given: the records land in number order. An entity's fields are those of its class in
// EntityClasses.h, in their order, without names.
class GraphWriter {
 public:
  // `expected`: about how many entities the graph will hold, to size the tables once.
  explicit GraphWriter(std::size_t expected)
      : out(kHeadSize + kBytesPerEntity * expected), numbers(expected) {
    out.bytes(kMagic, sizeof kMagic);  // the head, its count set by finish()
    out.put(Serialize::kCurrentFormatVersion);
    out.put(std::uint32_t{0});
  }

  // Adds each entity of `entities` (shared references) in order, handing its number to `take`.
  // The entities further on are asked for ahead (the first line of each, and where the table
  // holds it), so that the cache misses of a long list overlap. `numbered`: most of them may be
  // numbered already.
  template <class Entities, class Take>
  void addEach(Entities const& entities, Take take, bool numbered) {
    std::size_t const size = entities.size();
    if (size >= kLongList && numbered) {
      // A long list of entities mostly numbered already (the library's list of the Data's type
      // objects): their numbers first, in the table's order; only the others are added, in the
      // list's order, which numbers them as the plain loop would.
      std::vector<std::uint32_t> found;
      numbers.findEach(entities, found);
      for (std::size_t i = 0; i < size; ++i) {
        take(found[i] != kNoEntity ? found[i] : add(entities[i].get()));
      }
      return;
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (i + 2 * kPrefetchAhead < size) {
        __builtin_prefetch(entities[i + 2 * kPrefetchAhead].get());
      }
      if (i + kPrefetchAhead < size) {
        numbers.prefetch(entities[i + kPrefetchAhead].get());
        if (size >= kLongList) {  // a shorter list's entities are likely in the cache already
          prefetchFields(entities[i + kPrefetchAhead].get());
        }
      }
      take(add(entities[i].get()));
    }
  }

  // Asks for what `entity`'s texts and lists hold, each a block of its own that the record reads.
  static void prefetchFields(FcBase const* entity) {
    if (!entity) {
      return;
    }
    (void)withEntityClass(entity->classId(), [&]<class T>(std::type_identity<T>) {
      if (typeid(*entity) == typeid(T)) {
        visitFields<T>(static_cast<T const&>(*entity), [](Field const&, auto const& value) {
          if constexpr (requires { value.data(); }) {
            __builtin_prefetch(value.data());
          }
        });
      }
    });
  }

  std::uint32_t add(FcBase const* entity) {
    if (!entity) {
      return kNoEntity;
    }
    if (std::uint32_t const known = numbers.find(entity); known != kNoEntity) {
      return known;
    }
    std::uint32_t const id = entity->classId();
    Visited const visited = withTypedEntity(*entity, [&]<class T>(T const& typed) {
      // What the entity refers to first, records and all; their numbers wait on `pending`, in
      // field order, for the entity's own record.
      std::size_t const mark = pending.size();
      visitFields<T>(typed, [&](Field const&, auto const& value) { addReferences(value); });
      out.put(id);
      std::size_t next = mark;
      visitFields<T>(typed, [&](Field const&, auto const& value) { write(value, next); });
      pending.resize(mark);
    });
    switch (visited) {
      case Visited::Done:
        break;
      case Visited::UnknownClass:
        throw std::ios_base::failure("object graph: cannot store an entity of unknown class id " +
                                     std::to_string(id));
      case Visited::WrongClass:
        throw std::ios_base::failure("object graph: an entity of class id " + std::to_string(id) +
                                     " is not of the class that its id names");
    }
    numbers.insert(entity, count);
    return count++;
  }

  // The whole section: the head, the records, the root's number and the Data's members.
  Bytes& finish(std::uint32_t root, std::vector<std::uint32_t> const& members) {
    out.setU32(kHeadSize - sizeof(std::uint32_t), count);
    out.put(root);
    out.put(static_cast<std::uint32_t>(members.size()));
    out.bytes(members.data(), members.size() * sizeof(std::uint32_t));
    return out;
  }

 private:
  static constexpr std::size_t kHeadSize = sizeof Serialize::kMagic + 2 * sizeof(std::uint32_t);
  static constexpr char const (&kMagic)[4] = Serialize::kMagic;
  // Room for a type object's record with a name of a few dozen bytes, and its two references: a
  // buffer that must grow copies everything so far once more.
  static constexpr std::size_t kBytesPerEntity = 96;
  // How far ahead of the entity being added the table's line is asked for.
  static constexpr std::size_t kPrefetchAhead = 8;
  // A list at least this long is looked up in the table's order (addEach).
  static constexpr std::size_t kLongList = 4096;

  template <class Value>
  void addReferences(Value const& value) {
    if constexpr (requires { value.front().get(); }) {
      // A list inside a record may be the root's list of what the Data holds, numbered already.
      addEach(
          value, [&](std::uint32_t number) { pending.push_back(number); }, true);
    }
  }

  void write(std::string const& text, std::size_t&) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw std::ios_base::failure(std::string(kSection) + ": text of " +
                                   std::to_string(text.size()) + " bytes is too long to store");
    }
    out.put(static_cast<std::uint32_t>(text.size()));
    out.bytes(text.data(), text.size());
  }
  void write(Guid const& guid, std::size_t&) {
    out.put(guid.Data1);
    out.put(guid.Data2);
    out.put(guid.Data3);
    out.bytes(guid.Data4, sizeof guid.Data4);
  }
  void write(double number, std::size_t&) { out.put(std::bit_cast<std::uint64_t>(number)); }
  void write(TextMap const& map, std::size_t& next) {
    out.put(static_cast<std::uint32_t>(map.size()));
    for (auto const& [key, value] : map) {
      write(key, next);
      write(value, next);
    }
  }
  template <class T>
  void write(std::vector<std::shared_ptr<T>> const& references, std::size_t& next) {
    out.put(static_cast<std::uint32_t>(references.size()));
    // Numbers are stored little-endian; pending holds them in the machine's order.
    if constexpr (std::endian::native == std::endian::little) {
      out.bytes(pending.data() + next, references.size() * sizeof(std::uint32_t));
      next += references.size();
    } else {
      for (std::size_t i = 0; i < references.size(); ++i) {
        out.put(pending[next++]);
      }
    }
  }

  Bytes out;
  EntityNumbers numbers;
  std::vector<std::uint32_t> pending;
  std::uint32_t count = 0;
};

class GraphReader {
 public:
  explicit GraphReader(std::istream& stream) : in(stream, kSection) {}

  std::pair<std::shared_ptr<FcBase>, std::shared_ptr<Data>> read() {
    if (in.atEnd()) {
      return {};
    }
    char magic[sizeof Serialize::kMagic];
    in.bytes(magic, sizeof magic, "magic");
    if (!std::equal(std::begin(magic), std::end(magic), std::begin(Serialize::kMagic))) {
      in.fail("not an object graph (bad magic)");
    }
    std::uint32_t version = in.u32("format version");
    if (version == 0 || version > Serialize::kCurrentFormatVersion) {
      in.fail("format version " + std::to_string(version) + " is not supported");
    }
    std::uint32_t count = in.u32("entity count");
    // `count` is not trusted: the table reserves only what the bytes at hand could hold (an
    // entity takes at least its class id) and grows beyond that as entities are actually read.
    table.reserve(in.plausibleCount(count, sizeof(std::uint32_t)));
    classIds.reserve(table.capacity());
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t id = in.u32("class id");
      table.push_back(readEntity(id));
      classIds.push_back(id);
    }
    auto root = reference<FcBase>("root");
    std::uint32_t memberCount = in.u32("Data entity count");
    // The table goes when reading ends, so each member takes the table's own reference instead
    // of a copy, sparing two atomic updates of its count. An entity listed again is copied from
    // the member that took it.
    Data::EntitySequence members;
    members.reserve(in.plausibleCount(memberCount, sizeof(std::uint32_t)));
    // The class ids are no longer needed: their storage keeps where each member went instead,
    // each place set before it is read (when the entity is listed again).
    std::vector<std::uint32_t> memberOf = std::move(classIds);
    memberOf.resize(table.size());
    for (std::uint32_t i = 0; i < memberCount; ++i) {
      std::uint32_t number = entityNumber("Data entity");
      if (number == kNoEntity) {
        in.fail("the Data lists a null entity");
      }
      if (table[number]) {
        memberOf[number] = static_cast<std::uint32_t>(members.size());
        members.push_back(std::move(table[number]));
      } else {
        members.push_back(members[memberOf[number]]);
      }
    }
    auto data = std::make_shared<Data>();
    data->addEntities(std::move(members));
    return {std::move(root), std::move(data)};
  }

 private:
  // The entity of class `id`, whose fields follow; readEntity makes exactly that class.
  std::shared_ptr<FcBase> readEntity(std::uint32_t id) {
    std::shared_ptr<FcBase> entity;
    bool const known = withEntityClass(id, [&]<class T>(std::type_identity<T>) {
      auto typed = std::make_shared<T>();
      visitFields<T>(*typed, [&](Field const& field, auto& value) { read(field, value); });
      entity = std::move(typed);
    });
    if (!known) {
      in.fail("entity #" + std::to_string(table.size()) + " has unknown class id " +
              std::to_string(id));
    }
    return entity;
  }

  void read(Field const& field, std::string& text) { text = in.text(field.label); }
  void read(Field const& field, Guid& guid) { guid = in.guid(field.label); }
  void read(Field const& field, double& number) { number = in.f64(field.label); }
  void read(Field const& field, TextMap& map) {
    std::uint32_t count = in.u32(field.label);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string key = in.text(field.itemLabel);
      std::string value = in.text(field.valueLabel);
      map.insert_or_assign(std::move(key), std::move(value));
    }
  }
  template <class T>
  void read(Field const& field, std::vector<std::shared_ptr<T>>& references) {
    std::uint32_t count = in.u32(field.label);
    references.reserve(in.plausibleCount(count, sizeof(std::uint32_t)));
    for (std::uint32_t i = 0; i < count; ++i) {
      references.push_back(reference<T>(field.itemLabel));
    }
  }

  // The number of an entity read before, or kNoEntity.
  std::uint32_t entityNumber(std::string_view what) {
    std::uint32_t number = in.u32(what);
    if (number != kNoEntity && number >= table.size()) {
      in.fail(std::string(what) + " refers to entity #" + std::to_string(number) +
              ", which is not stored before it");
    }
    return number;
  }

  // A reference to an entity read before; kNoEntity is null.
  template <class T>
  std::shared_ptr<T> reference(std::string_view what) {
    std::uint32_t number = entityNumber(what);
    if (number == kNoEntity) {
      return nullptr;
    }
    if constexpr (std::is_same_v<T, FcBase>) {
      return table[number];
    } else {
      // Every entity in the table was made by readEntity from its class id, so the id says
      // exactly what it is: no dynamic cast needed.
      std::uint32_t id = classIds[number];
      if (!isA<T>(id)) {
        in.fail(std::string(what) + " refers to entity #" + std::to_string(number) +
                ", which is of the wrong class (id " + std::to_string(id) + ")");
      }
      return std::static_pointer_cast<T>(table[number]);
    }
  }

  io::ByteReader in;
  std::vector<std::shared_ptr<FcBase>> table;
  std::vector<std::uint32_t> classIds;  // of table's entities, in the same order
};

}  // namespace

void Serialize::serializeObject(std::shared_ptr<FcBase const> root,
                                std::shared_ptr<Data const> data, std::ostream& stream) {
  // A Data's entities and what they refer to (a few shared property sets, as a rule), and the
  // root: about the Data's size.
  GraphWriter graph(data ? data->size() + 16 : 16);
  std::vector<std::uint32_t> members;
  if (data) {
    auto const& entities = data->entities();
    members.reserve(entities.size());
    graph.addEach(
        entities, [&](std::uint32_t number) { members.push_back(number); }, false);
  }
  std::uint32_t const rootNumber = graph.add(root.get());
  // Nothing reaches the stream before every entity is known to be storable, and then all of the
  // section in one write.
  Bytes& section = graph.finish(rootNumber, members);
  io::ByteWriter::writeAll(stream, kSection, section.data(), section.size());
}

std::pair<std::shared_ptr<FcBase>, std::shared_ptr<Data>> Serialize::deserializeObject(
    std::istream& stream) {
  return GraphReader(stream).read();
}

}  // namespace orv::fc
