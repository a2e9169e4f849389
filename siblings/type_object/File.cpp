#include "type_object/File.h"

#include <algorithm>
#include <vector>

namespace orv::type {
namespace {

using fc::core::kernel::FcTypeObject;
using Place = TypeObjectIndex::Place;

// Takes the type objects at `places` out of the list `held`, telling `index` of every element
// that moves. With `keepSlot`, the first of them in the list stays where it is, for the caller to
// overwrite, and its position is the result (kNotInLibrary when the list held none).
std::size_t takeOutOfList(std::vector<std::shared_ptr<FcTypeObject>>& held, TypeObjectIndex& index,
                          std::vector<Place>& places, bool keepSlot) {
  // From the back of the list: the last element, which fills each gap, is then never one of
  // those still to go.
  std::sort(places.begin(), places.end(),
            [](Place const& a, Place const& b) { return a.libraryPosition > b.libraryPosition; });
  std::size_t const slot =
      keepSlot && !places.empty() ? places.back().libraryPosition : TypeObjectIndex::kNotInLibrary;
  for (Place const& place : places) {
    std::size_t const at = place.libraryPosition;
    if (at == TypeObjectIndex::kNotInLibrary || at == slot) {
      continue;
    }
    std::size_t const last = held.size() - 1;
    if (at != last) {
      held[at] = std::move(held[last]);
      if (held[at]) {
        index.moved(*held[at], last, at);
      }
    }
    held.pop_back();
  }
  return slot;
}

// Takes the type objects at `places` out of `data`, as often as it holds each. Only their
// addresses are used: the list may have released them already.
void takeOutOfData(fc::Data& data, TypeObjectIndex& index, std::vector<Place> const& places) {
  for (Place const& place : places) {
    for (std::size_t i = 0; i < place.dataCount; ++i) {
      if (!data.removeEntity(place.typeObject)) {
        index.noteWrong();
      }
    }
  }
}

}  // namespace

void File::addTypeObject(std::shared_ptr<FcTypeObject> const& typeObject, bool replace) {
  if (!typeObject) {
    return;
  }
  // Our own reference first: the argument may be an element of library->typeObjects, which the
  // replacement below overwrites or moves, leaving it dangling.
  std::shared_ptr<FcTypeObject> added = typeObject;
  if (!library) {
    library = std::make_shared<fc::core::kernel::FcProjectLibrary>();
  }
  Guid const guid = added->guid;
  auto places = index.placesOf(library, data, guid);
  if (!places.empty() && !replace) {
    return;
  }
  index.beginChange();
  auto& held = library->typeObjects;
  std::size_t at = TypeObjectIndex::kNotInLibrary;
  if (!places.empty()) {
    index.erase(library, guid);
    at = takeOutOfList(held, index, places, true);
    takeOutOfData(*data, index, places);
  }
  if (at == TypeObjectIndex::kNotInLibrary) {
    held.push_back(added);
    at = held.size() - 1;
  } else {
    held[at] = added;
  }
  index.insert(library, guid, Place{added.get(), at, 1});
  data->addEntity(std::move(added));
  index.commit(library, data);
}

void File::deleteTypeObject(Guid const& guid) {
  // Copy first: `guid` may refer into an entity that is about to be released.
  Guid const key = guid;
  auto places = index.placesOf(library, data, key);
  if (places.empty()) {
    return;
  }
  index.beginChange();
  index.erase(library, key);
  if (library) {
    (void)takeOutOfList(library->typeObjects, index, places, false);
  }
  takeOutOfData(*data, index, places);
  index.commit(library, data);
}

}  // namespace orv::type
