// orv::type::MergeBase::Content: what a MergeBase holds, for MergeBase and ClassFileMerge.
// Internal to OrvTypeObjectClient.
//
// Immutable once made, shared by the bases that copy it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MergeBase.h"
#include "RecordDigest.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"

namespace orv::type {

struct MergeBase::Content {
  // One GUID that has a count or a type object, or both. 64 bytes.
  struct TypeObject {
    Guid guid;
    std::uint64_t count = 0;  // when counted
    detail::Digest digest;    // of the record, when records == 1
    // The GUID's first type object in the Data's order; null when it has none. Never changed
    // through the base (not const only so that a merge can hand theirs on to ours).
    std::shared_ptr<fc::core::kernel::FcTypeObject> record;
    std::uint32_t records = 0;  // how many type objects of the GUID the Data holds
    bool counted = false;
  };
  // An entity of the Data that is no type object.
  struct Other {
    detail::Digest digest;
    std::shared_ptr<fc::FcBase> entity;
  };

  // Takes what `file` (or `snapshot`) holds, digesting with `digester`; a record that `alike`
  // holds as the same object takes its digest from there.
  static Content of(FileWithReferenceCounter const& file, detail::RecordDigester& digester);
  static Content of(std::shared_ptr<FileSnapshot const> const& snapshot,
                    detail::RecordDigester& digester, Content const* alike = nullptr);

  std::vector<TypeObject> typeObjects;  // in ascending GUID order, one entry per GUID
  detail::Digest library;               // of the library's own fields (RecordDigester::ownFieldsOf)
  // A library holding only the own fields of the file's; null when the file has none.
  std::shared_ptr<fc::core::kernel::FcProjectLibrary const> libraryFields;
  std::vector<Other> others;  // in the Data's order
};

}  // namespace orv::type
