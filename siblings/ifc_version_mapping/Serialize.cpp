#include "ifc_version_mapping/Serialize.h"

#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "foundation_classes/ByteStream.h"

namespace orv::fc {
namespace {

using TextMap = std::map<std::string, std::string>;

constexpr std::string_view kSection = "object graph";
constexpr std::uint32_t kNoEntity = 0xFFFFFFFF;

// Numbers entities in post-order (what an entity refers to comes before it), so that the reader
// only ever meets references to entities it has already built. An entity's fields are those of
// its class in EntityClasses.h, in their order, without names.
class GraphWriter {
 public:
  std::uint32_t add(FcBase const* entity) {
    if (!entity) {
      return kNoEntity;
    }
    if (auto it = numbers.find(entity); it != numbers.end()) {
      return it->second;
    }
    std::uint32_t id = entity->classId();
    // The record is collected apart: what the entity refers to is added, record and all, while
    // its fields are written, and must come first.
    io::ByteWriter record(kSection);
    record.u32(id);
    switch (visitEntityFields(*entity,
                              [&](Field const&, auto const& value) { write(record, value); })) {
      case Visited::Done:
        break;
      case Visited::UnknownClass:
        throw std::ios_base::failure("object graph: cannot store an entity of unknown class id " +
                                     std::to_string(id));
      case Visited::WrongClass:
        throw std::ios_base::failure("object graph: an entity of class id " + std::to_string(id) +
                                     " is not of the class that its id names");
    }
    records.bytes(record.contents().data(), record.contents().size());
    numbers.emplace(entity, count);
    return count++;
  }

  std::uint32_t entityCount() const { return count; }
  io::ByteWriter const& recordBytes() const { return records; }

 private:
  static void write(io::ByteWriter& record, std::string const& text) { record.text(text); }
  static void write(io::ByteWriter& record, Guid const& guid) { record.guid(guid); }
  static void write(io::ByteWriter& record, double number) { record.f64(number); }
  static void write(io::ByteWriter& record, TextMap const& map) {
    record.u32(static_cast<std::uint32_t>(map.size()));
    for (auto const& [key, value] : map) {
      record.text(key);
      record.text(value);
    }
  }
  template <class T>
  void write(io::ByteWriter& record, std::vector<std::shared_ptr<T>> const& references) {
    record.u32(static_cast<std::uint32_t>(references.size()));
    for (auto const& reference : references) {
      record.u32(add(reference.get()));
    }
  }

  std::unordered_map<FcBase const*, std::uint32_t> numbers;
  io::ByteWriter records{kSection};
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
    std::vector<std::uint32_t> memberOf(table.size());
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
  GraphWriter graph;
  std::vector<std::uint32_t> members;
  if (data) {
    for (auto const& entity : data->entities()) {
      members.push_back(graph.add(entity.get()));
    }
  }
  std::uint32_t rootNumber = graph.add(root.get());

  io::ByteWriter out(kSection);
  out.bytes(kMagic, sizeof kMagic);
  out.u32(kCurrentFormatVersion);
  out.u32(graph.entityCount());
  out.bytes(graph.recordBytes().contents().data(), graph.recordBytes().contents().size());
  out.u32(rootNumber);
  out.u32(static_cast<std::uint32_t>(members.size()));
  for (std::uint32_t member : members) {
    out.u32(member);
  }
  out.writeTo(stream);
}

std::pair<std::shared_ptr<FcBase>, std::shared_ptr<Data>> Serialize::deserializeObject(
    std::istream& stream) {
  return GraphReader(stream).read();
}

}  // namespace orv::fc
