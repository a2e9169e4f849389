#include "type_object/TypeObjectIndex.h"

#include <unordered_map>

namespace orv::type {
namespace {

using fc::PositionTable;
using fc::core::kernel::FcTypeObject;

// Whether `indexed` was made from `now`'s object (the same control block: a later object at the
// old one's address is another one).
template <class T>
bool sameObject(std::weak_ptr<T> const& indexed, std::shared_ptr<T> const& now) {
  return !indexed.owner_before(now) && !now.owner_before(indexed);
}

// The slot's list element, or null when the list holds none there.
FcTypeObject const* elementAt(TypeObjectIndex::Library const& library,
                              PositionTable::Slot const& slot) {
  if (!library || slot.position() >= library->typeObjects.size()) {
    return nullptr;
  }
  return library->typeObjects[slot.position()].get();
}

// The one slot with `hash`'s bits, if any.
PositionTable::Slot* slotOf(PositionTable& table, std::size_t hash) {
  return table.find(hash, [](PositionTable::Slot const&) { return true; });
}

}  // namespace

bool TypeObjectIndex::holdsAsIndexed(fc::Data const& data, FcTypeObject const& element) {
  std::size_t claimed = 1;  // the slot's flag
  for (auto it = firstOther(element.guid); it != others.end() && it->first.guid == element.guid;
       ++it) {
    if (it->first.typeObject == &element) {
      claimed += it->second;
    }
  }
  return data.occurrences(&element) == claimed;
}

bool TypeObjectIndex::collect(Library const& library, fc::Data const& data, Guid const& guid,
                              std::size_t hash, std::vector<Place>& found) {
  if (PositionTable::Slot* slot = slotOf(listed, hash)) {
    FcTypeObject const* element = elementAt(library, *slot);
    if (!element) {
      return false;
    }
    if (element->guid == guid) {
      found.push_back(Place{element, slot->position(), slot->flag() ? 1u : 0u});
    } else if (!PositionTable::sameBits(hashOf(element->guid), hash)) {
      return false;  // not the GUID whose slot this is: the element is not the one indexed
    } else if (slot->flag() && !holdsAsIndexed(data, *element)) {
      // Another GUID's slot, as it may be, or an element put in the place of one that the Data
      // holds and that no other place names: only the Data can tell.
      return false;
    }
  }
  for (auto it = firstOther(guid); it != others.end() && it->first.guid == guid; ++it) {
    Place const place{it->first.typeObject, it->first.libraryPosition, it->second};
    // A list element is looked at only once it is known to be the one indexed: the index's own
    // pointer may be to an object that an owner's change released. One that only the Data holds
    // is alive: the Data has not changed since.
    bool const listedThere =
        place.libraryPosition == kNotInLibrary ||
        (library && place.libraryPosition < library->typeObjects.size() &&
         library->typeObjects[place.libraryPosition].get() == place.typeObject);
    if (!listedThere || place.typeObject->guid != guid) {
      return false;
    }
    found.push_back(place);
  }
  return true;
}

std::vector<TypeObjectIndex::Place> TypeObjectIndex::placesOf(Library const& library,
                                                              std::shared_ptr<fc::Data> const& data,
                                                              Guid const& guid, std::size_t hash) {
  if (!describes(library, data)) {
    rebuild(library, data);
  }
  std::vector<Place> found;
  if (!collect(library, *data, guid, hash, found)) {
    // The owner moved, replaced or renamed type objects: start afresh, and trust the new index.
    rebuild(library, data);
    found.clear();
    (void)collect(library, *data, guid, hash, found);
  }
  return found;
}

void TypeObjectIndex::erase(Library const& library, Guid const& guid, std::size_t hash) {
  if (auto* slot = listed.find(hash, [&](PositionTable::Slot const& candidate) {
        FcTypeObject const* element = elementAt(library, candidate);
        return element && element->guid == guid;
      })) {
    listed.erase(slot);
  }
  auto first = firstOther(guid);
  auto last = first;
  while (last != others.end() && last->first.guid == guid) {
    ++last;
  }
  others.erase(first, last);
}

void TypeObjectIndex::insert(Library const& library, Guid const& guid, std::size_t hash,
                             Place const& place) {
  bool const inTable = place.libraryPosition != kNotInLibrary && place.dataCount <= 1 && library &&
                       place.libraryPosition < library->typeObjects.size() &&
                       library->typeObjects[place.libraryPosition].get() == place.typeObject &&
                       listed.insertUnique(hash, place.libraryPosition, place.dataCount == 1);
  if (!inTable) {
    others.emplace(OtherKey{guid, place.libraryPosition, place.typeObject}, place.dataCount);
  }
}

void TypeObjectIndex::moved(FcTypeObject const& typeObject, std::size_t from, std::size_t to) {
  if (auto* slot = listed.find(hashOf(typeObject.guid), [&](PositionTable::Slot const& candidate) {
        return candidate.position() == from;
      })) {
    slot->setPosition(to);
    return;
  }
  auto node = others.extract(OtherKey{typeObject.guid, from, &typeObject});
  if (node.empty()) {
    wrong = true;
    return;
  }
  node.key().libraryPosition = to;
  others.insert(std::move(node));
}

void TypeObjectIndex::commit(Library const& library, std::shared_ptr<fc::Data> const& data) {
  if (wrong) {
    return;
  }
  if (!sameObject(indexedLibrary, library)) {
    indexedLibrary = library;
  }
  if (!sameObject(indexedData, data)) {
    indexedData = data;
  }
  indexedSize = library ? library->typeObjects.size() : 0;
  indexedChanges = data->changeCount();
  current = true;
}

bool TypeObjectIndex::describes(Library const& library,
                                std::shared_ptr<fc::Data> const& data) const {
  return current && sameObject(indexedLibrary, library) && sameObject(indexedData, data) &&
         indexedChanges == data->changeCount() &&
         (library ? library->typeObjects.size() : 0) == indexedSize;
}

void TypeObjectIndex::rebuild(Library const& library, std::shared_ptr<fc::Data> const& data) {
  current = false;
  wrong = false;
  listed.clear();
  others.clear();
  static std::vector<std::shared_ptr<FcTypeObject>> const noList;
  auto const& held = library ? library->typeObjects : noList;
  // The Data's type objects in storage order: as a rule the list's first elements in the same
  // order (the file appends to both), which need no lookup; only the rest is looked for.
  std::size_t matched = 0;
  std::vector<FcTypeObject const*> rest;
  (void)data->anyEntity([&](fc::FcBase const& entity) {
    if (fc::isTypeObjectClassId(entity.classId())) {
      auto const* typeObject = static_cast<FcTypeObject const*>(&entity);
      if (rest.empty() && matched < held.size() && held[matched].get() == typeObject) {
        ++matched;
      } else {
        rest.push_back(typeObject);
      }
    }
    return false;
  });
  listed.reserve(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    // An element held twice in the list is held by the Data once: the first of them says so.
    bool const inData = i < matched;
    if (held[i]) {
      Guid const& guid = held[i]->guid;
      if (!listed.insertUnique(hashOf(guid), i, inData)) {
        others.emplace(OtherKey{guid, i, held[i].get()}, inData ? 1u : 0u);
      }
    }
  }
  addDataOccurrences(library, rest);
  commit(library, data);
}

void TypeObjectIndex::addDataOccurrences(Library const& library,
                                         std::vector<FcTypeObject const*> const& rest) {
  // Those not in a slot: how often the Data holds each, for the map's places below.
  std::unordered_map<FcTypeObject const*, std::size_t> unplaced;
  for (FcTypeObject const* typeObject : rest) {
    auto* slot = listed.find(hashOf(typeObject->guid), [&](PositionTable::Slot const& candidate) {
      return elementAt(library, candidate) == typeObject;
    });
    if (slot && !slot->flag()) {
      slot->setFlag(true);
    } else if (slot) {
      // Held by the Data twice: a place of the map, with its count.
      others.emplace(OtherKey{typeObject->guid, slot->position(), typeObject}, 2);
      listed.erase(slot);
    } else {
      ++unplaced[typeObject];
    }
  }
  if (unplaced.empty()) {
    return;
  }
  // The first list place of each counts its Data occurrences (the map is in list order within
  // each GUID); the others are places of the Data alone.
  for (auto& [key, dataCount] : others) {
    if (auto found = unplaced.find(key.typeObject); found != unplaced.end()) {
      dataCount += found->second;
      unplaced.erase(found);
    }
  }
  for (auto const& [typeObject, count] : unplaced) {
    others.emplace(OtherKey{typeObject->guid, kNotInLibrary, typeObject}, count);
  }
}

}  // namespace orv::type
