// orv::type::ClassFileMerge: the three-way merge of one class file. What ours changed since the
// base and what theirs changed since the same base are taken into one content, keyed by
// type-object GUID, or the merge lists its conflicts and changes nothing.
//
// Not thread-safe: one merge on one thread. Making it reads ours and theirs (safe while other
// threads query them, not while anyone changes them) and keeps shared references to the entities
// it will hand on. applyTo changes ours only through operations that are safe beside running
// queries (File::addTypeObject and deleteTypeObject, the Data's own, the counts map, the
// library's own fields): call it under the write access's lock, as any change. Lack of memory
// throws std::bad_alloc: from the constructor with nothing changed, from applyTo with ours part
// way between its old content and the merge (load it anew).
//
// The rules, for each GUID (a missing count counts as 0):
// - Count: theirs + ours - base. Below 0 or past 2^64 - 1 it is a conflict, never clamped. A
//   merged 0 is stored where the three-way rule below keeps the count (a stored zero that
//   neither side touched stays; one that a side removed goes).
// - Record (the type object's class and every stored field, property sets by what they hold):
//   theirs where ours equals the base, ours where theirs equals the base or equals ours;
//   otherwise (changed on both sides differently, or added on both with different content) a
//   conflict. Where ours' record is the one taken, ours' object stays: a type object whose record
//   is unchanged keeps its identity; one taken from theirs is theirs' object.
// - Presence: a type object whose merged count is above 0 is in the result whichever side
//   removed it, with the record of the side that holds it (the rule above where both do).
//   Otherwise the three-way rule: kept where both sides hold it or one side added it, removed
//   where one side removed it.
// - The project library's own fields (not its list of type objects): the rule for records. No
//   library counts as one with a new library's fields (the two store alike).
// - The Data's other entities (no type objects): a multiset by value. How often the Data holds
//   each value follows the rule for records: theirs' number where ours kept the base's, ours'
//   where theirs did or both agree, otherwise a conflict.
// - A side that holds two type objects of one GUID cannot be merged by GUID: a conflict.
// The same three inputs give the same result and, applied to equal files, the same bytes;
// swapping ours and theirs gives the same content (type objects, records, counts, library fields,
// other entities) and the same conflicts with their sides swapped. docs/merging.md has the story.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "MergeBase.h"
#include "MergeConflict.h"
#include "TypeObjectClientExport.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::type {

namespace detail {
struct MergePlan;
class RecordDigester;
}  // namespace detail

class ORV_TYPE_CLIENT_EXPORT ClassFileMerge {
 public:
  // Merges `ours` and `theirs` against `base`. Neither file is changed (their Data may sort
  // itself, as reading its entities does), and neither need outlive the merge.
  ClassFileMerge(MergeBase const& base, FileWithReferenceCounter const& ours,
                 FileWithReferenceCounter const& theirs);
  // The same with the base as a registry entry keeps it (FileEntry::base): the records that ours
  // still holds as the base's own objects are digested once, for both. A null base is an empty
  // class file.
  ClassFileMerge(std::shared_ptr<FileSnapshot const> const& base,
                 FileWithReferenceCounter const& ours, FileWithReferenceCounter const& theirs);
  ~ClassFileMerge();
  ClassFileMerge(ClassFileMerge&&) noexcept;
  ClassFileMerge& operator=(ClassFileMerge&&) noexcept;

  // No conflict: applyTo may take the merge into ours.
  bool merged() const { return conflictList.empty(); }

  // Every conflict found: those of the library's fields, then by GUID in the Guid order (the
  // count before the fields of the record, fields in the entity table's order), then those of
  // other entities.
  std::vector<MergeConflict> const& conflicts() const { return conflictList; }

  // Whether the merge differs from ours, so that applyTo would change it.
  bool changesOurs() const;

  // Turns `ours`, which must be the file given to the constructor, unchanged since, into the
  // merge: type objects added, replaced by theirs' object or deleted, counts set, the library's
  // own fields and the other entities as the merge has them. Once only. One of the file's own
  // operations: the pending base of a registry entry that holds it (FileEntry::base) is taken
  // first, and stays what the entry loaded. Throws std::logic_error, changing nothing, when there
  // are conflicts, for another file, or when called again.
  void applyTo(FileWithReferenceCounter& ours);

  // The merge as the base of the next one: what ours holds after applyTo (in content and in the
  // very objects it holds). The base of an entry once the merge is saved: what is now on disk.
  // Empty when there are conflicts. Made when first asked for (this or theirsAsBase), which costs
  // about a third of the merge; until then the merge keeps its three inputs' tables.
  MergeBase const& result() const;

  // What theirs holds, as a base that shares the merge's objects wherever they hold the same (so
  // that it keeps alive of theirs only what ours changed). The base of an entry that took the
  // merge in without saving it (a refresh, or a save whose write failed): theirs is what is on
  // disk, and ours' own changes are still to be saved on top of it. Empty when there are
  // conflicts. Made with result().
  MergeBase const& theirsAsBase() const;

 private:
  using SharedContent = std::shared_ptr<MergeBase::Content const>;
  void run(SharedContent base, SharedContent oursContent, SharedContent theirsContent,
           detail::RecordDigester& digester);
  void makeBases() const;

  FileWithReferenceCounter const* given;
  std::vector<MergeConflict> conflictList;
  std::unique_ptr<detail::MergePlan> plan;
  // What result() and theirsAsBase() are made of, until they are.
  struct Inputs {
    SharedContent base;
    SharedContent ours;
    SharedContent theirs;
  };
  mutable Inputs inputs;
  mutable std::optional<MergeBase> merge;
  mutable std::optional<MergeBase> theirsBase;
};

}  // namespace orv::type
