// cereal support for orv::Guid: a versioned save and load, as the counts section of a
// type-object file stores each key.
//
// The record is Data1 (4 bytes), Data2 (2), Data3 (2) and Data4 (8 raw bytes), each as it lies in
// memory. No class version is registered, so cereal writes version 0 once per archive before the
// first Guid; load accepts any version. Include this only where a counts section is archived.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeindex>

#include <cereal/archives/binary.hpp>
#include <cereal/cereal.hpp>

#include "foundation_classes/Guid.h"

namespace orv {
namespace detail {
// True where the 16 bytes of a Guid in memory are exactly its stored record, so that a binary
// archive can move the record as one block with the same bytes.
inline constexpr bool kGuidIsStoredRecord =
    std::endian::native == std::endian::little && sizeof(Guid) == 16 &&
    offsetof(Guid, Data1) == 0 && offsetof(Guid, Data2) == 4 && offsetof(Guid, Data3) == 6 &&
    offsetof(Guid, Data4) == 8 && std::is_trivially_copyable_v<Guid>;

template <class Archive>
inline constexpr bool kIsBinaryArchive = std::is_same_v<Archive, cereal::BinaryOutputArchive> ||
                                         std::is_same_v<Archive, cereal::BinaryInputArchive>;
}  // namespace detail

// In a binary archive the record goes straight to saveBinary/loadBinary, which is what cereal's
// binary_data ends in: same bytes and the same exception on a short stream, without the archive's
// dispatch, which reloads its `self` pointer at every level (a chain of dependent loads per
// record that made up much of a counts section's time).
template <class Archive>
void save(Archive& archive, Guid const& guid, std::uint32_t /*version*/) {
  if constexpr (detail::kGuidIsStoredRecord && detail::kIsBinaryArchive<Archive>) {
    archive.saveBinary(&guid, sizeof guid);
  } else {
    archive(guid.Data1, guid.Data2, guid.Data3, cereal::binary_data(guid.Data4, sizeof guid.Data4));
  }
}

template <class Archive>
void load(Archive& archive, Guid& guid, std::uint32_t /*version*/) {
  if constexpr (detail::kGuidIsStoredRecord && detail::kIsBinaryArchive<Archive>) {
    archive.loadBinary(&guid, sizeof guid);
  } else {
    archive(guid.Data1, guid.Data2, guid.Data3, cereal::binary_data(guid.Data4, sizeof guid.Data4));
  }
}

}  // namespace orv

// cereal asks its process-wide version table for a versioned type's version on every record it
// saves, and that lookup allocates and frees a table node each time: for a counts section of N
// entries that is N allocations, most of the cost of write. A Guid's version is the compile-time
// constant of cereal::detail::Version (no version is registered, so 0), which is what the table
// would answer; this archive answers it directly and still writes it once per archive, before
// the first Guid record, exactly as cereal does.
template <>
template <>
inline std::uint32_t
cereal::OutputArchive<cereal::BinaryOutputArchive,
                      cereal::AllowEmptyClassElision>::registerClassVersion<orv::Guid>() {
  static auto const hash = std::type_index(typeid(orv::Guid)).hash_code();
  std::uint32_t const version = cereal::detail::Version<orv::Guid>::version;
  // A counts section's archive knows only the Guid: checking for that first spares the hashed
  // lookup (a division) on every record after the first.
  bool const known = itsVersionedTypes.size() == 1 && *itsVersionedTypes.begin() == hash;
  if (!known && itsVersionedTypes.insert(hash).second) {
    process(make_nvp<cereal::BinaryOutputArchive>("cereal_class_version", version));
  }
  return version;
}
