/*
 * Converts between a Guid and its 22-character text by way of 16 bytes, most significant first,
 * and of two 64-bit halves. bytesOf and guidOfBytes fix that byte order for both directions and
 * for derivedGuid, so a change to one without the other breaks the round trip. digitOf must
 * likewise stay the inverse of kAlphabet.
 */
#include "GlobalId.h"

#include <uuid/uuid.h>

#include <array>
#include <cstdint>

namespace orv::tool::ifc {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";

// The GUID as the 16 bytes its registry notation spells, most significant first.
std::array<unsigned char, 16> bytesOf(Guid const& guid) {
  std::array<unsigned char, 16> bytes{};
  for (int i = 0; i < 4; ++i) {
    // Data1 0x3A6E1C52 gives 3A, 6E, 1C, 52 with shifts 24, 16, 8 and 0.
    bytes[i] = static_cast<unsigned char>(guid.Data1 >> (24 - 8 * i));
  }
  bytes[4] = static_cast<unsigned char>(guid.Data2 >> 8);
  bytes[5] = static_cast<unsigned char>(guid.Data2);
  bytes[6] = static_cast<unsigned char>(guid.Data3 >> 8);
  bytes[7] = static_cast<unsigned char>(guid.Data3);
  for (int i = 0; i < 8; ++i) {
    bytes[8 + i] = guid.Data4[i];
  }
  return bytes;
}

Guid guidOfBytes(unsigned char const* bytes) {
  Guid guid;
  guid.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
               (std::uint32_t{bytes[2]} << 8) | bytes[3];
  guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = bytes[8 + i];
  }
  return guid;
}

// The place of c in kAlphabet, or -1 for a character outside it: 'A' is 10, 'a' is 36.
int digitOf(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 36;
  }
  if (c == '_') {
    return 62;
  }
  if (c == '$') {
    return 63;
  }
  return -1;
}

}  // namespace

std::string globalIdOf(Guid const& guid) {
  auto const bytes = bytesOf(guid);
  // The 128 bits as two halves; character k (from 0) holds bits 127 - 2 - 6(k-1) downwards, the
  // first one the top two bits.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (int i = 0; i < 8; ++i) {
    high = (high << 8) | bytes[i];
    low = (low << 8) | bytes[8 + i];
  }
  std::string text(kGlobalIdLength, '0');
  text[0] = kAlphabet[high >> 62];
  for (std::size_t k = 1; k < kGlobalIdLength; ++k) {
    int const shift = static_cast<int>(126 - 6 * k);  // of the character's lowest bit
    std::uint64_t bits = 0;
    if (shift >= 64) {
      bits = high >> (shift - 64);
    } else if (shift + 6 <= 64) {
      bits = low >> shift;
    } else {
      // Only k = 11 comes here: its shift is 60, so the top 4 bits of low are its lower bits and
      // the lowest 2 bits of high its upper ones.
      bits = (low >> shift) | (high << (64 - shift));
    }
    text[k] = kAlphabet[bits & 0x3F];
  }
  return text;
}

std::optional<Guid> guidOfGlobalId(std::string_view text) {
  if (text.size() != kGlobalIdLength) {
    return std::nullopt;
  }
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (std::size_t k = 0; k < kGlobalIdLength; ++k) {
    int const digit = digitOf(text[k]);
    if (digit < 0 || (k == 0 && digit > 3)) {
      return std::nullopt;
    }
    int const width = k == 0 ? 2 : 6;
    // Shifts the 128-bit pair left by width, low's top bits moving into high. The widths add up to
    // 2 + 21 * 6 = 128, so no digit is shifted out.
    high = (high << width) | (low >> (64 - width));
    low = (low << width) | static_cast<std::uint64_t>(digit);
  }
  unsigned char bytes[16];
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<unsigned char>(low >> (56 - 8 * i));
  }
  return guidOfBytes(bytes);
}

Guid derivedGuid(Guid const& place, std::string_view content) {
  auto const space = bytesOf(place);
  uuid_t out;
  // The namespace goes in as the bytes of bytesOf, not as the struct lies in memory, so the result
  // does not depend on the machine's byte order.
  uuid_generate_sha1(out, space.data(), content.data(), content.size());
  return guidOfBytes(out);
}

}  // namespace orv::tool::ifc
