// cereal support for orv::Guid: a versioned save and load, as the counts section of a
// type-object file stores each key.
//
// The record is Data1 (4 bytes), Data2 (2), Data3 (2) and Data4 (8 raw bytes), each as it lies in
// memory. No class version is registered, so cereal writes version 0 once per archive before the
// first Guid; load accepts any version. A binary output archive writes a counts entry (Guid and
// count) as one block with the same bytes. Include this only where a counts section is archived.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A counts section with entries, as a binary archive lays out a std::map<Guid, std::uint64_t>:
// the u64 entry count and the u32 Guid class version, then 16 + 8 bytes per entry.
inline constexpr std::size_t kCountsSectionHeadSize = 12;
inline constexpr std::size_t kCountsEntrySize = 24;

}  // namespace orv

namespace orv::detail {
// One entry of a counts map as cereal's map support hands it to the archive: to save, and to be
// filled by a load (the map support then inserts it).
using CountsEntry = cereal::MapItem<Guid const&, std::uint64_t const&>;
using LoadedCountsEntry = cereal::MapItem<Guid&, std::uint64_t&>;

// An archive that moves a counts entry as one block of the same bytes.
template <class Archive>
concept CountsBlockArchive = kIsBinaryArchive<Archive> && kGuidIsStoredRecord;
}  // namespace orv::detail

namespace orv {
// In a binary output archive a counts entry goes as one 24-byte block: the Guid record and the
// count, the bytes that saving the key and then the value would give, in one call into the
// stream buffer instead of two. Each such call is a virtual call at the end of a chain of
// dependent loads through the archive, and the two of them made up most of write's time. The
// entry is versioned as the Guid (see registerClassVersion below), so cereal still writes the
// Guid's version once per archive, just before the first Guid record.
template <detail::CountsBlockArchive Archive>
void save(Archive& archive, detail::CountsEntry const& entry, std::uint32_t /*version*/) {
  static_assert(sizeof entry.key + sizeof entry.value == kCountsEntrySize);
  std::array<char, kCountsEntrySize> record;
  std::memcpy(record.data(), &entry.key, sizeof entry.key);
  std::memcpy(record.data() + sizeof entry.key, &entry.value, sizeof entry.value);
  archive.saveBinary(record.data(), record.size());
}

// The same for a load: the entry is filled only once all of its 24 bytes have arrived, and a
// stream that ends inside it raises cereal's exception, as loading key and value would.
template <detail::CountsBlockArchive Archive>
void load(Archive& archive, detail::LoadedCountsEntry& entry, std::uint32_t /*version*/) {
  std::array<char, kCountsEntrySize> record;
  archive.loadBinary(record.data(), record.size());
  std::memcpy(&entry.key, record.data(), sizeof entry.key);
  std::memcpy(&entry.value, record.data() + sizeof entry.key, sizeof entry.value);
}
}  // namespace orv

// Make cereal take the save and load above rather than MapItem's own serialize, where they exist.
template <>
struct cereal::specialize<cereal::BinaryOutputArchive, orv::detail::CountsEntry,
                          cereal::specialization::non_member_load_save>
    : std::bool_constant<orv::detail::kGuidIsStoredRecord> {};
template <>
struct cereal::specialize<cereal::BinaryInputArchive, orv::detail::LoadedCountsEntry,
                          cereal::specialization::non_member_load_save>
    : std::bool_constant<orv::detail::kGuidIsStoredRecord> {};

// The version of a counts entry is the Guid's: same table key, same value. cereal would ask its
// process-wide version table on every record, and that lookup allocates and frees a table node
// each time, N allocations for N entries. The Guid's version is the compile-time constant of
// cereal::detail::Version (no version is registered, so 0), which is what the table would
// answer; this archive answers it directly and still writes it once per archive, before the
// first Guid record, exactly as cereal does.
template <>
template <>
inline std::uint32_t cereal::OutputArchive<
    cereal::BinaryOutputArchive,
    cereal::AllowEmptyClassElision>::registerClassVersion<orv::detail::CountsEntry>() {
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

// On reading, the version before the first counts entry is the Guid's too, read once and kept
// under the Guid's key. cereal's own lookup hashes into its table on every record; a counts
// section's archive knows only the Guid, so that is checked first.
template <>
template <>
inline std::uint32_t
cereal::InputArchive<cereal::BinaryInputArchive, cereal::AllowEmptyClassElision>::loadClassVersion<
    orv::detail::LoadedCountsEntry>() {
  static auto const hash = std::type_index(typeid(orv::Guid)).hash_code();
  if (itsVersionedTypes.size() == 1 && itsVersionedTypes.begin()->first == hash) {
    return itsVersionedTypes.begin()->second;
  }
  if (auto known = itsVersionedTypes.find(hash); known != itsVersionedTypes.end()) {
    return known->second;
  }
  std::uint32_t version;
  process(make_nvp<cereal::BinaryInputArchive>("cereal_class_version", version));
  itsVersionedTypes.emplace(hash, version);
  return version;
}
