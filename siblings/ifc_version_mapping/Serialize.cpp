#include "ifc_version_mapping/Serialize.h"

#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation_classes/ByteStream.h"

namespace orv::fc {
namespace {

using core::kernel::FcDuctSegmentType;
using core::kernel::FcPipeSegmentType;
using core::kernel::FcProjectLibrary;
using core::kernel::FcPropertySet;
using core::kernel::FcTypeObject;
using core::kernel::FcTypeProduct;

constexpr std::string_view kSection = "object graph";
constexpr std::uint32_t kNoEntity = 0xFFFFFFFF;

template <class Expected>
Expected const& as(FcBase const& entity) {
  auto const* typed = dynamic_cast<Expected const*>(&entity);
  if (!typed) {
    throw std::ios_base::failure("object graph: an entity of class id " +
                                 std::to_string(entity.classId()) +
                                 " is not of the class that its id names");
  }
  return *typed;
}

// Numbers entities in post-order (what an entity refers to comes before it), so that the reader
// only ever meets references to entities it has already built.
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
    io::ByteWriter record(kSection);
    record.u32(id);
    if (id == kFcPropertySetClassId) {
      auto const& set = as<FcPropertySet>(*entity);
      record.text(set.name);
      record.u32(static_cast<std::uint32_t>(set.properties.size()));
      for (auto const& [key, value] : set.properties) {
        record.text(key);
        record.text(value);
      }
    } else if (id == kFcTypeObjectClassId || id == kFcTypeProductClassId ||
               id == kFcPipeSegmentTypeClassId || id == kFcDuctSegmentTypeClassId) {
      auto const& typeObject = as<FcTypeObject>(*entity);
      std::vector<std::uint32_t> sets;
      for (auto const& set : typeObject.propertySets) {
        sets.push_back(add(set.get()));
      }
      record.guid(typeObject.guid);
      record.text(typeObject.name);
      record.u32(static_cast<std::uint32_t>(sets.size()));
      for (std::uint32_t set : sets) {
        record.u32(set);
      }
      if (id == kFcTypeProductClassId) {
        as<FcTypeProduct>(*entity);
      } else if (id == kFcPipeSegmentTypeClassId) {
        record.f64(as<FcPipeSegmentType>(*entity).nominalDiameter);
      } else if (id == kFcDuctSegmentTypeClassId) {
        auto const& duct = as<FcDuctSegmentType>(*entity);
        record.f64(duct.width);
        record.f64(duct.height);
      }
    } else if (id == kFcProjectLibraryClassId) {
      auto const& library = as<FcProjectLibrary>(*entity);
      std::vector<std::uint32_t> members;
      for (auto const& typeObject : library.typeObjects) {
        members.push_back(add(typeObject.get()));
      }
      record.text(library.name);
      record.u32(static_cast<std::uint32_t>(members.size()));
      for (std::uint32_t member : members) {
        record.u32(member);
      }
    } else if (id != kFcBaseClassId) {
      throw std::ios_base::failure("object graph: cannot store an entity of unknown class id " +
                                   std::to_string(id));
    }
    records.bytes(record.contents().data(), record.contents().size());
    numbers.emplace(entity, count);
    return count++;
  }

  std::uint32_t entityCount() const { return count; }
  io::ByteWriter const& recordBytes() const { return records; }

 private:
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
    if (id == kFcPropertySetClassId) {
      auto set = std::make_shared<FcPropertySet>();
      set->name = in.text("property set name");
      std::uint32_t count = in.u32("property count");
      for (std::uint32_t i = 0; i < count; ++i) {
        std::string key = in.text("property name");
        std::string value = in.text("property value");
        set->properties.insert_or_assign(std::move(key), std::move(value));
      }
      return set;
    }
    if (id == kFcTypeObjectClassId) {
      return readTypeObject(std::make_shared<FcTypeObject>());
    }
    if (id == kFcTypeProductClassId) {
      return readTypeObject(std::make_shared<FcTypeProduct>());
    }
    if (id == kFcPipeSegmentTypeClassId) {
      auto pipe = readTypeObject(std::make_shared<FcPipeSegmentType>());
      pipe->nominalDiameter = in.f64("nominal diameter");
      return pipe;
    }
    if (id == kFcDuctSegmentTypeClassId) {
      auto duct = readTypeObject(std::make_shared<FcDuctSegmentType>());
      duct->width = in.f64("duct width");
      duct->height = in.f64("duct height");
      return duct;
    }
    if (id == kFcProjectLibraryClassId) {
      auto library = std::make_shared<FcProjectLibrary>();
      library->name = in.text("project library name");
      std::uint32_t count = in.u32("type object count");
      library->typeObjects.reserve(in.plausibleCount(count, sizeof(std::uint32_t)));
      for (std::uint32_t i = 0; i < count; ++i) {
        library->typeObjects.push_back(reference<FcTypeObject>("project library member"));
      }
      return library;
    }
    if (id == kFcBaseClassId) {
      return std::make_shared<FcBase>();
    }
    in.fail("entity #" + std::to_string(table.size()) + " has unknown class id " +
            std::to_string(id));
  }

  template <class T>
  std::shared_ptr<T> readTypeObject(std::shared_ptr<T> typeObject) {
    typeObject->guid = in.guid("type object GUID");
    typeObject->name = in.text("type object name");
    std::uint32_t count = in.u32("property set count");
    for (std::uint32_t i = 0; i < count; ++i) {
      typeObject->propertySets.push_back(reference<FcPropertySet>("type object property set"));
    }
    return typeObject;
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

  // Whether readEntity's entity for class id `id` is a T. readEntity accepts only the ids it
  // knows, so within the type objects' range every id is one of theirs.
  template <class T>
  static bool isA(std::uint32_t id) {
    if constexpr (std::is_same_v<T, FcPropertySet>) {
      return id == kFcPropertySetClassId;
    } else {
      static_assert(std::is_same_v<T, FcTypeObject>);
      return id >= kFirstTypeObjectClassId && id <= kLastTypeObjectClassId;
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
