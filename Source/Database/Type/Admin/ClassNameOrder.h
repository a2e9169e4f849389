// orv::type::ClassNameOrder: the order of the class-file registry's names. Header only.
//
// Byte-wise, bytes compared as unsigned, a name before every longer name that it begins: the
// order of std::string. Transparent, so a lookup compares a view of the searched name with the
// keys directly and allocates nothing. Pure; safe on any thread.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orv::type {

struct ClassNameOrder {
  using is_transparent = void;

  // A lookup compares the searched name with some eight keys, and class names are short:
  // comparing eight bytes at a time in registers instead of calling memcmp for every key takes
  // a good part of a query's fixed cost away.
  bool operator()(std::string_view left, std::string_view right) const noexcept {
    std::size_t const common = std::min(left.size(), right.size());
    std::size_t at = 0;
    for (; at + 8 <= common; at += 8) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, left.data() + at, 8);
      std::memcpy(&b, right.data() + at, 8);
      if (a != b) {
        if constexpr (std::endian::native == std::endian::big) {
          return a < b;
        } else {
          // The first differing byte is the lowest one that differs.
          int const shift = std::countr_zero(a ^ b) & ~7;
          return (a >> shift & 0xFF) < (b >> shift & 0xFF);
        }
      }
    }
    for (; at < common; ++at) {
      auto const a = static_cast<unsigned char>(left[at]);
      auto const b = static_cast<unsigned char>(right[at]);
      if (a != b) {
        return a < b;
      }
    }
    return left.size() < right.size();
  }
};

}  // namespace orv::type
