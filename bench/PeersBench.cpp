// The library beside the stores a user might pick instead, FlatBuffers and Cap'n Proto, on the
// same type objects (the recipes' pipes, ducts, valves and pumps with their shared property sets,
// and the counts): loading from bytes in memory into the same live objects (a
// FileWithReferenceCounter: the project library, the Data in its own order, shared property sets
// still shared, the counts map), and saving them into memory. Each peer is written as a
// competent user of it would: its own schema (bench/peers/), verified input (FlatBuffers'
// Verifier, Cap'n Proto's traversal limit at the input's size), every index checked, and on save
// the memory its library offers for reuse (a cleared FlatBufferBuilder, a zeroed first segment
// for Cap'n Proto) as the library reuses its in-memory stream. Every load is checked, before
// timing, to give what the library's own load gives.
#include <benchmark/benchmark.h>
#include <capnp/message.h>
#include <capnp/serialize.h>
#include <flatbuffers/flatbuffers.h>
#include <kj/io.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "BenchFiles.h"
#include "TypeObjects.capnp.h"
#include "TypeObjects_generated.h"

namespace orv::bench {
namespace {

using fc::core::kernel::FcDuctSegmentType;
using fc::core::kernel::FcPipeSegmentType;
using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcPropertySet;
using fc::core::kernel::FcPumpType;
using fc::core::kernel::FcValveType;
using File = type::FileWithReferenceCounter;

static_assert(sizeof(Guid) == 16 && std::endian::native == std::endian::little);

struct GuidHalves {
  std::uint64_t low;
  std::uint64_t high;
};

GuidHalves halvesOf(Guid const& guid) {
  GuidHalves halves;
  std::memcpy(&halves, &guid, sizeof guid);
  return halves;
}

Guid guidFrom(std::uint64_t low, std::uint64_t high) {
  GuidHalves const halves{low, high};
  Guid guid;
  std::memcpy(static_cast<void*>(&guid), &halves, sizeof guid);
  return guid;
}

[[noreturn]] void damaged(char const* what) {
  throw std::runtime_error(std::string("damaged input: ") + what);
}

// What saving needs of any store: the property sets, each once, in the order first referenced,
// and where each type object stands in the library's list (for the Data's order).
struct Numbering {
  std::vector<FcPropertySet const*> sets;
  std::unordered_map<FcPropertySet const*, std::uint32_t> setIndex;
  std::unordered_map<fc::FcBase const*, std::uint32_t> objectIndex;

  explicit Numbering(FcProjectLibrary const& library) {
    objectIndex.reserve(library.typeObjects.size());
    for (auto const& typeObject : library.typeObjects) {
      objectIndex.emplace(typeObject.get(), static_cast<std::uint32_t>(objectIndex.size()));
      for (auto const& set : typeObject->propertySets) {
        if (setIndex.emplace(set.get(), static_cast<std::uint32_t>(sets.size())).second) {
          sets.push_back(set.get());
        }
      }
    }
  }
  std::uint32_t set(FcPropertySet const* set) const { return setIndex.at(set); }
  std::uint32_t object(fc::FcBase const* object) const {
    auto found = objectIndex.find(object);
    if (found == objectIndex.end()) {
      throw std::runtime_error("the Data holds an entity that the library does not list");
    }
    return found->second;
  }
};

// The live objects every load ends in, from the store's records in the store's own order.
struct Building {
  std::shared_ptr<FcProjectLibrary> library = std::make_shared<FcProjectLibrary>();
  std::vector<std::shared_ptr<FcPropertySet>> sets;

  std::shared_ptr<FcPropertySet> const& set(std::uint32_t index) const {
    if (index >= sets.size()) {
      damaged("property set index");
    }
    return sets[index];
  }
  std::shared_ptr<fc::core::kernel::FcTypeObject> const& object(std::uint32_t index) const {
    if (index >= library->typeObjects.size()) {
      damaged("type object index");
    }
    return library->typeObjects[index];
  }
};

// ---- FlatBuffers -------------------------------------------------------------------------------

namespace fbs = orv::bench::fb;

fbs::Guid fbGuid(Guid const& guid) {
  auto const halves = halvesOf(guid);
  return fbs::Guid(halves.low, halves.high);
}

void saveFlatBuffers(File const& file, flatbuffers::FlatBufferBuilder& builder) {
  builder.Clear();
  auto const& library = *file.library;
  Numbering const numbering(library);

  std::vector<flatbuffers::Offset<fbs::PropertySet>> sets;
  sets.reserve(numbering.sets.size());
  std::vector<flatbuffers::Offset<fbs::Property>> properties;
  for (auto const* set : numbering.sets) {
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
    auto const name = builder.CreateString(typeObject->name);
    refs.clear();
    for (auto const& set : typeObject->propertySets) {
      refs.push_back(numbering.set(set.get()));
    }
    auto const setRefs = builder.CreateVector(refs);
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
    auto const guid = fbGuid(typeObject->guid);
    typeObjects.push_back(fbs::CreateTypeObject(builder, &guid, name, setRefs, kind, fields));
  }

  refs.clear();
  for (auto const& member : file.data->entities()) {
    refs.push_back(numbering.object(member.get()));
  }
  auto const members = builder.CreateVector(refs);
  fbs::Count* counts = nullptr;
  auto const countsVector =
      builder.CreateUninitializedVectorOfStructs(file.referenceCounts.size(), &counts);
  for (auto const& [guid, count] : file.referenceCounts) {
    *counts++ = fbs::Count(fbGuid(guid), count);
  }
  auto const root =
      fbs::CreateLibrary(builder, builder.CreateString(library.name), builder.CreateVector(sets),
                         builder.CreateVector(typeObjects), members, countsVector);
  fbs::FinishLibraryBuffer(builder, root);
}

std::string fbText(flatbuffers::String const* text) {
  return text ? std::string(text->data(), text->size()) : std::string();
}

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
    typed->flowRate = fields->flow_rate();
    typed->head = fields->head();
  }
  return typed;
}

// Verifies the buffer, then builds the live objects from it.
void loadFlatBuffers(std::uint8_t const* bytes, std::size_t size, File& file) {
  flatbuffers::Verifier verifier(bytes, size);
  if (!fbs::VerifyLibraryBuffer(verifier)) {
    damaged("FlatBuffers verifier");
  }
  auto const& stored = *fbs::GetLibrary(bytes);
  Building building;
  building.library->name = fbText(stored.name());
  if (auto const* sets = stored.property_sets()) {
    building.sets.reserve(sets->size());
    for (auto const* set : *sets) {
      auto built = std::make_shared<FcPropertySet>();
      built->name = fbText(set->name());
      if (auto const* properties = set->properties()) {
        for (auto const* property : *properties) {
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
      if (auto const* guid = typeObject->guid()) {
        built->guid = guidFrom(guid->low(), guid->high());
      }
      built->name = fbText(typeObject->name());
      if (auto const* refs = typeObject->property_sets()) {
        built->propertySets.reserve(refs->size());
        for (auto const index : *refs) {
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
  file.data = std::make_shared<fc::Data>();
  file.data->addEntities(std::move(members));
  file.referenceCounts.clear();
  if (auto const* counts = stored.counts()) {
    auto hint = file.referenceCounts.end();
    for (auto const* count : *counts) {
      hint = file.referenceCounts.emplace_hint(
          hint, guidFrom(count->guid().low(), count->guid().high()), count->count());
    }
  }
  file.library = std::move(building.library);
}

// ---- Cap'n Proto -------------------------------------------------------------------------------

capnp::Text::Reader capnpText(std::string const& text) {
  return capnp::Text::Reader(text.data(), text.size());
}

void buildCapnProto(File const& file, capnp::MessageBuilder& message) {
  auto const& library = *file.library;
  Numbering const numbering(library);
  auto root = message.initRoot<cp::Library>();
  root.setName(capnpText(library.name));

  auto sets = root.initPropertySets(static_cast<unsigned>(numbering.sets.size()));
  for (unsigned i = 0; i < numbering.sets.size(); ++i) {
    auto const& set = *numbering.sets[i];
    auto stored = sets[i];
    stored.setName(capnpText(set.name));
    auto properties = stored.initProperties(static_cast<unsigned>(set.properties.size()));
    unsigned j = 0;
    for (auto const& [key, value] : set.properties) {
      properties[j].setKey(capnpText(key));
      properties[j].setValue(capnpText(value));
      ++j;
    }
  }

  auto typeObjects = root.initTypeObjects(static_cast<unsigned>(library.typeObjects.size()));
  for (unsigned i = 0; i < library.typeObjects.size(); ++i) {
    auto const& typeObject = *library.typeObjects[i];
    auto stored = typeObjects[i];
    auto const halves = halvesOf(typeObject.guid);
    stored.setGuidLow(halves.low);
    stored.setGuidHigh(halves.high);
    stored.setName(capnpText(typeObject.name));
    auto refs = stored.initPropertySets(static_cast<unsigned>(typeObject.propertySets.size()));
    for (unsigned j = 0; j < typeObject.propertySets.size(); ++j) {
      refs.set(j, numbering.set(typeObject.propertySets[j].get()));
    }
    switch (typeObject.classId()) {
      case fc::classIdOf<FcPipeSegmentType>:
        stored.initPipe().setNominalDiameter(
            static_cast<FcPipeSegmentType const&>(typeObject).nominalDiameter);
        break;
      case fc::classIdOf<FcDuctSegmentType>: {
        auto const& duct = static_cast<FcDuctSegmentType const&>(typeObject);
        auto fields = stored.initDuct();
        fields.setWidth(duct.width);
        fields.setHeight(duct.height);
        break;
      }
      case fc::classIdOf<FcValveType>: {
        auto const& valve = static_cast<FcValveType const&>(typeObject);
        auto fields = stored.initValve();
        fields.setNominalDiameter(valve.nominalDiameter);
        fields.setPressureRating(valve.pressureRating);
        break;
      }
      case fc::classIdOf<FcPumpType>: {
        auto const& pump = static_cast<FcPumpType const&>(typeObject);
        auto fields = stored.initPump();
        fields.setFlowRate(pump.flowRate);
        fields.setHead(pump.head);
        break;
      }
      default:
        throw std::runtime_error("the Cap'n Proto schema stores no class " +
                                 std::to_string(typeObject.classId()));
    }
  }

  auto const& entities = file.data->entities();
  auto members = root.initDataMembers(static_cast<unsigned>(entities.size()));
  for (unsigned i = 0; i < entities.size(); ++i) {
    members.set(i, numbering.object(entities[i].get()));
  }
  auto counts = root.initCounts(static_cast<unsigned>(file.referenceCounts.size()));
  unsigned i = 0;
  for (auto const& [guid, count] : file.referenceCounts) {
    auto const halves = halvesOf(guid);
    auto stored = counts[i++];
    stored.setGuidLow(halves.low);
    stored.setGuidHigh(halves.high);
    stored.setCount(count);
  }
}

// Saves into `out`, building in `firstSegment` (zeroed, and zeroed again when the message goes).
void saveCapnProto(File const& file, kj::ArrayPtr<capnp::word> firstSegment,
                   kj::ArrayOutputStream& out) {
  capnp::MallocMessageBuilder message(firstSegment);
  buildCapnProto(file, message);
  capnp::writeMessage(out, message);
}

std::string capnpText(capnp::Text::Reader text) {
  return std::string(text.begin(), text.size());
}

void loadCapnProto(kj::ArrayPtr<capnp::word const> words, File& file) {
  capnp::ReaderOptions options;
  options.traversalLimitInWords = words.size();  // no more than the input holds
  capnp::FlatArrayMessageReader message(words, options);
  auto const stored = message.getRoot<cp::Library>();
  Building building;
  building.library->name = capnpText(stored.getName());
  auto const sets = stored.getPropertySets();
  building.sets.reserve(sets.size());
  for (auto const set : sets) {
    auto built = std::make_shared<FcPropertySet>();
    built->name = capnpText(set.getName());
    for (auto const property : set.getProperties()) {
      built->properties.emplace_hint(built->properties.end(), capnpText(property.getKey()),
                                     capnpText(property.getValue()));
    }
    building.sets.push_back(std::move(built));
  }
  auto const typeObjects = stored.getTypeObjects();
  building.library->typeObjects.reserve(typeObjects.size());
  for (auto const typeObject : typeObjects) {
    std::shared_ptr<fc::core::kernel::FcTypeObject> built;
    switch (typeObject.which()) {
      case cp::TypeObject::PIPE: {
        auto pipe = std::make_shared<FcPipeSegmentType>();
        pipe->nominalDiameter = typeObject.getPipe().getNominalDiameter();
        built = std::move(pipe);
        break;
      }
      case cp::TypeObject::DUCT: {
        auto duct = std::make_shared<FcDuctSegmentType>();
        auto const fields = typeObject.getDuct();
        duct->width = fields.getWidth();
        duct->height = fields.getHeight();
        built = std::move(duct);
        break;
      }
      case cp::TypeObject::VALVE: {
        auto valve = std::make_shared<FcValveType>();
        auto const fields = typeObject.getValve();
        valve->nominalDiameter = fields.getNominalDiameter();
        valve->pressureRating = fields.getPressureRating();
        built = std::move(valve);
        break;
      }
      case cp::TypeObject::PUMP: {
        auto pump = std::make_shared<FcPumpType>();
        auto const fields = typeObject.getPump();
        pump->flowRate = fields.getFlowRate();
        pump->head = fields.getHead();
        built = std::move(pump);
        break;
      }
      default:
        damaged("type object kind");
    }
    built->guid = guidFrom(typeObject.getGuidLow(), typeObject.getGuidHigh());
    built->name = capnpText(typeObject.getName());
    auto const refs = typeObject.getPropertySets();
    built->propertySets.reserve(refs.size());
    for (auto const index : refs) {
      built->propertySets.push_back(building.set(index));
    }
    building.library->typeObjects.push_back(std::move(built));
  }
  auto const indices = stored.getDataMembers();
  fc::Data::EntitySequence members;
  members.reserve(indices.size());
  for (auto const index : indices) {
    members.push_back(building.object(index));
  }
  file.data = std::make_shared<fc::Data>();
  file.data->addEntities(std::move(members));
  file.referenceCounts.clear();
  auto hint = file.referenceCounts.end();
  for (auto const count : stored.getCounts()) {
    hint = file.referenceCounts.emplace_hint(
        hint, guidFrom(count.getGuidLow(), count.getGuidHigh()), count.getCount());
  }
  file.library = std::move(building.library);
}

// ---- The fixture and the check -----------------------------------------------------------------

// Everything a file holds, as text: the library's name and its type objects in its order, each
// with its class and fields and its property sets by the order they were first met (so that two
// type objects sharing a set show the same number, and the set's content once), the Data's
// members by their place in the library's list, and the counts.
std::string describe(File const& file) {
  std::ostringstream out;
  std::map<fc::FcBase const*, std::size_t> seen;
  std::map<fc::FcBase const*, std::size_t> place;
  out << "library " << (file.library ? file.library->name : "(none)") << '\n';
  auto field = [&](auto& self, fc::Field const& f, auto const& value) -> void {
    using Value = std::remove_cvref_t<decltype(value)>;
    out << ' ' << f.key << '=';
    if constexpr (std::is_same_v<Value, double>) {
      out << std::bit_cast<std::uint64_t>(value);
    } else if constexpr (std::is_same_v<Value, Guid>) {
      out << value.toString();
    } else if constexpr (std::is_same_v<Value, std::string>) {
      out << '"' << value << '"';
    } else if constexpr (std::is_same_v<Value, std::map<std::string, std::string>>) {
      for (auto const& [k, v] : value) {
        out << k << ':' << v << ';';
      }
    } else {
      for (auto const& entity : value) {
        auto [at, fresh] = seen.emplace(entity.get(), seen.size());
        out << '#' << at->second;
        if (fresh && entity) {
          out << '{';
          (void)fc::visitEntityFields(
              *entity, [&](fc::Field const& g, auto const& inner) { self(self, g, inner); });
          out << '}';
        }
        out << ',';
      }
    }
  };
  if (file.library) {
    for (auto const& typeObject : file.library->typeObjects) {
      place.emplace(typeObject.get(), place.size());
      out << typeObject->classId();
      (void)fc::visitEntityFields(
          *typeObject, [&](fc::Field const& f, auto const& value) { field(field, f, value); });
      out << '\n';
    }
  }
  out << "data";
  for (auto const& entity : file.data->entities()) {
    auto found = place.find(entity.get());
    out << ' ' << (found == place.end() ? std::string("?") : std::to_string(found->second));
  }
  out << "\ncounts";
  for (auto const& [guid, count] : file.referenceCounts) {
    out << ' ' << guid.toString() << '=' << count;
  }
  return out.str();
}

struct PeerFixture {
  std::unique_ptr<File> file;  // what every store saves
  std::string expected;        // describe() of what the library's own load gives
  std::string library;         // write's bytes
  std::vector<std::uint8_t> flatBuffers;
  kj::Array<capnp::word> capnProto;
};

PeerFixture const& peerFixture(std::size_t n) {
  static std::map<std::size_t, PeerFixture> fixtures;
  auto& fixture = fixtures[n];
  if (!fixture.file) {
    fixture.file = makeFile(makeTypeObjects(n));
    // Counts other than 1, so that a store that loses them shows.
    std::uint64_t next = 0;
    for (auto& [guid, count] : fixture.file->referenceCounts) {
      count = ++next % 7 + 1;
    }
    fixture.library = written(*fixture.file);
    MemorySource source(fixture.library);
    std::istream stream(&source);
    File loaded;
    if (!loaded.read(stream)) {
      throw std::runtime_error("the library cannot read its own file");
    }
    fixture.expected = describe(loaded);

    flatbuffers::FlatBufferBuilder builder;
    saveFlatBuffers(*fixture.file, builder);
    auto const span = builder.GetBufferSpan();
    fixture.flatBuffers.assign(span.data(), span.data() + span.size());

    // In one segment, as the saves build it: a first segment that holds the whole message.
    capnp::MallocMessageBuilder probe;
    buildCapnProto(*fixture.file, probe);
    capnp::MallocMessageBuilder message(
        static_cast<unsigned>(capnp::computeSerializedSizeInWords(probe)));
    buildCapnProto(*fixture.file, message);
    fixture.capnProto = capnp::messageToFlatArray(message);
  }
  return fixture;
}

// Skips the benchmark unless `load` gives what the library's load gives.
template <class Load>
bool loadsAsTheLibrary(benchmark::State& state, PeerFixture const& fixture, Load load) {
  File file;
  load(file);
  if (describe(file) != fixture.expected) {
    state.SkipWithError("the load does not give what the library's load gives");
    return false;
  }
  return true;
}

std::size_t sizeOf(benchmark::State const& state) {
  return static_cast<std::size_t>(state.range(0));
}

void BM_LoadLibrary(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  MemorySource source(fixture.library);
  std::istream stream(&source);
  auto load = [&](File& file) {
    source.rewind();
    stream.clear();
    if (!file.read(stream)) {
      throw std::runtime_error("read failed");
    }
  };
  if (!loadsAsTheLibrary(state, fixture, load)) {
    return;
  }
  for (auto _ : state) {
    File file;
    load(file);
    benchmark::DoNotOptimize(file.data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadFlatBuffers(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  auto load = [&](File& file) {
    loadFlatBuffers(fixture.flatBuffers.data(), fixture.flatBuffers.size(), file);
  };
  if (!loadsAsTheLibrary(state, fixture, load)) {
    return;
  }
  for (auto _ : state) {
    File file;
    load(file);
    benchmark::DoNotOptimize(file.data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadCapnProto(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  auto load = [&](File& file) { loadCapnProto(fixture.capnProto, file); };
  if (!loadsAsTheLibrary(state, fixture, load)) {
    return;
  }
  for (auto _ : state) {
    File file;
    load(file);
    benchmark::DoNotOptimize(file.data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveLibrary(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  MemorySink sink;  // grows to the file's size in the first save, then keeps its storage
  std::ostream stream(&sink);
  for (auto _ : state) {
    sink.reset();
    if (!fixture.file->write(stream)) {
      state.SkipWithError("write failed");
      return;
    }
  }
  if (sink.contents() != fixture.library) {
    state.SkipWithError("write does not give the file's bytes");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveFlatBuffers(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  flatbuffers::FlatBufferBuilder builder;  // cleared by each save, its buffer kept
  for (auto _ : state) {
    saveFlatBuffers(*fixture.file, builder);
    benchmark::DoNotOptimize(builder.GetBufferPointer());
  }
  auto const span = builder.GetBufferSpan();
  if (!std::equal(span.begin(), span.end(), fixture.flatBuffers.begin(),
                  fixture.flatBuffers.end())) {
    state.SkipWithError("the save does not give the fixture's bytes");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveCapnProto(benchmark::State& state) {
  auto const& fixture = peerFixture(sizeOf(state));
  // The whole message fits the first segment, which every save reuses (each message zeroes what
  // it used when it goes), and the bytes go into one array kept across saves.
  auto firstSegment = kj::heapArray<capnp::word>(fixture.capnProto.size());
  std::memset(firstSegment.begin(), 0, firstSegment.asBytes().size());
  auto bytes = kj::heapArray<kj::byte>(fixture.capnProto.asBytes().size());
  kj::ArrayPtr<kj::byte> saved;
  for (auto _ : state) {
    kj::ArrayOutputStream out(bytes);
    saveCapnProto(*fixture.file, firstSegment, out);
    saved = out.getArray();
    benchmark::DoNotOptimize(saved.begin());
  }
  if (saved != fixture.capnProto.asBytes()) {
    state.SkipWithError("the save does not give the fixture's bytes");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define ORV_PEER_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_LoadLibrary) ORV_PEER_SIZES;
BENCHMARK(BM_LoadFlatBuffers) ORV_PEER_SIZES;
BENCHMARK(BM_LoadCapnProto) ORV_PEER_SIZES;
BENCHMARK(BM_SaveLibrary) ORV_PEER_SIZES;
BENCHMARK(BM_SaveFlatBuffers) ORV_PEER_SIZES;
BENCHMARK(BM_SaveCapnProto) ORV_PEER_SIZES;
#undef ORV_PEER_SIZES

}  // namespace
}  // namespace orv::bench
