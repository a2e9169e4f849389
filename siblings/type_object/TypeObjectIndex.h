// orv::type::TypeObjectIndex: where a File holds the type objects of each GUID, in its library's
// list and in its Data, so that File's changes by GUID cost the same in a file of a million type
// objects as in one of ten.
//
// Not thread-safe: only File's change operations use it, serialized by the file's owner. Part
// of File, not of its interface (File.h holds one, hence installed).
//
// A type object in the list that the Data holds once or not at all, the rule, is one 8-byte
// slot of a PositionTable: its list position and whether the Data holds it; the GUID is read
// from the list. One slot per hash value at most: a further type object of the same GUID, or of
// another GUID whose hash shares the table's bits, is a Place in an ordered map beside it, and
// so is a type object that only the Data holds, or holds more than once. A file whose GUIDs repeat
// or collide thus makes no probe longer, and the map's cost is logarithmic whatever its keys.
//
// It describes one library and one Data (by identity, so a replaced one is seen even at the old
// one's address), the size of the list and the Data's change count; when any of them differ it
// is rebuilt from both, in one pass over each. Every place is checked against the list before it
// is handed out (the element there has the GUID, or is the very object indexed), and a place that
// fails makes it rebuild. What it cannot see is a list changed in place that keeps its size: File
// then compares what the Data answers with what the index says (File.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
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

  // The hash the index files `guid` under; the calls below take it, so that one change of the
  // file computes it once.
  static std::size_t hashOf(Guid const& guid) { return std::hash<Guid>{}(guid); }

  // The places of `guid`'s type objects in `library` (which may be null) and `data`, checked: at
  // distinct list positions, each holding a type object of `guid`. Rebuilds the index first when
  // it may not describe those two as they are now, or when a place fails its check.
  std::vector<Place> placesOf(Library const& library, std::shared_ptr<fc::Data> const& data,
                              Guid const& guid, std::size_t hash);

  // A change of the File, told step by step while the list is as placesOf saw it (but for the
  // changes told): from beginChange until commit the index counts as not describing the file,
  // so that an exception in between leaves it to be rebuilt.
  void beginChange() { current = false; }
  // `guid` has no place any more.
  void erase(Library const& library, Guid const& guid, std::size_t hash);
  // `place` of `guid`: at a list position (`library` holds it there), or in the Data only.
  void insert(Library const& library, Guid const& guid, std::size_t hash, Place const& place);
  // The list's element `typeObject` moved from `from` to `to`.
  void moved(fc::core::kernel::FcTypeObject const& typeObject, std::size_t from, std::size_t to);
  // The change is done: the index describes `library` and `data` as they are now, unless a
  // step found it wrong, in which case the next placesOf rebuilds it.
  void commit(Library const& library, std::shared_ptr<fc::Data> const& data);

  // The next placesOf rebuilds the index.
  void forget() { current = false; }

 private:
  // A place of the map: by GUID, then list position (kNotInLibrary last), then object.
  struct OtherKey {
    Guid guid;
    std::size_t libraryPosition = kNotInLibrary;
    fc::core::kernel::FcTypeObject const* typeObject = nullptr;
  };
  struct OtherOrder {
    bool operator()(OtherKey const& a, OtherKey const& b) const {
      if (a.guid != b.guid) {
        return a.guid < b.guid;
      }
      if (a.libraryPosition != b.libraryPosition) {
        return a.libraryPosition < b.libraryPosition;
      }
      return std::less<>{}(a.typeObject, b.typeObject);
    }
  };
  using Others = std::map<OtherKey, std::size_t, OtherOrder>;  // the place's Data count

  bool describes(Library const& library, std::shared_ptr<fc::Data> const& data) const;
  void rebuild(Library const& library, std::shared_ptr<fc::Data> const& data);
  // The Data's occurrences that the list's matching prefix did not account for, while rebuilding.
  void addDataOccurrences(Library const& library,
                          std::vector<fc::core::kernel::FcTypeObject const*> const& rest);
  // The first place of the map for `guid`.
  Others::iterator firstOther(Guid const& guid) { return others.lower_bound(OtherKey{guid, 0}); }
  // Appends `guid`'s places to `found`; false when the index is stale: a slot names a list
  // element that is gone or is not the one indexed, or a place of the map is not where it says.
  // Places never share a list position: the index gives each position one place, and its changes
  // move a place only to the position of one that went.
  bool collect(Library const& library, fc::Data const& data, Guid const& guid, std::size_t hash,
               std::vector<Place>& found);
  // Whether the Data holds `element`, found in a slot of the Data's flag under another GUID's
  // hash bits, as often as the index says: a slot's element that an owner put there in place of
  // the one indexed is held less often, or also counted by a place of the map.
  bool holdsAsIndexed(fc::Data const& data, fc::core::kernel::FcTypeObject const& element);

  fc::PositionTable listed;  // the flag: the Data holds the element once
  Others others;
  // What the index was made for (see describes).
  std::weak_ptr<fc::core::kernel::FcProjectLibrary> indexedLibrary;
  std::weak_ptr<fc::Data> indexedData;
  std::size_t indexedSize = 0;
  std::uint64_t indexedChanges = 0;
  bool current = false;
  // A step of the change in progress found the index wrong.
  bool wrong = false;
};

}  // namespace orv::type
