#include "type_object/File.h"

#include <algorithm>
#include <functional>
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

// Takes the type objects at `places` out of `data`, every occurrence of each. False when the
// Data held one of them other than the places say: the index was stale, an owner having changed
// the list in place. Only their addresses are used: the list may have released them already.
bool takeOutOfData(fc::Data& data, std::vector<Place> places) {
  // The places of one object, whatever their order, count together.
  std::sort(places.begin(), places.end(), [](Place const& a, Place const& b) {
    return std::less<>{}(a.typeObject, b.typeObject);
  });
  bool agreed = true;
  for (auto first = places.begin(); first != places.end();) {
    std::size_t claimed = 0;
    auto last = first;
    for (; last != places.end() && last->typeObject == first->typeObject; ++last) {
      claimed += last->dataCount;
    }
    agreed = data.removeEveryOccurrence(first->typeObject) == claimed && agreed;
    first = last;
  }
  return agreed;
}

// Takes every type object of `guid` out of the list and the Data, starting from `places`
// (placesOf's, not empty). With `keepSlot`, the first of them in the list stays, for the caller
// to overwrite; its position is the result (kNotInLibrary when the list held none). When the
// Data's answers contradict the index, a rebuilt index finds what is left, so that no type object
// of `guid` stays in the Data whatever the owner did to the list.
std::size_t takeOut(TypeObjectIndex& index, TypeObjectIndex::Library const& library,
                    std::shared_ptr<fc::Data> const& data, Guid const& guid, std::size_t hash,
                    std::vector<Place> places, bool keepSlot) {
  std::size_t slot = TypeObjectIndex::kNotInLibrary;
  for (int pass = 0; pass < 2 && !places.empty(); ++pass) {
    index.beginChange();
    index.erase(library, guid, hash);
    if (library) {
      slot = takeOutOfList(library->typeObjects, index, places, keepSlot);
    }
    bool const agreed = takeOutOfData(*data, places);
    index.commit(library, data);
    if (agreed) {
      break;
    }
    // The second pass works from a rebuilt index, which is exact: one more is never needed.
    index.forget();
    places = index.placesOf(library, data, guid, hash);
  }
  return slot;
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
  std::size_t const hash = TypeObjectIndex::hashOf(guid);
  auto places = index.placesOf(library, data, guid, hash);
  if (!places.empty() && !replace) {
    return;
  }
  std::size_t at = TypeObjectIndex::kNotInLibrary;
  if (!places.empty()) {
    at = takeOut(index, library, data, guid, hash, std::move(places), true);
  }
  index.beginChange();
  auto& held = library->typeObjects;
  if (at == TypeObjectIndex::kNotInLibrary) {
    held.push_back(added);
    at = held.size() - 1;
  } else {
    held[at] = added;
  }
  index.insert(library, guid, hash, Place{added.get(), at, 1});
  data->addEntity(std::move(added));
  index.commit(library, data);
}

void File::deleteTypeObject(Guid const& guid) {
  // Copy first: `guid` may refer into an entity that is about to be released.
  Guid const key = guid;
  std::size_t const hash = TypeObjectIndex::hashOf(key);
  auto places = index.placesOf(library, data, key, hash);
  if (!places.empty()) {
    (void)takeOut(index, library, data, key, hash, std::move(places), false);
  }
}

}  // namespace orv::type
