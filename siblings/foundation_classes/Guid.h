// orv::Guid: a 16-byte value laid out like the standard GUID structure. Header only, but for its
// hash (below), which OrvFoundationClasses defines.
//
// A plain value: safe to copy and compare from any thread. The null GUID is the default value,
// all 16 bytes zero. The order compares Data1, Data2, Data3 and the Data4 bytes one after the
// other, all unsigned, which is the order of the registry notation; it is not the order of the
// bytes as they lie in memory on a little-endian machine.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation_classes/FoundationClassesExport.h"

namespace orv {

struct Guid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  constexpr bool isNull() const noexcept {
    if (Data1 != 0 || Data2 != 0 || Data3 != 0) {
      return false;
    }
    for (std::uint8_t byte : Data4) {
      if (byte != 0) {
        return false;
      }
    }
    return true;
  }

  friend constexpr bool operator==(Guid const& a, Guid const& b) noexcept {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
      return false;
    }
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) {
        return false;
      }
    }
    return true;
  }

  friend constexpr bool operator<(Guid const& a, Guid const& b) noexcept {
    if (a.Data1 != b.Data1) {
      return a.Data1 < b.Data1;
    }
    if (a.Data2 != b.Data2) {
      return a.Data2 < b.Data2;
    }
    if (a.Data3 != b.Data3) {
      return a.Data3 < b.Data3;
    }
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) {
        return a.Data4[i] < b.Data4[i];
      }
    }
    return false;
  }
  friend constexpr bool operator>(Guid const& a, Guid const& b) noexcept { return b < a; }
  friend constexpr bool operator<=(Guid const& a, Guid const& b) noexcept { return !(b < a); }
  friend constexpr bool operator>=(Guid const& a, Guid const& b) noexcept { return !(a < b); }

  // Registry notation, upper case and braced: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
  std::string toString() const {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "{";
    auto hex = [&](std::uint64_t value, int digits) {
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
      }
    };
    hex(Data1, 8);
    text += '-';
    hex(Data2, 4);
    text += '-';
    hex(Data3, 4);
    text += '-';
    for (int i = 0; i < 8; ++i) {
      if (i == 2) {
        text += '-';
      }
      hex(Data4[i], 2);
    }
    text += '}';
    return text;
  }

  // Parses the registry notation, with or without braces, in either letter case. Anything else
  // (other lengths, misplaced dashes, non-hex digits, a single brace) gives nullopt.
  static std::optional<Guid> fromString(std::string_view text) {
    if (text.size() == 38) {
      if (text.front() != '{' || text.back() != '}') {
        return std::nullopt;
      }
      text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
      return std::nullopt;
    }
    char digits[32];
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i != 8 && i != 13 && i != 18 && i != 23) {
        digits[count++] = text[i];
      }
    }
    std::size_t pos = 0;
    bool ok = true;
    auto hex = [&](int width) -> std::uint64_t {
      std::uint64_t value = 0;
      for (int i = 0; i < width; ++i, ++pos) {
        char c = digits[pos];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
          ok = false;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit & 0xF);
      }
      return value;
    };
    Guid guid;
    guid.Data1 = static_cast<std::uint32_t>(hex(8));
    guid.Data2 = static_cast<std::uint16_t>(hex(4));
    guid.Data3 = static_cast<std::uint16_t>(hex(4));
    for (auto& byte : guid.Data4) {
      byte = static_cast<std::uint8_t>(hex(2));
    }
    if (!ok) {
      return std::nullopt;
    }
    return guid;
  }
};

static_assert(sizeof(Guid) == 16, "Guid must be the 16-byte GUID structure");

// The hash of std::hash<orv::Guid>: SipHash-1-3 of the 16 bytes under a key drawn once per
// process. Equal GUIDs hash alike within one process, on every thread and in every library of
// it (one key, in OrvFoundationClasses); the values differ from one process to the next, so a
// hash, or the order of an unordered container of GUIDs, is never stored or compared across
// processes, and no output may depend on it. What it is for: a file or document author, who
// cannot know the key, cannot choose GUIDs that share a hash, or its low bits, more often than
// chance does, so a hash table filled from outside input stays linear. Cheap (about 10 ns) but
// not free: inner loops compute it once per GUID.
ORV_FC_EXPORT std::size_t hashGuid(Guid const& guid) noexcept;

}  // namespace orv

template <>
struct std::hash<orv::Guid> {
  std::size_t operator()(orv::Guid const& g) const noexcept { return orv::hashGuid(g); }
};
