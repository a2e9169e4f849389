// orv::type::File: the base type-object file, a project library and the Data that holds its
// type objects.
//
// Not thread-safe: changes must be serialized by the owner; while nobody changes the file, its
// Data may be queried from many threads (see Data). Members are public and may be replaced
// wholesale by a reader; `data` is never left empty by this class.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"
#include "type_object/TypeObjectExport.h"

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
  void addTypeObject(std::shared_ptr<fc::core::kernel::FcTypeObject> const& typeObject,
                     bool replace);

  // Removes every type object with `guid` from `data` and from the library. A GUID the file does
  // not hold changes nothing.
  void deleteTypeObject(Guid const& guid);

  std::shared_ptr<fc::core::kernel::FcProjectLibrary> library;
  std::shared_ptr<fc::Data> data = std::make_shared<fc::Data>();
  // The file's own annotations, kept for its owners; the type-object library never touches them.
  std::map<std::string, std::string> annotations;
};

}  // namespace orv::type
