// orv::type::MergeBase: what a class file held, kept in the compact form that a three-way merge
// (ClassFileMerge.h) takes as its base: for each GUID its usage count, a digest of its type
// object's record and a shared reference to that object; the project library's own fields; and
// the Data's other entities, by digest and reference.
//
// Thread-safe: immutable once made, and cheap to copy (copies share one content). It shares
// ownership of the file's type objects and other entities without ever changing them, so they
// stay alive as long as the base does; besides them it costs about 64 bytes per GUID. A type
// object that someone changes in place after the base was taken is found out by its digest: the
// merge then counts it as changed, and only its old value, for a conflict's report, is lost.
#pragma once

#include <cstddef>
#include <memory>

#include "FileSnapshot.h"
#include "TypeObjectClientExport.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::type {

class ORV_TYPE_CLIENT_EXPORT MergeBase {
 public:
  // An empty class file: no type object, no count, no other entity, a new library's fields; the
  // base of a file that did not exist.
  MergeBase();

  // What `file` holds now. Reads it only (its Data may sort itself, as reading its entities does):
  // safe while other threads query the file, not while anyone changes it. Lack of memory throws
  // std::bad_alloc.
  static MergeBase of(FileWithReferenceCounter const& file);

  // What `snapshot` holds (a registry entry's base, FileEntry::base); an empty class file for
  // null. Lack of memory throws std::bad_alloc.
  static MergeBase of(std::shared_ptr<FileSnapshot const> const& snapshot);

  // The same content as a snapshot, sharing its objects: the form in which a registry entry keeps
  // its base between merges. Lack of memory throws std::bad_alloc.
  std::shared_ptr<FileSnapshot const> snapshot() const;

  // How many GUIDs have a count or a type object.
  std::size_t size() const;

  // The same content: each GUID's count (or none) and record, the library's own fields, and the
  // other entities as a multiset, all by value (digest). Which objects hold them does not count.
  friend ORV_TYPE_CLIENT_EXPORT bool operator==(MergeBase const& a, MergeBase const& b);

  struct Content;

 private:
  friend class ClassFileMerge;
  explicit MergeBase(std::shared_ptr<Content const> content);

  std::shared_ptr<Content const> content;
};

}  // namespace orv::type
