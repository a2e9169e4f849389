// cereal support for orv::Guid: the versioned load of a counts entry's key, field by field, and
// the counts section's layout in a binary archive. CountsSection writes the same record directly.
//
// The record is Data1 (4 bytes), Data2 (2), Data3 (2) and Data4 (8 raw bytes), each as it lies in
// memory, one archive call per field. The section is what cereal's map support writes with this
// record as a versioned save: no class version is registered for Guid, so version 0 comes once
// per archive before the first record. load accepts any version. Do not register one:
// CountsSection writes that 0 itself. Only cereal's public interface is used here.
#pragma once

#include <cstddef>
#include <cstdint>

#include <cereal/cereal.hpp>

#include "foundation_classes/Guid.h"

namespace orv {

template <class Archive>
void load(Archive& archive, Guid& guid, std::uint32_t /*version*/) {
  archive(guid.Data1, guid.Data2, guid.Data3, cereal::binary_data(guid.Data4, sizeof guid.Data4));
}

// A counts section with entries, as a binary archive lays out a std::map<Guid, std::uint64_t>:
// the u64 entry count and the u32 Guid class version, then 16 + 8 bytes per entry.
inline constexpr std::size_t kCountsSectionHeadSize = 12;
inline constexpr std::size_t kCountsEntrySize = 24;
// The class version written before the first Guid record: cereal's for a type without one.
inline constexpr std::uint32_t kGuidClassVersion = 0;

}  // namespace orv
