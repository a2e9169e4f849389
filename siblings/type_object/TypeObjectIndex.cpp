#include "type_object/TypeObjectIndex.h"

#include <algorithm>
#include <functional>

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

std::size_t hashOf(Guid const& guid) {
  return std::hash<Guid>{}(guid);
}

// The slot's list element, or null when the list holds none there.
FcTypeObject const* elementAt(TypeObjectIndex::Library const& library,
                              PositionTable::Slot const& slot) {
  if (!library || slot.position() >= library->typeObjects.size()) {
    return nullptr;
  }
  return library->typeObjects[slot.position()].get();
}

}  // namespace

bool TypeObjectIndex::collect(Library const& library, Guid const& guid, std::vector<Place>& found) {
  std::size_t const hash = hashOf(guid);
  bool stale = false;
  (void)listed.find(hash, [&](PositionTable::Slot const& slot) {
    FcTypeObject const* element = elementAt(library, slot);
    if (!element) {
      stale = true;
    } else if (element->guid == guid) {
      found.push_back(Place{element, slot.position(), slot.flag() ? 1u : 0u});
    } else if (!PositionTable::sameBits(hashOf(element->guid), hash)) {
      stale = true;  // not a GUID sharing the hash bits: the element is not the one indexed
    }
    return stale;
  });
  auto [first, last] = others.equal_range(guid);
  for (auto it = first; it != last && !stale; ++it) {
    Place const& place = it->second;
    // A list element is looked at only once it is known to be the one indexed: the index's own
    // pointer may be to an object that an owner's change released.
    bool const listedThere =
        place.libraryPosition == kNotInLibrary ||
        (library && place.libraryPosition < library->typeObjects.size() &&
         library->typeObjects[place.libraryPosition].get() == place.typeObject);
    stale = !listedThere || place.typeObject->guid != guid;
    found.push_back(place);
  }
  return !stale;
}

std::vector<TypeObjectIndex::Place> TypeObjectIndex::placesOf(Library const& library,
                                                              std::shared_ptr<fc::Data> const& data,
                                                              Guid const& guid) {
  if (!describes(library, data)) {
    rebuild(library, data);
  }
  std::vector<Place> found;
  if (!collect(library, guid, found)) {
    // The owner moved, replaced or renamed type objects: start afresh, and trust the new index.
    rebuild(library, data);
    found.clear();
    (void)collect(library, guid, found);
  }
  return found;
}

void TypeObjectIndex::erase(Library const& library, Guid const& guid) {
  std::size_t const hash = hashOf(guid);
  while (auto* slot = listed.find(hash, [&](PositionTable::Slot const& candidate) {
    FcTypeObject const* element = elementAt(library, candidate);
    return element && element->guid == guid;
  })) {
    listed.erase(slot);
  }
  others.erase(guid);
}

void TypeObjectIndex::insert(Library const& library, Guid const& guid, Place const& place) {
  bool const inTable = place.libraryPosition != kNotInLibrary && place.dataCount <= 1 && library &&
                       place.libraryPosition < library->typeObjects.size() &&
                       library->typeObjects[place.libraryPosition].get() == place.typeObject &&
                       listed.insert(hashOf(guid), place.libraryPosition, place.dataCount == 1);
  if (!inTable) {
    others.emplace(guid, place);
  }
}

void TypeObjectIndex::moved(FcTypeObject const& typeObject, std::size_t from, std::size_t to) {
  if (auto* slot = listed.find(hashOf(typeObject.guid), [&](PositionTable::Slot const& candidate) {
        return candidate.position() == from;
      })) {
    slot->setPosition(to);
    return;
  }
  auto [first, last] = others.equal_range(typeObject.guid);
  auto place = std::find_if(first, last, [&](auto const& entry) {
    return entry.second.typeObject == &typeObject && entry.second.libraryPosition == from;
  });
  if (place == last) {
    wrong = true;
    return;
  }
  if (to <= PositionTable::kMaxPosition && place->second.dataCount <= 1 &&
      listed.insert(hashOf(typeObject.guid), to, place->second.dataCount == 1)) {
    others.erase(place);
  } else {
    place->second.libraryPosition = to;
  }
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
  indexedBuffer = library ? library->typeObjects.data() : nullptr;
  indexedSize = library ? library->typeObjects.size() : 0;
  indexedChanges = data->changeCount();
  current = true;
}

bool TypeObjectIndex::describes(Library const& library,
                                std::shared_ptr<fc::Data> const& data) const {
  if (!current || !sameObject(indexedLibrary, library) || !sameObject(indexedData, data) ||
      indexedChanges != data->changeCount()) {
    return false;
  }
  return !library || (library->typeObjects.data() == indexedBuffer &&
                      library->typeObjects.size() == indexedSize);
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
  (void)listed.reserve(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    // An element held twice in the list is held by the Data once: the first of them says so.
    bool const inData = i < matched;
    if (held[i] && !listed.insert(hashOf(held[i]->guid), i, inData)) {
      others.emplace(held[i]->guid, Place{held[i].get(), i, inData ? 1u : 0u});
    }
  }
  for (FcTypeObject const* typeObject : rest) {
    addDataOccurrence(library, *typeObject);
  }
  commit(library, data);
}

void TypeObjectIndex::addDataOccurrence(Library const& library, FcTypeObject const& typeObject) {
  auto* slot = listed.find(hashOf(typeObject.guid), [&](PositionTable::Slot const& candidate) {
    return elementAt(library, candidate) == &typeObject;
  });
  if (slot && !slot->flag()) {
    slot->setFlag(true);
    return;
  }
  if (slot) {
    // Held by the Data twice: a place with its count.
    others.emplace(typeObject.guid, Place{&typeObject, slot->position(), 2});
    listed.erase(slot);
    return;
  }
  auto [first, last] = others.equal_range(typeObject.guid);
  auto same = std::find_if(
      first, last, [&](auto const& entry) { return entry.second.typeObject == &typeObject; });
  if (same != last) {
    ++same->second.dataCount;
  } else {
    others.emplace(typeObject.guid, Place{&typeObject, kNotInLibrary, 1});
  }
}

}  // namespace orv::type
