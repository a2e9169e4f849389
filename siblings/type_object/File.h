// orv::type::File: the base type-object file, a project library and the Data that holds its
// type objects.
//
// Not thread-safe: changes must be serialized by the owner; while nobody changes the file, its
// Data may be queried from many threads (see Data). Members are public and may be replaced
// wholesale by a reader; `data` is never left empty by this class.
//
// addTypeObject and deleteTypeObject find a GUID through an index of the file's own, so that
// each costs the same whatever the file's size. The index sees by itself, each costing one
// rebuild (linear in the file's size) at the next call: `library` or `data` replaced by other
// objects (read does), entities added or removed through the Data's own operations, and the
// library's list grown or shrunk (push_back, erase, clear: its size is what the index watches).
// Every other change needs invalidateIndex() before the next call: any change of
// `library->typeObjects` that leaves its size as it was (assigning an element or the whole list,
// swapping, reordering, an erase and a push_back), and changing the `guid` of a type object the
// file holds. Without it, a call may miss a list element so changed, and add a second one under
// its GUID to the list or leave it there; it never takes or overwrites a list element of another
// GUID, and, unless a guid was changed, the Data's own answers tell it when the index was stale:
// no type object of a GUID deleted or replaced stays in the Data. A null `data` is not allowed.
//
// The index takes at most PositionTable::kMaxSize (1.6 billion) type objects: with more, the
// calls throw std::length_error, as they may throw std::bad_alloc.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"
#include "type_object/TypeObjectExport.h"
#include "type_object/TypeObjectIndex.h"

namespace orv::type {

class ORV_TYPE_OBJECT_EXPORT File {
 public:
  File() = default;
  ~File() = default;

  // Puts `typeObject` into `data` and into the library's typeObjects, making a library first when
  // the file has none. When the file already holds a type object with the same GUID, `replace`
  // says whether the new one takes its place (true: every old one with that GUID goes) or the old
  // one is kept and the new one is not added (false). A null typeObject changes nothing.
  // `typeObject` may be the file's own reference, an element of library->typeObjects.
  // A new type object is appended to the library's list and added to the Data as any entity.
  // One that replaces takes the place of the first old one in the list, if the list held one; in
  // the Data it takes the first place held by an old one of its class, and is added when none is
  // of its class, in one step of the Data (Data::replaceEntities): a query on another thread
  // finds the GUID before, during and after. A std::bad_alloc leaves the list and the Data
  // holding the same type objects for the GUID: the old ones, or (thrown by the index, last) the
  // new one.
  void addTypeObject(std::shared_ptr<fc::core::kernel::FcTypeObject> const& typeObject,
                     bool replace);

  // Removes every type object with `guid` from `data` and from the library. A GUID the file does
  // not hold changes nothing. The Data keeps its order; the library's list does not: the last
  // element of the list takes the place of each one removed (the list is in no particular order
  // once a type object was deleted or replaced).
  void deleteTypeObject(Guid const& guid);

  // Makes the next addTypeObject or deleteTypeObject rebuild the index from `library` and `data`:
  // for changes it cannot see (above). Cheap; the rebuild is linear in the file's size.
  void invalidateIndex() { index.forget(); }

  std::shared_ptr<fc::core::kernel::FcProjectLibrary> library;
  std::shared_ptr<fc::Data> data = std::make_shared<fc::Data>();
  // The file's own annotations, kept for its owners; the type-object library never touches them.
  std::map<std::string, std::string> annotations;

 private:
  TypeObjectIndex index;
};

}  // namespace orv::type
