/*
 * Translates between C++ values and STEP spellings in two independent pairs, one for texts and one
 * for numbers, with a digits-only reader for counts besides. Writing a text takes UTF-8 one
 * sequence at a time, turns each into a code point and picks plain ASCII or a hex run for it.
 * Reading walks the bytes with an index and rebuilds UTF-8, but expects the outer quotes gone and
 * doubled quotes already merged, so a written literal can't be passed back unchanged. The number
 * functions rest on std::to_chars and std::from_chars, which ignore the locale, and adapt their
 * syntax to STEP's. No mutable state is shared, so calls may come in any order.
 */
#include "StepText.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "Utf8.h"

namespace orv::tool::ifc {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The code point of the well-formed sequence of `length` bytes at the start of `text`.
char32_t codePointOf(std::string_view text, std::size_t length) {
  auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[i]));
  };
  // The length must come from utf8SequenceLength and be 1 to 4: the default case reads four bytes,
  // and nothing here checks the continuation bytes again.
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
  }
}

void appendHex(std::string& out, char32_t value, int digits) {
  // Starts at the highest digit, so leading zeros are kept: 0xE4 with 4 digits starts at shift 12
  // and gives 00E4.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += kHex[(value >> shift) & 0xF];
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// The value of the `digits` hex digits at `at`; none when they are not all there.
std::optional<char32_t> hexAt(std::string_view text, std::size_t at, int digits) {
  // The bounds are checked before any byte is read, so callers may ask at or near the end of the
  // text.
  if (at + static_cast<std::size_t>(digits) > text.size()) {
    return std::nullopt;
  }
  char32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    int const digit = hexDigit(text[at + static_cast<std::size_t>(i)]);
    if (digit < 0) {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<char32_t>(digit);
  }
  return value;
}

bool isScalarValue(char32_t c) {
  // Surrogates are excluded because they have no UTF-8 form, and appendUtf8 requires a scalar
  // value.
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace

std::optional<std::string> stepString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  // The hex directive open at the end of `out`. Neighbouring characters of the same width share
  // one, so U+00E4 followed by U+20AC becomes \X2\00E420AC\X0\.
  enum class Run { None, X2, X4 } run = Run::None;
  auto setRun = [&](Run wanted) {
    if (run == wanted) {
      return;
    }
    // An open run must be closed before plain text or a run of the other width, or what follows
    // would be read as more hex digits.
    if (run != Run::None) {
      out += "\\X0\\";
    }
    if (wanted == Run::X2) {
      out += "\\X2\\";
    } else if (wanted == Run::X4) {
      out += "\\X4\\";
    }
    run = wanted;
  };
  while (!text.empty()) {
    std::size_t const length = utf8SequenceLength(text);
    if (length == 0) {
      return std::nullopt;
    }
    char32_t const c = codePointOf(text, length);
    text.remove_prefix(length);
    if (c >= 0x20 && c <= 0x7E) {
      setRun(Run::None);
      if (c == '\'' || c == '\\') {
        out += static_cast<char>(c);
      }
      out += static_cast<char>(c);
    } else if (c <= 0xFFFF) {
      // Reached by controls and DEL as well as by U+0080 to U+FFFF, since the branch above took
      // printable ASCII only.
      setRun(Run::X2);
      appendHex(out, c, 4);
    } else {
      setRun(Run::X4);
      appendHex(out, c, 8);
    }
  }
  setRun(Run::None);
  out += '\'';
  return out;
}

bool decodeStepString(std::string_view content, std::string& text, std::string& problem) {
  text.clear();
  text.reserve(content.size());
  char32_t page = 0x80;  // \S\ adds this to its character: ISO 8859-1 unless \P.\ says otherwise
  std::size_t i = 0;
  auto fail = [&](std::string what) {
    // `i` is captured by reference, so the message tells where the scan stands at the moment of
    // failure, counted in bytes from 1.
    problem = std::move(what) + " at character " + std::to_string(i + 1) + " of the string";
    return false;
  };
  while (i < content.size()) {
    auto const byte = static_cast<unsigned char>(content[i]);
    if (byte >= 0x80) {
      std::size_t const length = utf8SequenceLength(content.substr(i));
      if (length == 0) {
        return fail("a byte that is neither ASCII nor part of well-formed UTF-8");
      }
      text.append(content.substr(i, length));
      i += length;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      return fail("a control character, which a string must spell as \\X2\\");
    }
    if (byte != '\\') {
      text += static_cast<char>(byte);
      ++i;
      continue;
    }
    std::string_view const rest = content.substr(i);
    if (rest.starts_with("\\\\")) {
      text += '\\';
      i += 2;
    } else if (rest.starts_with("\\S\\") && rest.size() >= 4 &&
               static_cast<unsigned char>(rest[3]) >= 0x20 &&
               static_cast<unsigned char>(rest[3]) < 0x7F) {
      // The range check on the character keeps the sum within U+00A0 to U+00FE: \S\D gives 0x80 +
      // 0x44 = 0xC4. A character outside that range falls through to the last branch and is
      // refused.
      appendUtf8(text, page + static_cast<unsigned char>(rest[3]));
      i += 4;
    } else if (rest.size() >= 4 && rest.starts_with("\\P") && rest[3] == '\\') {
      if (rest[2] != 'A') {
        return fail(std::string("code page \\P") + rest[2] +
                    "\\ (only \\PA\\, ISO 8859-1, is read)");
      }
      page = 0x80;
      i += 4;
    } else if (rest.starts_with("\\X\\")) {
      // Two digits give at most 0xFF, so the value needs no scalar check before it is appended.
      auto const value = hexAt(rest, 3, 2);
      if (!value) {
        return fail("\\X\\ without two hexadecimal digits");
      }
      appendUtf8(text, *value);
      i += 5;
    } else if (rest.starts_with("\\X2\\") || rest.starts_with("\\X4\\")) {
      int const digits = rest[2] == '2' ? 4 : 8;
      i += 4;
      for (;;) {
        // The end mark is looked for before each group, so a run without any groups is accepted
        // and adds nothing.
        if (content.substr(i).starts_with("\\X0\\")) {
          i += 4;
          break;
        }
        auto value = hexAt(content, i, digits);
        if (!value) {
          return fail(std::string("\\X") + rest[2] + "\\ without \\X0\\ after whole groups of " +
                      std::to_string(digits) + " hexadecimal digits");
        }
        i += static_cast<std::size_t>(digits);
        if (digits == 4 && *value >= 0xD800 && *value <= 0xDBFF) {
          // UTF-16: a high surrogate and the low one after it are one character.
          auto const second = hexAt(content, i, 4);
          if (!second || *second < 0xDC00 || *second > 0xDFFF) {
            return fail("a high surrogate without its low one");
          }
          // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          value = 0x10000 + ((*value - 0xD800) << 10) + (*second - 0xDC00);
          i += 4;
        }
        if (!isScalarValue(*value)) {
          return fail("a character that Unicode does not have");
        }
        appendUtf8(text, *value);
      }
    } else {
      return fail("a backslash that starts no escape (a backslash itself is written \\\\)");
    }
  }
  return true;
}

std::string stepReal(double value) {
  char digits[64];
  // Without a format argument to_chars picks the shorter of fixed and scientific notation, so an
  // exponent may or may not appear. The buffer is larger than the shortest form of any double, so
  // the error code isn't consulted.
  auto const result = std::to_chars(digits, digits + sizeof digits, value);
  std::string_view const shortest(digits, static_cast<std::size_t>(result.ptr - digits));
  std::size_t const e = shortest.find('e');
  // Without an exponent `e` is npos, and substr then takes the whole number.
  std::string_view mantissa = shortest.substr(0, e);
  std::string out(mantissa);
  if (mantissa.find('.') == std::string_view::npos) {
    out += '.';
  }
  if (e != std::string_view::npos) {
    std::string_view exponent = shortest.substr(e + 1);
    out += 'E';
    if (exponent.starts_with('+') || exponent.starts_with('-')) {
      if (exponent[0] == '-') {
        out += '-';
      }
      exponent.remove_prefix(1);
    }
    // to_chars pads exponents to two digits; the padding goes but the last digit stays. So 1e-05
    // becomes 1.E-5, and 1e+100 becomes 1.E100.
    while (exponent.size() > 1 && exponent[0] == '0') {
      exponent.remove_prefix(1);
    }
    out += exponent;
  }
  return out;
}

std::optional<double> parseStepNumber(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    // from_chars accepts no leading plus, so the sign is taken off here and applied at the end,
    // which also preserves a negative zero.
    token.remove_prefix(1);
  }
  // STEP: digits, then optionally a point and digits, then optionally E and a signed exponent.
  std::size_t i = 0;
  auto digitsFrom = [&] {
    std::size_t const start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
      ++i;
    }
    return i - start;
  };
  // A leading digit is required because from_chars would also take "inf", "nan", ".5" or a second
  // sign, as in "+-5".
  if (digitsFrom() == 0) {
    return std::nullopt;
  }
  if (i < token.size() && token[i] == '.') {
    ++i;
    digitsFrom();
  }
  if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
      ++i;
    }
    if (digitsFrom() == 0) {
      return std::nullopt;
    }
  }
  // The grammar must cover the whole token before from_chars sees it, so trailing characters are
  // refused.
  if (i != token.size()) {
    return std::nullopt;
  }
  double value = 0;
  auto const result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::uint64_t> parseStepCount(std::string_view token) {
  if (token.starts_with('+')) {
    token.remove_prefix(1);
  }
  // Only a plus was removed above, so any token with a minus fails here, "-0" included.
  if (token.empty() || token[0] < '0' || token[0] > '9') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto const result = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars stops at the first non-digit, so "12.5" leaves a rest and is refused, as is a value
  // that overflows 64 bits.
  if (result.ec != std::errc() || result.ptr != token.data() + token.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace orv::tool::ifc
