// orv::type::ContentDigest: the FileIdentity of bytes given in order, in pieces. Header only
// (xxhash's inline form: no library to link); internal to the library and its client helpers.
//
// Not thread-safe: one digest per thread. It allocates nothing and cannot fail.
#pragma once

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>

#include "FileIdentity.h"

namespace orv::type {

class ContentDigest {
 public:
  ContentDigest() { XXH3_128bits_reset(&state); }

  void update(void const* data, std::size_t size) {
    XXH3_128bits_update(&state, data, size);
    bytes += size;
  }

  // Of every byte given so far; more may follow.
  FileIdentity identity() const {
    XXH128_hash_t const hash = XXH3_128bits_digest(&state);
    return {bytes, {hash.high64, hash.low64}};
  }

 private:
  XXH3_state_t state;
  std::uint64_t bytes = 0;
};

}  // namespace orv::type
