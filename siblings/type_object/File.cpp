#include "type_object/File.h"

#include <algorithm>

namespace orv::type {
namespace {

using fc::core::kernel::FcTypeObject;

bool holdsTypeObjectWithGuid(fc::FcBase const& entity, Guid const& guid) {
  auto id = entity.classId();
  return id >= fc::kFirstTypeObjectClassId && id <= fc::kLastTypeObjectClassId &&
         static_cast<FcTypeObject const&>(entity).guid == guid;
}

}  // namespace

void File::addTypeObject(std::shared_ptr<FcTypeObject> const& typeObject, bool replace) {
  if (!typeObject) {
    return;
  }
  // Our own reference first: the argument may be an element of library->typeObjects, which the
  // replacement below erases (and push_back may move), leaving it dangling.
  std::shared_ptr<FcTypeObject> added = typeObject;
  if (!library) {
    library = std::make_shared<fc::core::kernel::FcProjectLibrary>();
  }
  auto& held = library->typeObjects;
  bool present = std::any_of(held.begin(), held.end(),
                             [&](auto const& t) { return t && t->guid == added->guid; });
  // A scan in place: typeObjects() would copy the whole container for each new GUID, and sort it
  // too after every add, which made filling a file by usages take minutes.
  present = present || data->anyEntity([&](fc::FcBase const& entity) {
    return holdsTypeObjectWithGuid(entity, added->guid);
  });
  if (present) {
    if (!replace) {
      return;
    }
    deleteTypeObject(added->guid);
  }
  held.push_back(added);
  data->addEntity(std::move(added));
}

void File::deleteTypeObject(Guid const& guid) {
  // Copy first: `guid` may refer into an entity that is about to be released.
  Guid const key = guid;
  if (library) {
    std::erase_if(library->typeObjects, [&](auto const& t) { return t && t->guid == key; });
  }
  data->removeEntitiesIf([&](fc::FcBase const& e) { return holdsTypeObjectWithGuid(e, key); });
}

}  // namespace orv::type
