/*
 * Turns a File into one Cap'n Proto message and back. Both directions work through numbers: the
 * build gives the library's property sets and type objects numbers, writes each set once, and lets
 * type objects and the Data's members refer to them by number, so that sharing survives. The load
 * resolves those numbers again, which is why it makes sets before type objects and type objects
 * before members. Saving wraps the build with a caller's segment and output stream, and no state
 * is kept between calls.
 */
#include "peers/CapnProtoStore.h"

#include <capnp/serialize.h>

#include <string>

#include "TypeObjects.capnp.h"

namespace orv::bench::peers {
namespace {

// A view of the string's own characters, good only while the string lives; the setters copy it
// into the message. Cap'n Proto wants a NUL after the last character, which std::string's data()
// provides.
capnp::Text::Reader capnpText(std::string const& text) {
  return capnp::Text::Reader(text.data(), text.size());
}

}  // namespace

// Needs a file whose library and data are set, since both are dereferenced untested. A list's size
// is fixed when it is initialised, so each init call below takes the final count and the loop
// after it fills the elements in place.
void buildCapnProto(File const& file, capnp::MessageBuilder& message) {
  auto const& library = *file.library;
  Numbering const numbering(library);
  auto root = message.initRoot<cp::Library>();
  root.setName(capnpText(library.name));

  auto sets = root.initPropertySets(static_cast<unsigned>(numbering.sets.size()));
  // A set's place in this list is the number that type objects store: two type objects sharing the
  // set at place 0 both hold a 0, and its properties are written once.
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
    // The static_casts rely on classId to tell the concrete class. Each init call also selects the
    // union member that which() reports on load, even when the values stored are all zero.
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

  // The Data has an order of its own, so its members are stored as a separate list of object
  // numbers rather than taken from the order of the type objects.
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
  // The builder takes further memory only if firstSegment runs out. It relies on fresh words being
  // zero, because fields that are not set are not written.
  capnp::MallocMessageBuilder message(firstSegment);
  buildCapnProto(file, message);
  // A throw from the build comes before this line and so writes nothing. The stream's array must
  // have room for the whole message, as it cannot grow.
  capnp::writeMessage(out, message);
}

namespace {

// Copies the text, so that the result outlives the message, and takes the length from the reader,
// so that a NUL inside the text does not cut it short.
std::string capnpText(capnp::Text::Reader text) {
  return std::string(text.begin(), text.size());
}

}  // namespace

void loadCapnProto(kj::ArrayPtr<capnp::word const> words, File& file) {
  capnp::ReaderOptions options;
  options.traversalLimitInWords = words.size();  // no more than the input holds
  capnp::FlatArrayMessageReader message(words, options);
  auto const stored = message.getRoot<cp::Library>();
  Building building;
  building.library->name = capnpText(stored.getName());
  // Each list is fetched once and kept in a local. Cap'n Proto charges the traversal limit every
  // time a pointer is followed, so with the limit at the input's size a second fetch could throw.
  auto const sets = stored.getPropertySets();
  building.sets.reserve(sets.size());
  for (auto const set : sets) {
    auto built = std::make_shared<FcPropertySet>();
    built->name = capnpText(set.getName());
    for (auto const property : set.getProperties()) {
      // The build writes keys in ascending order, so the end is the right hint and insertion needs
      // no search. Keys out of order still land correctly, only slower, and a repeated key keeps
      // its first value.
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
  // Members are gathered in a local sequence first, so that a number that leads nowhere throws
  // before anything in file is changed.
  auto const indices = stored.getDataMembers();
  fc::Data::EntitySequence members;
  members.reserve(indices.size());
  for (auto const index : indices) {
    members.push_back(building.object(index));
  }
  file.data = std::make_shared<fc::Data>();
  file.data->addEntities(std::move(members));
  // Emplacing keeps an entry that already exists, so counts from an earlier use of file have to go
  // first or they would win over the stored ones.
  file.referenceCounts.clear();
  auto hint = file.referenceCounts.end();
  for (auto const count : stored.getCounts()) {
    hint = file.referenceCounts.emplace_hint(
        hint, guidFrom(count.getGuidLow(), count.getGuidHigh()), count.getCount());
  }
  // Given away last, after the final lookup through building.
  file.library = std::move(building.library);
}

}  // namespace orv::bench::peers
