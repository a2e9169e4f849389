#include "type_object/File.h"

#include <algorithm>
#include <functional>
#include <iterator>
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

// The Data's part of a replacement: `added` takes the first place in the Data that any old type
// object of `places` holds, in one step of the Data, so that a query on another thread finds the
// GUID throughout. False when the Data held one of them other than the places say: the index was
// stale. Only their addresses are used: the list may have released them already.
bool replaceInData(fc::Data& data, std::vector<Place> places,
                   std::shared_ptr<FcTypeObject> const& added) {
  // The places of one object, whatever their order, count together.
  std::sort(places.begin(), places.end(), [](Place const& a, Place const& b) {
    return std::less<>{}(a.typeObject, b.typeObject);
  });
  std::vector<fc::FcBase const*> olds;
  std::vector<std::size_t> claimed;
  for (Place const& place : places) {
    if (olds.empty() || olds.back() != place.typeObject) {
      olds.push_back(place.typeObject);
      claimed.push_back(0);
    }
    claimed.back() += place.dataCount;
  }
  std::vector<std::size_t> held(olds.size());
  data.replaceEntities(olds, added, held);
  return held == claimed;
}

// Takes every type object of `guid` out of the list and the Data, starting from `places`
// (placesOf's, not empty). When the Data's answers contradict the index, a rebuilt index finds
// what is left, so that no type object of `guid` stays in the Data whatever the owner did to the
// list.
void takeOut(TypeObjectIndex& index, TypeObjectIndex::Library const& library,
             std::shared_ptr<fc::Data> const& data, Guid const& guid, std::size_t hash,
             std::vector<Place> places) {
  for (int pass = 0; pass < 2 && !places.empty(); ++pass) {
    index.beginChange();
    index.erase(library, guid, hash);
    if (library) {
      (void)takeOutOfList(library->typeObjects, index, places, false);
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
  // The Data first, in one step of its own: queries read it on other threads, and must find the
  // GUID throughout. Then the list (the owner's, read under its serialization), whose room is
  // taken before: lack of memory leaves both as they were, or both changed (an index told of no
  // commit is rebuilt by the next call).
  index.beginChange();
  auto& held = library->typeObjects;
  if (held.size() == held.capacity()) {
    held.reserve(std::max<std::size_t>(16, 2 * held.capacity()));
  }
  // A new GUID is added as any entity: the Data then keeps no positions until its first removal.
  bool agreed = true;  // a new GUID always agrees
  if (places.empty()) {
    data->addEntity(added);
  } else {
    agreed = replaceInData(*data, places, added);
  }
  std::size_t at = TypeObjectIndex::kNotInLibrary;
  if (!places.empty()) {
    index.erase(library, guid, hash);
    at = takeOutOfList(held, index, places, true);
  }
  if (at == TypeObjectIndex::kNotInLibrary) {
    held.push_back(added);  // room taken above
    at = held.size() - 1;
  } else {
    held[at] = added;
  }
  index.insert(library, guid, hash, Place{added.get(), at, 1});
  index.commit(library, data);
  if (!agreed) {
    // The index was stale (an owner changed the list in place). A rebuilt one is exact: every
    // other element of the GUID leaves the list, and the Data holds `added` alone for it, once.
    index.forget();
    auto rest = index.placesOf(library, data, guid, hash);
    std::vector<Place> others;
    std::copy_if(rest.begin(), rest.end(), std::back_inserter(others), [&](Place const& place) {
      return place.typeObject != added.get() || place.libraryPosition != at;
    });
    index.beginChange();
    (void)takeOutOfList(held, index, others, false);
    (void)replaceInData(*data, std::move(rest), added);
    index.forget();  // `added` may have moved in the list: the next call rebuilds
  }
}

void File::deleteTypeObject(Guid const& guid) {
  // Copy first: `guid` may refer into an entity that is about to be released.
  Guid const key = guid;
  std::size_t const hash = TypeObjectIndex::hashOf(key);
  auto places = index.placesOf(library, data, key, hash);
  if (!places.empty()) {
    takeOut(index, library, data, key, hash, std::move(places));
  }
}

}  // namespace orv::type
