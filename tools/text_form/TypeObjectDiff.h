// diffClassFiles: what differs between two class files as the library reads them: the type
// objects added, removed and changed (field by field, property sets by what they hold), the
// counts, and the project library's own fields.
//
// Pure function of the two files (their Data may be sorted in place, as write does); thread-safe
// for files that nothing changes meanwhile. Values are spelled as the text form spells them on
// one line (TextFormWriter): exactly, a NaN's payload and the sign of zero included, and a
// reference as the whole entity it refers to, so that two property sets that hold the same are
// the same whatever their place in the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Guid.h"

namespace orv::tool {

struct FieldChange {
  std::string key;  // the field's key, or "class" for a type object that changed its class
  // The value in the text form (a JSON value); none where the field is not there (the other
  // class has no such field, or the file has no project library).
  std::optional<std::string> before;
  std::optional<std::string> after;
};

struct TypeObjectEntry {
  Guid guid;
  std::string className;
  std::string name;  // in the text form: a JSON string, or {"bytes": ...}
};

struct TypeObjectChange {
  TypeObjectEntry entry;  // as after the change
  std::vector<FieldChange> fields;
};

struct CountChange {
  Guid guid;
  std::optional<std::uint64_t> before;  // none: no count for the GUID
  std::optional<std::uint64_t> after;
  std::optional<std::string> name;  // of the type object with this GUID, as in TypeObjectEntry
};

struct ClassFileDiff {
  std::vector<TypeObjectEntry> added;    // in the order of the second file's Data
  std::vector<TypeObjectEntry> removed;  // in the order of the first file's Data
  std::vector<TypeObjectChange> changed;
  std::vector<CountChange> counts;   // in the Guid order
  std::vector<FieldChange> library;  // the project library's fields other than references
  // Nothing above differs, yet the library would not write the two files as the same bytes:
  // the order of the Data or the library's list, which entities are shared, entities of the Data
  // that are no type objects.
  bool otherwise = false;

  bool empty() const {
    return added.empty() && removed.empty() && changed.empty() && counts.empty() &&
           library.empty() && !otherwise;
  }
};

// Type objects are matched by GUID; two of one GUID in one file are matched in their order.
ClassFileDiff diffClassFiles(type::FileWithReferenceCounter const& before,
                             type::FileWithReferenceCounter const& after);

}  // namespace orv::tool
