// orv::type::WriteAccess: the facade through which client code changes the type objects of one
// class file.
//
// Not thread-safe: the write access's own lock, held by the subclass for the whole operation,
// keeps changes to one file apart; this class takes no lock and only checks isLocked() by a soft
// assertion. The access refers to an Admin's registry entry that it does not own and must not
// outlive. Each operation checks its lock and the entry's file by soft assertions (reported while
// reporting is enabled, after which it goes on), then forwards to the entry's file, whose
// exceptions pass through unchanged.
#pragma once

#include <memory>

#include "TypeObjectAdmin.h"
#include "TypeObjectAdminExport.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"

namespace orv::type {

class ORV_TYPE_ADMIN_EXPORT WriteAccess {
 public:
  explicit WriteAccess(FileEntry& fileEntry);
  virtual ~WriteAccess();
  WriteAccess(WriteAccess const&) = delete;
  WriteAccess& operator=(WriteAccess const&) = delete;

  // Whether the access holds its lock now. Asked at most once per operation, and only while
  // reporting is enabled: it decides reports, never what is forwarded.
  virtual bool isLocked() const = 0;

  // Registers one usage of `typeObject`; its first usage puts it into the file (`flag` as for
  // File::addTypeObject). An empty typeObject is reported and forwarded nowhere. Keeps no
  // reference to it after returning.
  virtual void addTypeObject(std::shared_ptr<fc::core::kernel::FcTypeObject> typeObject, bool flag);
  // Registers one more usage of a GUID that the file already counts.
  virtual void addTypeObjectUsage(Guid const& guid);
  // Releases one usage; the last one, or a GUID without a count, deletes the type object.
  virtual void removeTypeObject(Guid const& guid);

 protected:
  FileEntry& fileEntry;
};

}  // namespace orv::type
