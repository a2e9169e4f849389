// orv::fc::detail::sipHash: SipHash-c-d of a message of whole 64-bit words, the keyed hash that
// std::hash<orv::Guid> is built on. Internal to OrvFoundationClasses (and its tests); never
// installed.
//
// A pseudo-random function of a 128-bit key: whoever does not know the key cannot choose inputs
// that share a hash, which is what keeps hash tables over GUIDs from a file linear. SipHash-1-3
// (one round per word, three to finish) is the variant general-purpose hash tables use; 2-4 is
// the original, which the tests check against its published values. Hand-rolled because it is
// twenty lines and Debian packages it only inside cryptographic libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace orv::fc::detail {

struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

template <int kCompressionRounds, int kFinalRounds>
constexpr std::uint64_t sipHash(SipKey key, std::initializer_list<std::uint64_t> words) noexcept {
  std::uint64_t v0 = key.k0 ^ 0x736f6d6570736575ull;
  std::uint64_t v1 = key.k1 ^ 0x646f72616e646f6dull;
  std::uint64_t v2 = key.k0 ^ 0x6c7967656e657261ull;
  std::uint64_t v3 = key.k1 ^ 0x7465646279746573ull;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13) ^ v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotl(v1, 17) ^ v2;
    v2 = rotl(v2, 32);
  };
  auto compress = [&](std::uint64_t m) {
    v3 ^= m;
    for (int i = 0; i < kCompressionRounds; ++i) {
      round();
    }
    v0 ^= m;
  };
  for (std::uint64_t word : words) {
    compress(word);
  }
  compress(static_cast<std::uint64_t>(words.size() * 8) << 56);  // the length, no tail bytes
  v2 ^= 0xff;
  for (int i = 0; i < kFinalRounds; ++i) {
    round();
  }
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace orv::fc::detail
