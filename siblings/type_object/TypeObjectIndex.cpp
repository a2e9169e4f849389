#include "type_object/TypeObjectIndex.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace orv::type {
namespace {

using fc::core::kernel::FcProjectLibrary;
using fc::core::kernel::FcTypeObject;

// Whether `indexed` was made from `now`'s object (the same control block: a later object at the
// old one's address is another one).
template <class T>
bool sameObject(std::weak_ptr<T> const& indexed, std::shared_ptr<T> const& now) {
  return !indexed.owner_before(now) && !now.owner_before(indexed);
}

constexpr std::size_t kFirstTableSize = 16;

}  // namespace

std::size_t TypeObjectIndex::home(Guid const& guid) const {
  return std::hash<Guid>{}(guid) & (slots.size() - 1);
}

template <class Match>
TypeObjectIndex::Slot* TypeObjectIndex::find(Guid const& guid, Match match) {
  if (slots.empty()) {
    return nullptr;
  }
  // A GUID's slots all lie between its home and the next empty slot.
  for (std::size_t at = home(guid);; at = (at + 1) & (slots.size() - 1)) {
    Slot& slot = slots[at];
    if (!slot.place.typeObject) {
      return nullptr;
    }
    if (slot.guid == guid && match(slot.place)) {
      return &slot;
    }
  }
}

void TypeObjectIndex::reserve(std::size_t count) {
  std::size_t size = slots.empty() ? kFirstTableSize : slots.size();
  while (count > size / 4 * 3) {
    size *= 2;
  }
  if (size == slots.size()) {
    return;
  }
  std::vector<Slot> old(size);
  old.swap(slots);
  used = 0;
  for (Slot const& slot : old) {
    if (slot.place.typeObject) {
      insert(slot.guid, slot.place);
    }
  }
}

void TypeObjectIndex::insert(Guid const& guid, Place const& place) {
  reserve(used + 1);
  std::size_t at = home(guid);
  while (slots[at].place.typeObject) {
    at = (at + 1) & (slots.size() - 1);
  }
  slots[at] = {guid, place};
  ++used;
}

void TypeObjectIndex::eraseAt(std::size_t at) {
  // Backward shift: each later slot of the run that may stand at `at` (its home is not between
  // `at` and itself) moves back into the gap, so that no probe meets an empty slot before its
  // GUID's last place.
  std::size_t const mask = slots.size() - 1;
  for (std::size_t next = (at + 1) & mask; slots[next].place.typeObject; next = (next + 1) & mask) {
    std::size_t const wanted = home(slots[next].guid);
    bool const staysBehind =
        at <= next ? (at < wanted && wanted <= next) : (at < wanted || wanted <= next);
    if (!staysBehind) {
      slots[at] = slots[next];
      at = next;
    }
  }
  slots[at] = Slot{};
  --used;
}

void TypeObjectIndex::erase(Guid const& guid) {
  while (Slot* slot = find(guid, [](Place const&) { return true; })) {
    eraseAt(static_cast<std::size_t>(slot - slots.data()));
  }
}

std::vector<TypeObjectIndex::Place> TypeObjectIndex::placesOf(
    std::shared_ptr<FcProjectLibrary> const& library, std::shared_ptr<fc::Data> const& data,
    Guid const& guid) {
  if (!describes(library, data)) {
    rebuild(library, data);
  }
  std::vector<Place> found;
  bool wrongPlace = false;
  (void)find(guid, [&](Place const& place) {
    // A list element is looked at only once it is known to be the one indexed: the index's own
    // pointer may be to an object that an owner's change released.
    bool const listed = place.libraryPosition == kNotInLibrary ||
                        (library && place.libraryPosition < library->typeObjects.size() &&
                         library->typeObjects[place.libraryPosition].get() == place.typeObject);
    wrongPlace = !listed || place.typeObject->guid != guid;
    found.push_back(place);
    return wrongPlace;
  });
  if (wrongPlace) {
    // The owner moved, replaced or renamed type objects: start afresh, and trust the new index.
    rebuild(library, data);
    found.clear();
    (void)find(guid, [&](Place const& place) {
      found.push_back(place);
      return false;
    });
  }
  return found;
}

void TypeObjectIndex::moved(FcTypeObject const& typeObject, std::size_t from, std::size_t to) {
  Slot* slot = find(typeObject.guid, [&](Place const& place) {
    return place.typeObject == &typeObject && place.libraryPosition == from;
  });
  if (!slot) {
    wrong = true;
    return;
  }
  slot->place.libraryPosition = to;
}

void TypeObjectIndex::commit(std::shared_ptr<FcProjectLibrary> const& library,
                             std::shared_ptr<fc::Data> const& data) {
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

bool TypeObjectIndex::describes(std::shared_ptr<FcProjectLibrary> const& library,
                                std::shared_ptr<fc::Data> const& data) const {
  if (!current || !sameObject(indexedLibrary, library) || !sameObject(indexedData, data) ||
      indexedChanges != data->changeCount()) {
    return false;
  }
  return !library || (library->typeObjects.data() == indexedBuffer &&
                      library->typeObjects.size() == indexedSize);
}

void TypeObjectIndex::rebuild(std::shared_ptr<FcProjectLibrary> const& library,
                              std::shared_ptr<fc::Data> const& data) {
  current = false;
  wrong = false;
  slots.clear();
  used = 0;
  if (library) {
    auto const& held = library->typeObjects;
    reserve(held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (held[i]) {
        insert(held[i]->guid, Place{held[i].get(), i, 0});
      }
    }
  }
  (void)data->anyEntity([this](fc::FcBase const& entity) {
    auto const id = entity.classId();
    if (id < fc::kFirstTypeObjectClassId || id > fc::kLastTypeObjectClassId) {
      return false;
    }
    auto const& typeObject = static_cast<FcTypeObject const&>(entity);
    if (Slot* same = find(typeObject.guid,
                          [&](Place const& place) { return place.typeObject == &typeObject; })) {
      ++same->place.dataCount;
    } else {
      insert(typeObject.guid, Place{&typeObject, kNotInLibrary, 1});
    }
    return false;
  });
  commit(library, data);
}

}  // namespace orv::type
