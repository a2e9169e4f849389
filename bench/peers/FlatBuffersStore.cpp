/*
 * Writes a File into a FlatBufferBuilder and makes live objects from such a buffer. FlatBuffers
 * wants children finished before the table that refers to them, so the save goes from the leaves
 * up: property strings, sets, type objects, member numbers, counts, and the library last. The load
 * verifies the whole buffer once and then walks it from the root down, making sets before the type
 * objects that refer to them by number, and those before the Data's members.
 */
#include "peers/FlatBuffersStore.h"

#include <string>
#include <type_traits>
#include <vector>

#include "TypeObjects_generated.h"

namespace orv::bench::peers {
namespace {

namespace fbs = orv::bench::fb;

// The low half comes first, matching the order in which the load hands low() and high() to
// guidFrom.
fbs::Guid fbGuid(Guid const& guid) {
  auto const halves = halvesOf(guid);
  return fbs::Guid(halves.low, halves.high);
}

}  // namespace

// Needs a file whose library and data are set. The finished bytes stay in the builder, so the
// caller has to use or copy them before the next save into it.
void saveFlatBuffers(File const& file, flatbuffers::FlatBufferBuilder& builder) {
  // Gives an empty builder whatever came before, be it a finished buffer or one that a throw left
  // half built, and keeps its memory for this save.
  builder.Clear();
  auto const& library = *file.library;
  Numbering const numbering(library);

  std::vector<flatbuffers::Offset<fbs::PropertySet>> sets;
  sets.reserve(numbering.sets.size());
  std::vector<flatbuffers::Offset<fbs::Property>> properties;
  for (auto const* set : numbering.sets) {
    // Holds the offsets of one set at a time. CreateVector copies them into the buffer, so the
    // same storage serves the next set.
    properties.clear();
    for (auto const& [key, value] : set->properties) {  // the map's order is the key's order
      properties.push_back(
          fbs::CreateProperty(builder, builder.CreateString(key), builder.CreateString(value)));
    }
    sets.push_back(fbs::CreatePropertySet(builder, builder.CreateString(set->name),
                                          builder.CreateVector(properties)));
  }

  std::vector<flatbuffers::Offset<fbs::TypeObject>> typeObjects;
  typeObjects.reserve(library.typeObjects.size());
  std::vector<std::uint32_t> refs;
  for (auto const& typeObject : library.typeObjects) {
    // The name and the vector of set numbers are made before CreateTypeObject, because FlatBuffers
    // allows no string or vector to be started while a table is open.
    auto const name = builder.CreateString(typeObject->name);
    refs.clear();
    for (auto const& set : typeObject->propertySets) {
      refs.push_back(numbering.set(set.get()));
    }
    auto const setRefs = builder.CreateVector(refs);
    // A union is stored as two fields, the kind and an offset whose type Union() erases. They have
    // to agree in each case below, since the load chooses the struct by the kind.
    auto kind = fbs::Kind::NONE;
    flatbuffers::Offset<void> fields;
    switch (typeObject->classId()) {
      case fc::classIdOf<FcPipeSegmentType>: {
        auto const& pipe = static_cast<FcPipeSegmentType const&>(*typeObject);
        kind = fbs::Kind::PipeType;
        fields = builder.CreateStruct(fbs::PipeType(pipe.nominalDiameter)).Union();
        break;
      }
      case fc::classIdOf<FcDuctSegmentType>: {
        auto const& duct = static_cast<FcDuctSegmentType const&>(*typeObject);
        kind = fbs::Kind::DuctType;
        fields = builder.CreateStruct(fbs::DuctType(duct.width, duct.height)).Union();
        break;
      }
      case fc::classIdOf<FcValveType>: {
        auto const& valve = static_cast<FcValveType const&>(*typeObject);
        kind = fbs::Kind::ValveType;
        fields = builder.CreateStruct(fbs::ValveType(valve.nominalDiameter, valve.pressureRating))
                     .Union();
        break;
      }
      case fc::classIdOf<FcPumpType>: {
        auto const& pump = static_cast<FcPumpType const&>(*typeObject);
        kind = fbs::Kind::PumpType;
        fields = builder.CreateStruct(fbs::PumpType(pump.flowRate, pump.head)).Union();
        break;
      }
      default:
        throw std::runtime_error("the FlatBuffers schema stores no class " +
                                 std::to_string(typeObject->classId()));
    }
    // A struct field is stored inline in its table, so the guid is passed by address and need live
    // only until the call returns.
    auto const guid = fbGuid(typeObject->guid);
    typeObjects.push_back(fbs::CreateTypeObject(builder, &guid, name, setRefs, kind, fields));
  }

  // The scratch vector now takes the Data's members, in the Data's order, as numbers of the
  // library's type objects.
  refs.clear();
  for (auto const& member : file.data->entities()) {
    refs.push_back(numbering.object(member.get()));
  }
  auto const members = builder.CreateVector(refs);
  // Will point at the vector's unwritten entries inside the builder's own buffer. The loop must
  // fill them before anything else is created, because growth moves the buffer and would leave
  // this pointer dangling.
  fbs::Count* counts = nullptr;
  auto const countsVector =
      builder.CreateUninitializedVectorOfStructs(file.referenceCounts.size(), &counts);
  for (auto const& [guid, count] : file.referenceCounts) {
    *counts++ = fbs::Count(fbGuid(guid), count);
  }
  auto const root =
      fbs::CreateLibrary(builder, builder.CreateString(library.name), builder.CreateVector(sets),
                         builder.CreateVector(typeObjects), members, countsVector);
  // Writes the offset of the root; the builder hands out its bytes only after this.
  fbs::FinishLibraryBuffer(builder, root);
}

// A string field that was left out reads as null, so an absent text and an empty one load alike.
std::string fbText(flatbuffers::String const* text) {
  return text ? std::string(text->data(), text->size()) : std::string();
}

// The caller names T, and Struct follows from the accessor's result. That accessor gives null when
// the union's value is absent or of another kind, hence the test before the first read.
template <class T, class Struct>
std::shared_ptr<fc::core::kernel::FcTypeObject> fbFields(Struct const* fields) {
  if (!fields) {
    damaged("type object fields");
  }
  auto typed = std::make_shared<T>();
  if constexpr (std::is_same_v<T, FcPipeSegmentType>) {
    typed->nominalDiameter = fields->nominal_diameter();
  } else if constexpr (std::is_same_v<T, FcDuctSegmentType>) {
    typed->width = fields->width();
    typed->height = fields->height();
  } else if constexpr (std::is_same_v<T, FcValveType>) {
    typed->nominalDiameter = fields->nominal_diameter();
    typed->pressureRating = fields->pressure_rating();
  } else {
    // Whatever is not one of the three classes above is treated as a pump, so a further class
    // needs a branch of its own.
    typed->flowRate = fields->flow_rate();
    typed->head = fields->head();
  }
  return typed;
}

// Verifies the buffer, then builds the live objects from it.
void loadFlatBuffers(std::uint8_t const* bytes, std::size_t size, File& file) {
  // The generated accessors follow offsets without checking them, so nothing may be read before
  // this passes. It covers structure only: set and object numbers are plain integers to it and are
  // checked where building resolves them.
  flatbuffers::Verifier verifier(bytes, size);
  if (!fbs::VerifyLibraryBuffer(verifier)) {
    damaged("FlatBuffers verifier");
  }
  auto const& stored = *fbs::GetLibrary(bytes);
  Building building;
  building.library->name = fbText(stored.name());
  // A vector that was left out reads as null and counts as empty, here and for the other vectors
  // below.
  if (auto const* sets = stored.property_sets()) {
    building.sets.reserve(sets->size());
    for (auto const* set : *sets) {
      auto built = std::make_shared<FcPropertySet>();
      built->name = fbText(set->name());
      if (auto const* properties = set->properties()) {
        for (auto const* property : *properties) {
          // The keys were saved in map order, so each one belongs at the end; a repeated key would
          // leave the first value in place.
          built->properties.emplace_hint(built->properties.end(), fbText(property->key()),
                                         fbText(property->value()));
        }
      }
      building.sets.push_back(std::move(built));
    }
  }
  if (auto const* typeObjects = stored.type_objects()) {
    building.library->typeObjects.reserve(typeObjects->size());
    for (auto const* typeObject : *typeObjects) {
      std::shared_ptr<fc::core::kernel::FcTypeObject> built;
      switch (typeObject->kind_type()) {
        case fbs::Kind::PipeType:
          built = fbFields<FcPipeSegmentType>(typeObject->kind_as_PipeType());
          break;
        case fbs::Kind::DuctType:
          built = fbFields<FcDuctSegmentType>(typeObject->kind_as_DuctType());
          break;
        case fbs::Kind::ValveType:
          built = fbFields<FcValveType>(typeObject->kind_as_ValveType());
          break;
        case fbs::Kind::PumpType:
          built = fbFields<FcPumpType>(typeObject->kind_as_PumpType());
          break;
        default:
          damaged("type object kind");
      }
      // Without a stored guid the object keeps the one it was constructed with.
      if (auto const* guid = typeObject->guid()) {
        built->guid = guidFrom(guid->low(), guid->high());
      }
      built->name = fbText(typeObject->name());
      if (auto const* refs = typeObject->property_sets()) {
        built->propertySets.reserve(refs->size());
        for (auto const index : *refs) {
          // If one type object stores 0 and 2 and another stores 2, both get the same third set,
          // not equal copies of it.
          built->propertySets.push_back(building.set(index));
        }
      }
      building.library->typeObjects.push_back(std::move(built));
    }
  }
  fc::Data::EntitySequence members;
  if (auto const* indices = stored.data_members()) {
    members.reserve(indices->size());
    for (auto const index : *indices) {
      members.push_back(building.object(index));
    }
  }
  // The first change to file. The numbers have all been resolved by now, so one that leads nowhere
  // has thrown with file as it was.
  file.data = std::make_shared<fc::Data>();
  file.data->addEntities(std::move(members));
  file.referenceCounts.clear();
  if (auto const* counts = stored.counts()) {
    auto hint = file.referenceCounts.end();
    for (auto const* count : *counts) {
      // The returned iterator becomes the next hint, which affects only the cost of the search. A
      // guid met twice keeps its first count.
      hint = file.referenceCounts.emplace_hint(
          hint, guidFrom(count->guid().low(), count->guid().high()), count->count());
    }
  }
  file.library = std::move(building.library);
}

}  // namespace orv::bench::peers
