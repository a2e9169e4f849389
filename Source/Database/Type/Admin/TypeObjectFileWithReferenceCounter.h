// orv::type::FileWithReferenceCounter: a type-object file that counts the usages of each of its
// type objects. A type object enters the file with its first usage and leaves it with its last.
//
// Not thread-safe: one object must not be changed, read or written while any other thread uses
// it; callers serialize changes through a WriteAccess, whose lock lies outside this library.
// Several threads may call referenceCount at once while nothing changes the object.
//
// Errors: violated preconditions are soft assertions (reported through orv::assert::Assert while
// reporting is enabled; the operation then goes on). read and write turn stream and archive
// failures into a report and the result false; every other exception (lack of memory, those of
// the base file) passes to the caller, leaving the object as far as the steps had come.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>

#include "TypeObjectAdminExport.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"
#include "type_object/File.h"

namespace orv::type {

struct FileEntry;
class FileWithReferenceCounter;
class ClassFileMerge;

namespace detail {
// What takes a registry entry's pending base before its file changes (FileSnapshot.h's
// EntryBase). Reached through its vtable, so that the code of either library that made it runs,
// and nothing of it needs exporting.
class BaseTaker {
 public:
  virtual void take(FileWithReferenceCounter const& file) = 0;

 protected:
  ~BaseTaker() = default;
};
}  // namespace detail

// Carried by the header of every file that write produces.
inline constexpr Guid FileWithReferenceCounterGuid{
    0xDDCBB8C0, 0x5843, 0x4DFD, {0x9D, 0x03, 0x9A, 0xF9, 0xC3, 0x68, 0xD4, 0x43}};
// A header that carries it ends read at once with success. Never written by this library.
inline constexpr Guid NoContentFileGuid{
    0x77F18209, 0x33D5, 0x42B4, {0xB3, 0x06, 0xCF, 0x7F, 0xC3, 0x07, 0xDC, 0x86}};

class ORV_TYPE_ADMIN_EXPORT FileWithReferenceCounter : public File {
 public:
  // Usage count per type-object GUID, in the Guid order. Never 0 through the operations below;
  // read may load entries with count 0. A count never wraps: a usage added to a count at its
  // maximum (2^64-1, which only a file can hold) leaves it there, without a report, and the type
  // object stays in the file.
  using ReferenceCounts = std::map<Guid, std::uint64_t>;

  // No project library, a new empty Data, no counts.
  FileWithReferenceCounter();
  ~FileWithReferenceCounter();
  FileWithReferenceCounter(FileWithReferenceCounter const&) = delete;
  FileWithReferenceCounter& operator=(FileWithReferenceCounter const&) = delete;

  // Registers one usage of `typeObject` (neither changed nor taken over); on its first usage the
  // type object goes into the base file through File::addTypeObject with `flag` unchanged. A
  // later usage under the same GUID leaves the base file alone, even for another object. An
  // empty typeObject changes nothing.
  void addTypeObjectUsage(std::shared_ptr<fc::core::kernel::FcTypeObject>& typeObject, bool flag);

  // Registers one more usage of a GUID that is already counted; a GUID without a count (or with
  // count 0) is left as it is. Never touches the base file.
  void addTypeObjectUsage(Guid const& guid);

  // Releases one usage. The last usage erases the count and deletes the type object from the
  // base file; so does a GUID without a count (the counts stay as they are).
  void removeTypeObjectUsage(Guid const& guid);

  // The count of `guid`, 0 when it has none. Inserts nothing, reports nothing.
  std::uint64_t referenceCount(Guid const& guid) const;

  // Loads header, object graph and counts from a binary stream positioned where the file begins.
  // True when the stream was usable and nothing failed, also when it stops early (a no-content
  // header, a file without graph) and replaces nothing. Members are replaced only after a graph
  // was read, in the order library, data, counts; a failure in the counts section leaves library
  // and data replaced and the counts holding the entries read completely. Never opens, seeks or
  // closes the stream.
  [[nodiscard]] bool read(std::istream& stream);

  // Stores header, object graph and counts at the stream's position. True when the stream was
  // good on entry and nothing failed; false leaves in the stream what was written before the
  // failure. Changes nothing but the order of the Data's entities, which it may sort.
  [[nodiscard]] bool write(std::ostream& stream) const;

  // File's own, after the entry's pending base is taken (see baseBeforeChange): change a file's
  // type objects through these, never its Data directly.
  void addTypeObject(std::shared_ptr<fc::core::kernel::FcTypeObject> const& typeObject,
                     bool replace) {
    takeBaseBeforeChange();
    File::addTypeObject(typeObject, replace);
  }
  void deleteTypeObject(Guid const& guid) {
    takeBaseBeforeChange();
    File::deleteTypeObject(guid);
  }

  ReferenceCounts referenceCounts;

 private:
  friend struct FileEntry;
  friend class ClassFileMerge;  // applyTo changes the file, and takes the base first

  // Takes the registry entry's pending base (FileEntry::base), if any, before a change. Dropped
  // only once taken: a snapshot that cannot allocate leaves the base pending, and the change,
  // which has not begun, throws.
  void takeBaseBeforeChange() {
    if (baseBeforeChange) {
      baseBeforeChange->take(*this);
      baseBeforeChange.reset();
    }
  }
  // Returns the new count, inserting an entry with count 0 first when there is none; a count at
  // its maximum stays there.
  ORV_TYPE_ADMIN_NO_EXPORT std::uint64_t incrementReferenceCount(Guid const& guid);
  // Returns whether the type object is now to be deleted from the base file.
  [[nodiscard]] ORV_TYPE_ADMIN_NO_EXPORT bool decrementReferenceCount(Guid const& guid);

  // The base of the registry entry that holds this file, while it is this file as it is and
  // still to be taken (FileSnapshot.h): taken and dropped before any change through the
  // operations of this class (its usage operations, addTypeObject, deleteTypeObject) or
  // ClassFileMerge::applyTo.
  std::shared_ptr<detail::BaseTaker> baseBeforeChange;
};

}  // namespace orv::type
