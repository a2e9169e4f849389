// orv::type::Admin: the type objects of a type-object directory, one class file per entity class,
// loaded at the first query that names the class and kept for the life of the Admin.
//
// Thread-safe: the queries may run on many threads at once. An internal mutex guards the registry
// of class files and is held only to find or load an entry (a first query for a class blocks the
// other queries of this Admin until its file is read); the predicate runs without it, so it may
// query this Admin again. A class file's content is read without synchronisation: changes to it go
// through a WriteAccess whose lock keeps writers apart, and Data keeps concurrent queries sound.
//
// Errors: a missing or unreadable class file, or a path that is no regular file, gives an empty
// entry, silently; a damaged one gives the entry whatever FileWithReferenceCounter::read left,
// with read's reports. Exceptions of the load (lack of memory) register nothing, so the next
// query tries again. Nothing is saved: writing class files is the owner's business (see
// SaveFile.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "ClassNameOrder.h"
#include "FileIdentity.h"
#include "TypeObjectAdminExport.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"

namespace orv::type {

// One registry entry: the loaded file of one class. Owned by its Admin; it never moves and is
// never removed while the Admin lives, so references to it stay valid that long. saveFile
// (SaveFile.h) reads and updates what it knows of the file on disk.
struct ORV_TYPE_ADMIN_EXPORT FileEntry {
  // Never null in an entry the registry made.
  std::unique_ptr<FileWithReferenceCounter> file;
  std::filesystem::path path;
  // The last-write time of the class file that load opened (that very file, not whatever the path
  // names later), or that the last save wrote; the clock's epoch when none could be opened, and
  // its minimum when the time cannot be read. What the file is, is `identity`, not this time.
  std::filesystem::file_time_type lastWriteTime{};
  // Whether load found a regular file at the path and opened it, whether or not read accepted it.
  bool opened = false;
  // Whether load opened the class file and read accepted it whole; false when there was none, it
  // could not be opened, or read rejected it.
  bool loaded = false;
  // The version of the class file that load read whole, or that the last save wrote: present
  // exactly when `loaded`.
  std::optional<FileIdentity> identity;

  // Fills `file` from `path` when it names a regular file (after symbolic links) that can be
  // opened; anything else (missing, unreadable, a FIFO, socket, device or directory) leaves the
  // entry empty, silently, without opening anything that could block.
  ORV_TYPE_ADMIN_NO_EXPORT void load();
};

class ORV_TYPE_ADMIN_EXPORT Admin {
 public:
  using Predicate = std::function<bool(fc::core::kernel::FcTypeObject const&)>;

  // The registry starts empty; `directory` may be relative (to the working directory at each
  // first query) or empty (the working directory itself).
  explicit Admin(std::filesystem::path directory);
  virtual ~Admin();
  Admin(Admin const&) = delete;
  Admin& operator=(Admin const&) = delete;

 protected:
  // Whether the file of `type`'s class holds a type object that satisfies `predicate`. Every type
  // object of the file is offered once, in container order, also after a match; candidates are
  // not filtered by `type`. An empty predicate throws std::bad_function_call at the first
  // candidate; the predicate's own exceptions pass through.
  virtual bool hasTypeObjectMatchingPredicateBase(std::type_info const& type,
                                                  Predicate predicate) const;

  // The last type object, in container order, that satisfies `predicate`, or null; offered and
  // thrown as for hasTypeObjectMatchingPredicateBase. The result shares ownership with the file's
  // Data, so it stays valid after the file lets the type object go.
  virtual std::shared_ptr<fc::core::kernel::FcTypeObject const> getTypeObjectMatchingPredicateBase(
      std::type_info const& type, Predicate predicate) const;

  // The entry of `type`'s class, found or loaded as the queries do. Valid for the Admin's life.
  FileEntry& fileEntryBase(std::type_info const& type) const;

  // Which query a front end answers with typeObjectsBase: it decides what an entry without a
  // file reports.
  enum class QueryKind {
    Has,  // as hasTypeObjectMatchingPredicateBase: nothing
    Get,  // as getTypeObjectMatchingPredicateBase: its report of the missing file
  };

  // The candidates of `type`'s class, for a front end that runs the query's loop itself (as
  // TypedAdmin does): exactly what the two queries above offer, in the same order, after the same
  // find-or-load and, for an entry without a file, the same report (by `kind`). Null when there
  // is no candidate. Taking it costs one shared-reference copy however many candidates there are:
  // it is the file's Data::typeObjectList(), which keeps every candidate alive while the caller
  // holds it. No lock is held on return, so the loop's predicate may query this Admin again or
  // change the file through a write access, on the same thread too. Each thread remembers the
  // entry it last took this way, so that asking again for the same class of the same Admin takes
  // no registry mutex either (entries never move nor go while their Admin lives): threads that
  // query one class share no lock but the Data's reader lock.
  //
  // A member of Admin, and not only of Data, because the registry and the report are Admin's:
  // a front end reaches them here, and its loop may call a typed predicate without a
  // std::function, tell a candidate's class by the listed class id, and copy only the match. The
  // queries above keep their own copied candidate list.
  std::shared_ptr<fc::Data::TypeObjectList const> typeObjectsBase(std::type_info const& type,
                                                                  QueryKind kind) const;

 private:
  // The text after the last "::" of the type's demangled name (the whole name when it has none),
  // from the name's text alone. The view stays valid for the process's life; a query may come at
  // any point of a thread's or the process's end (a thread_local or static destructor, an atexit
  // handler).
  ORV_TYPE_ADMIN_NO_EXPORT static std::string_view classNameOf(std::type_info const& type);
  ORV_TYPE_ADMIN_NO_EXPORT std::filesystem::path filePath(std::string_view className) const;
  // fileEntryBase's work, which the queries call without going through the exported symbol.
  ORV_TYPE_ADMIN_NO_EXPORT FileEntry& entryOf(std::type_info const& type) const;
  // entryOf, but the calling thread's last answer for the same Admin and class comes without the
  // registry's mutex.
  ORV_TYPE_ADMIN_NO_EXPORT FileEntry& rememberedEntryOf(std::type_info const& type) const;
  // The get query's report of an entry without a file, when reporting is on.
  ORV_TYPE_ADMIN_NO_EXPORT static void reportNoFile(std::type_info const& type);
  // Expects fileEntriesMutex held by the caller.
  ORV_TYPE_ADMIN_NO_EXPORT FileEntry& findOrLoadFileEntry(std::string_view className) const;

  std::filesystem::path directory;
  // Never the same for two Admins of one process, so that a thread's remembered entry cannot be
  // taken for an entry of another Admin made at the same address.
  std::uint64_t const serial;
  mutable std::map<std::string, std::unique_ptr<FileEntry>, ClassNameOrder> fileEntries;
  mutable std::mutex fileEntriesMutex;
};

}  // namespace orv::type
