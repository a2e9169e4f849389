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
// entry, silently (the entry's facts tell them apart: FileEntry::missing, opened, loaded); a
// damaged one gives the entry whatever FileWithReferenceCounter::read left, with read's reports.
// Exceptions of the load (lack of memory) register nothing, so the next query tries again. Nothing
// is saved: writing class files is the owner's business (see SaveFile.h).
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
#include "FileSnapshot.h"
#include "TypeObjectAdminExport.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"

namespace orv::type {

// One registry entry: the loaded file of one class. Owned by its Admin; it never moves and is
// never removed while the Admin lives, so references to it stay valid that long. saveFile and
// refreshFile (SaveFile.h) read and update what it knows of the file on disk.
//
// Not thread-safe: the entry's write access's lock serializes everything that changes it, as it
// does the changes of its file; queries read `file` beside them without a lock. The rule that
// makes that sound, and the entry's base with it: a type object (or any entity) that the file
// holds is never changed in place. A changed type object is a new object that replaces the old
// one through file->addTypeObject(changed, true); whoever holds the old one (a query's result, the
// base) keeps it as it was.
struct ORV_TYPE_ADMIN_EXPORT FileEntry {
  // Never null in an entry the registry made.
  std::unique_ptr<FileWithReferenceCounter> file;
  std::filesystem::path path;
  // What the entry knows of the file on disk, from the load and then from each save that put a
  // file in place and each refresh that took one in (after either, `opened` and `loaded` are
  // true and `missing` false). Three flags tell the load's four outcomes apart: nothing was there
  // (`missing`); something was there that could not be opened (none of the three: another
  // user's file, a FIFO, a device, a directory, a loop of links, EMFILE...); a file was opened
  // but read rejected it (`opened` alone); or it was read whole (`opened`, `loaded`, `identity`).
  //
  // The last-write time of the class file that load opened (that very file, not whatever the path
  // names later), or that the last save wrote; the clock's epoch when none could be opened, and
  // its minimum when the time cannot be read. What the file is, is `identity`, not this time.
  std::filesystem::file_time_type lastWriteTime{};
  // Whether load found a regular file at the path and opened it, whether or not read accepted it.
  bool opened = false;
  // Whether load opened the class file and read accepted it whole; false when there was none, it
  // could not be opened, or read rejected it.
  bool loaded = false;
  // Whether load found no file at all: the path did not exist (ENOENT: a class file nobody has
  // saved yet, in a directory that may not exist yet either, or a symbolic link to nothing). The
  // entry then loaded the empty class file, which is its base: a file that another instance saved
  // there since is merged with the entry's own changes (saveFile) or taken in (refreshFile).
  // (After `loaded`, in what was padding: the members before and after keep their offsets.)
  bool missing = false;
  // The version of the class file that load read whole, that the last save wrote, or that the
  // last refresh took in: present exactly when `loaded`.
  std::optional<FileIdentity> identity;

  // The base of a three-way merge with a later version of the file on disk: what `identity`
  // holds, as the entry loaded, saved or (refreshFile) took it in, or the empty class file when
  // the load found none (`missing`). Null when the entry has none: what was there could not be
  // opened or read whole, or the file was changed other than through its own operations
  // (FileWithReferenceCounter's usage operations, addTypeObject and deleteTypeObject, which
  // WriteAccess uses, and ClassFileMerge::applyTo) while the base was still to be taken.
  //
  // The base is taken when it is first needed: just before the file's first change after the
  // load or a save (so that a load or a save costs nothing for it), or when asked for here. A
  // count set in `file->referenceCounts` directly before that first change would pass for what
  // was loaded: change the file through its operations.
  std::shared_ptr<FileSnapshot const> base() {
    if (!baseState) {
      return nullptr;
    }
    if (baseState->pendingNow() && file) {
      baseState->take(*file);
    }
    return baseState->snapshot();
  }

  // Makes `snapshot` the base (null: none).
  void setBase(std::shared_ptr<FileSnapshot const> snapshot) {
    auto state = std::make_shared<detail::EntryBase>(std::move(snapshot));
    if (file) {
      file->baseBeforeChange.reset();
    }
    baseState = std::move(state);
  }

  // Makes the file as it is now the base, taken before its next change (see base()).
  void setBaseToFile() {
    if (!file) {
      setBase(nullptr);
      return;
    }
    auto state = detail::EntryBase::pending(*file);
    file->baseBeforeChange = state;
    baseState = std::move(state);
  }

 private:
  friend class Admin;

  // Fills `file` from `path` when it names a regular file (after symbolic links) that can be
  // opened; anything else (missing, unreadable, a FIFO, socket, device or directory) leaves the
  // entry empty, silently, without opening anything that could block, and `missing` says whether
  // that was because nothing was there. Called once, by the registry, on a new entry; refreshFile
  // (SaveFile.h) takes later versions in.
  ORV_TYPE_ADMIN_NO_EXPORT void load();

  std::shared_ptr<detail::EntryBase> baseState;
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
