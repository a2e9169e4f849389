// The benchmark's file in FlatBuffers (schema: TypeObjects.fbs), as a user of it would store it.
// Benchmark code; not thread-safe. A load throws std::runtime_error for input that does not
// verify or whose indices lead nowhere.
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>

#include "peers/PeerObjects.h"

namespace orv::bench::peers {

// Saves `file` into `builder`, cleared first (its buffer kept); the bytes are the builder's.
void saveFlatBuffers(File const& file, flatbuffers::FlatBufferBuilder& builder);

// Verifies `bytes`, then builds the live objects from them into `file`.
void loadFlatBuffers(std::uint8_t const* bytes, std::size_t size, File& file);

}  // namespace orv::bench::peers
