// orv::type::TypeObjectIndex: where a File holds the type objects of each GUID, in its library's
// list and in its Data, so that File's changes by GUID cost the same in a file of a million type
// objects as in one of ten.
//
// Not thread-safe: only File's change operations use it, serialized by the file's owner. Part
// of File, not of its interface (File.h holds one, hence installed).
//
// The places are kept in one open-addressed table (linear probing, backward-shift removal) rather
// than in std::unordered_multimap: a node per type object, and a bucket array apart from the
// nodes, cost two to three cache misses per step in a file of 100000 type objects, which made
// filling a file take 1.8 times as long per type object as in one of 1000 (BM_FillByUsages).
//
// It trusts only what it can see is unchanged: it describes one library and one Data (by
// identity, so a replaced one is seen even at the old one's address), the list's size and
// buffer, and the Data's change count; when any of them differ it is rebuilt from both, in
// one pass over each. A place found is checked against the list, and against the type object's
// guid, before it is handed out. What it cannot see is File.h's to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"

namespace orv::type {

class TypeObjectIndex {
 public:
  static constexpr std::size_t kNotInLibrary = std::numeric_limits<std::size_t>::max();

  // One type object of a GUID: where the library's list holds it, and how often the Data does.
  struct Place {
    fc::core::kernel::FcTypeObject const* typeObject = nullptr;
    std::size_t libraryPosition = kNotInLibrary;
    std::size_t dataCount = 0;
  };

  // The places of `guid`'s type objects in `library` (which may be null) and `data`, checked;
  // rebuilds the index first when it may not describe those two as they are now.
  std::vector<Place> placesOf(std::shared_ptr<fc::core::kernel::FcProjectLibrary> const& library,
                              std::shared_ptr<fc::Data> const& data, Guid const& guid);

  // A change of the File, told step by step: from beginChange until commit the index counts as
  // not describing the file, so that an exception in between leaves it to be rebuilt.
  void beginChange() { current = false; }
  // `guid` has no place any more.
  void erase(Guid const& guid);
  void insert(Guid const& guid, Place const& place);
  // The list's element `typeObject` moved from `from` to `to`.
  void moved(fc::core::kernel::FcTypeObject const& typeObject, std::size_t from, std::size_t to);
  // The change is done: the index describes `library` and `data` as they are now, unless a
  // step found it wrong, in which case the next placesOf rebuilds it.
  void commit(std::shared_ptr<fc::core::kernel::FcProjectLibrary> const& library,
              std::shared_ptr<fc::Data> const& data);

  // The next placesOf rebuilds the index.
  void forget() { current = false; }

 private:
  bool describes(std::shared_ptr<fc::core::kernel::FcProjectLibrary> const& library,
                 std::shared_ptr<fc::Data> const& data) const;
  void rebuild(std::shared_ptr<fc::core::kernel::FcProjectLibrary> const& library,
               std::shared_ptr<fc::Data> const& data);

  // One GUID's place, or an empty slot (a null typeObject). A GUID with several places has a
  // slot for each.
  struct Slot {
    Guid guid;
    Place place;
  };
  // Where `guid`'s probe starts; the table must not be empty.
  std::size_t home(Guid const& guid) const;
  // The first slot from `guid`'s home on that holds `guid` and satisfies `match`, or null.
  template <class Match>
  Slot* find(Guid const& guid, Match match);
  // Room for `count` places without growing.
  void reserve(std::size_t count);
  void eraseAt(std::size_t at);

  // Empty, or a power of two in size, never more than three quarters used.
  std::vector<Slot> slots;
  std::size_t used = 0;
  // What the index was made for (see describes).
  std::weak_ptr<fc::core::kernel::FcProjectLibrary> indexedLibrary;
  std::weak_ptr<fc::Data> indexedData;
  void const* indexedBuffer = nullptr;
  std::size_t indexedSize = 0;
  std::uint64_t indexedChanges = 0;
  bool current = false;
  // A step of the change in progress found the index wrong.
  bool wrong = false;
};

}  // namespace orv::type
