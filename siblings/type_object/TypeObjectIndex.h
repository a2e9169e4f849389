// orv::type::TypeObjectIndex: where a File holds the type objects of each GUID, in its library's
// list and in its Data, so that File's changes by GUID cost the same in a file of a million type
// objects as in one of ten.
//
// Not thread-safe: only File's change operations use it, serialized by the file's owner. Part
// of File, not of its interface (File.h holds one, hence installed).
//
// A type object in the list that the Data holds once or not at all, the rule, is one 8-byte
// slot of a PositionTable: its list position and whether the Data holds it; the GUID is read
// from the list. Everything else (a type object only the Data holds, one that it holds more than
// once, a list position beyond the table's reach) is a Place in a map beside it.
//
// It trusts only what it can see is unchanged: it describes one library and one Data (by
// identity, so a replaced one is seen even at the old one's address), the list's size and
// buffer, and the Data's change count; when any of them differ it is rebuilt from both, in one
// pass over each. A place is checked against the list before it is handed out, and a list
// element found where the index has another GUID's place makes it rebuild. What it cannot see
// is File.h's to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"
#include "foundation_classes/PositionTable.h"

namespace orv::type {

class TypeObjectIndex {
 public:
  using Library = std::shared_ptr<fc::core::kernel::FcProjectLibrary>;
  static constexpr std::size_t kNotInLibrary = std::numeric_limits<std::size_t>::max();

  // One type object of a GUID: where the library's list holds it, and how often the Data does.
  struct Place {
    fc::core::kernel::FcTypeObject const* typeObject = nullptr;
    std::size_t libraryPosition = kNotInLibrary;
    std::size_t dataCount = 0;
  };

  // The places of `guid`'s type objects in `library` (which may be null) and `data`, checked;
  // rebuilds the index first when it may not describe those two as they are now.
  std::vector<Place> placesOf(Library const& library, std::shared_ptr<fc::Data> const& data,
                              Guid const& guid);

  // A change of the File, told step by step while the list is as placesOf saw it (but for the
  // changes told): from beginChange until commit the index counts as not describing the file,
  // so that an exception in between leaves it to be rebuilt.
  void beginChange() { current = false; }
  // `guid` has no place any more.
  void erase(Library const& library, Guid const& guid);
  // `place` of `guid`: at a list position (`library` holds it there), or in the Data only.
  void insert(Library const& library, Guid const& guid, Place const& place);
  // The list's element `typeObject` moved from `from` to `to`.
  void moved(fc::core::kernel::FcTypeObject const& typeObject, std::size_t from, std::size_t to);
  // A step found the file other than the index said (the Data did not hold a place's object).
  void noteWrong() { wrong = true; }
  // The change is done: the index describes `library` and `data` as they are now, unless a
  // step found it wrong, in which case the next placesOf rebuilds it.
  void commit(Library const& library, std::shared_ptr<fc::Data> const& data);

  // The next placesOf rebuilds the index.
  void forget() { current = false; }

 private:
  bool describes(Library const& library, std::shared_ptr<fc::Data> const& data) const;
  void rebuild(Library const& library, std::shared_ptr<fc::Data> const& data);
  // One more occurrence of `typeObject` in the Data, while rebuilding.
  void addDataOccurrence(Library const& library, fc::core::kernel::FcTypeObject const& typeObject);
  // Appends `guid`'s places to `found`; false when a slot names a list element that is gone or
  // carries another GUID than the slot says (the index is stale).
  bool collect(Library const& library, Guid const& guid, std::vector<Place>& found);

  fc::PositionTable listed;  // the flag: the Data holds the element once
  std::unordered_multimap<Guid, Place> others;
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
