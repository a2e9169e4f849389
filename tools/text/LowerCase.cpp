/*
 * Lowers text one UTF-8 sequence at a time: each is decoded to a code point, mapped through the C
 * library's towlower_l and encoded again. Malformed bytes bypass all three steps, so input of any
 * kind gives a result. The only shared state is a locale handle created on first use and never
 * freed.
 */
#include "LowerCase.h"

#include <locale.h>
#include <wctype.h>

#include "Utf8.h"

namespace orv::tool {
namespace {

// The locale of towlower_l, made once and kept for the process (null: none on this system).
locale_t utf8Locale() {
  // Initialization of a function-local static is thread-safe, and a failed newlocale is remembered
  // too, so it isn't tried again on later calls.
  static locale_t const locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

char32_t decode(std::string_view sequence) {
  auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(sequence[i]));
  };
  // Expects exactly one sequence that utf8SequenceLength has accepted; the default case reads four
  // bytes.
  switch (sequence.size()) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
             (byte(3) & 0x3F);
  }
}

void encode(char32_t c, std::string& out) {
  // Picks the shortest form that holds `c`, which must be a scalar value.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string lowerCase(std::string_view text) {
  locale_t const locale = utf8Locale();
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t const length = utf8SequenceLength(text);
    if (length == 0) {
      out += text.front();  // not UTF-8: the byte as it is
      text.remove_prefix(1);
      continue;
    }
    char32_t const c = decode(text.substr(0, length));
    char32_t lower = c;
    if (locale) {
      auto const mapped = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
      // A mapping must stay a character that UTF-8 can hold, and no surrogate.
      if (mapped <= 0x10FFFF && (mapped < 0xD800 || mapped > 0xDFFF)) {
        lower = mapped;
      }
    } else if (c >= 'A' && c <= 'Z') {
      lower = c - 'A' + 'a';
    }
    // The result may differ in byte length from the input: the Kelvin sign U+212A takes three
    // bytes, its lower case "k" one.
    encode(lower, out);
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace orv::tool
