// The spellings of the IFC exchange: GlobalIds against fixed vectors and 2000 random GUIDs both
// ways (checked against a reference that divides a 128-bit number by 64), and STEP strings and
// reals both ways, with the foreign spellings that other writers use.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "GlobalId.h"
#include "StepText.h"

namespace orv::tool::ifc {
namespace {

// A 128-bit number, for the reference (a GNU extension, said so to -Wpedantic).
__extension__ typedef unsigned __int128 Number;

// Takes the number apart from the top: 32 bits, twice 16, then eight single bytes, each cast
// keeping just the low bits of the shifted number. The number 1 therefore sets only Data4[7], and
// 1 << 127 sets the top bit of Data1.
Guid guidOfNumber(Number n) {
  Guid guid;
  guid.Data1 = static_cast<std::uint32_t>(n >> 96);
  guid.Data2 = static_cast<std::uint16_t>(n >> 80);
  guid.Data3 = static_cast<std::uint16_t>(n >> 64);
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
  }
  return guid;
}

// The reference: the number in base 64, 22 digits, most significant first.
std::string referenceGlobalId(Number n) {
  // A digit's place in this string is its value, from '0' for 0 to '$' for 63. The order is that
  // of IFC, not of the usual Base64.
  constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  std::string text(22, '0');
  // Fills from the last digit: 64 leaves remainder 0, then 1, and so ends in "10". 128 bits fill
  // 21 digits of 6 bits and leave 2 bits for the first, which is thus at most 3.
  for (int i = 21; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[static_cast<int>(n % 64)];
    n /= 64;
  }
  return text;
}

TEST(GlobalId, FixedVectors) {
  Number const one = 1;
  struct Case {
    Guid guid;
    std::string_view globalId;
  };
  // Besides both ends of the range, the rows take the places where digits meet: 63 is the largest
  // single digit and 64 the first carry, while bits 127 and 126 are the two that the first digit
  // holds, giving 2 and 1.
  Case const cases[] = {
      {Guid{}, "0000000000000000000000"},
      {guidOfNumber(~static_cast<Number>(0)), "3$$$$$$$$$$$$$$$$$$$$$"},
      {guidOfNumber(one), "0000000000000000000001"},
      {guidOfNumber(63), "000000000000000000000$"},
      {guidOfNumber(64), "0000000000000000000010"},
      {guidOfNumber(one << 127), "2000000000000000000000"},
      {guidOfNumber(one << 126), "1000000000000000000000"},
      {Guid{0x6F1C2A01, 0x2B7E, 0x4A10, {0x9C, 0x41, 0x5E, 0x77, 0x03, 0xD2, 0x01, 0x06}},
       "1l72e1AtvA49n1NdS3qW46"},
      // The header GUID of every class file; both vectors computed apart, in Python.
      {Guid{0xDDCBB8C0, 0x5843, 0x4DFD, {0x9D, 0x03, 0x9A, 0xF9, 0xC3, 0x68, 0xD4, 0x43}},
       "3ToxZ0M4DD$Pq3cld3QDH3"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(globalIdOf(c.guid), c.globalId) << c.guid.toString();
    EXPECT_EQ(guidOfGlobalId(c.globalId), c.guid) << c.globalId;
  }
}

TEST(GlobalId, RandomGuidsBothWaysAgainstTheReference) {
  // A fixed seed, so a failure comes back with the same numbers.
  std::mt19937_64 random(20240924);
  for (int i = 0; i < 2000; ++i) {
    // Two draws of 64 bits make the upper and the lower half, so every field of the GUID varies.
    Number const n = (static_cast<Number>(random()) << 64) | random();
    Guid const guid = guidOfNumber(n);
    std::string const text = globalIdOf(guid);
    ASSERT_EQ(text, referenceGlobalId(n)) << guid.toString();
    ASSERT_EQ(guidOfGlobalId(text), guid) << text;
  }
}

TEST(GlobalId, MalformedOnesAreNone) {
  // Empty, too short, too long, a first digit above 3 (as '4' and as '$', which is 63), and
  // characters outside the 64 digits.
  for (std::string_view text :
       {"", "000000000000000000000", "00000000000000000000000", "4000000000000000000000",
        "$000000000000000000000", "000000000000000000000-", "00000000000 0000000000",
        "0000000000000000000\xC3\xA9"}) {
    EXPECT_FALSE(guidOfGlobalId(text)) << text;
  }
}

// Equal input must give an equal GUID, which a random one would not, and a change in either
// argument alone must change it.
TEST(GlobalId, DerivedOnesDependOnPlaceAndContent) {
  Guid const place{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(derivedGuid(place, "a"), derivedGuid(place, "a"));
  EXPECT_NE(derivedGuid(place, "a"), derivedGuid(place, "b"));
  EXPECT_NE(derivedGuid(place, "a"), derivedGuid(Guid{}, "a"));
  // RFC 4122 version 5: the version nibble and the variant bits.
  Guid const derived = derivedGuid(place, "a");
  EXPECT_EQ(derived.Data3 >> 12, 5);
  EXPECT_EQ(derived.Data4[0] & 0xC0, 0x80);
}

TEST(StepString, BothWays) {
  struct Case {
    std::string_view text;
    std::string_view literal;
  };
  Case const cases[] = {
      {"", "''"},
      {"Steel pipe DN50", "'Steel pipe DN50'"},
      {"it's", "'it''s'"},
      {"a\\b", "'a\\\\b'"},
      {"\xC3\xA9t\xC3\xA9", "'\\X2\\00E9\\X0\\t\\X2\\00E9\\X0\\'"},
      {"\xE2\x82\xAC\xC3\xA9", "'\\X2\\20AC00E9\\X0\\'"},
      {"\xF0\x9F\x98\x80", "'\\X4\\0001F600\\X0\\'"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "'\\X2\\00E9\\X0\\\\X4\\0001F600\\X0\\'"},
      {std::string_view("a\0\n", 3), "'a\\X2\\0000000A\\X0\\'"},
      {"\x7F", "'\\X2\\007F\\X0\\'"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(stepString(c.text), c.literal);
    // decodeStepString takes what stands between the quotes, with doubled quotes already made
    // single, so the test first does that part of the reading itself.
    std::string_view literal = c.literal;
    literal.remove_prefix(1);
    literal.remove_suffix(1);
    std::string content;  // the reader makes each doubled quote one
    for (std::size_t i = 0; i < literal.size(); ++i) {
      content += literal[i];
      if (literal[i] == '\'') {
        ++i;
      }
    }
    std::string text;
    std::string problem;
    ASSERT_TRUE(decodeStepString(content, text, problem)) << problem;
    EXPECT_EQ(text, c.text);
  }
  // A text that is not well-formed UTF-8 has no literal at all: \xFF is no UTF-8 byte, and \xC3
  // lacks its second one.
  EXPECT_FALSE(stepString("ab\xFF"));
  EXPECT_FALSE(stepString("\xC3"));
}

TEST(StepString, OtherWritersSpellings) {
  struct Case {
    std::string_view content;
    std::string_view text;
  };
  Case const cases[] = {
      {"\\X\\E9", "\xC3\xA9"},                       // ISO 8859-1 by code
      {"\\S\\i", "\xC3\xA9"},                        // the upper half of ISO 8859-1
      {"\\PA\\\\S\\i", "\xC3\xA9"},                  // that page, named
      {"\\X2\\D83DDE00\\X0\\", "\xF0\x9F\x98\x80"},  // UTF-16 surrogate pairs
      {"\\x2\\00e9\\X0\\", ""},                      // (not a directive: refused below)
      {"caf\xC3\xA9", "caf\xC3\xA9"},                // UTF-8 written as it is
  };
  for (auto const& c : cases) {
    std::string text;
    std::string problem;
    bool const ok = decodeStepString(c.content, text, problem);
    // An empty `text` marks a row that must be refused, so a spelling that decodes to nothing
    // cannot be listed here.
    if (c.text.empty()) {
      EXPECT_FALSE(ok) << c.content;
    } else {
      ASSERT_TRUE(ok) << c.content << ": " << problem;
      EXPECT_EQ(text, c.text) << c.content;
    }
  }
  struct Bad {
    std::string_view content;
    std::string_view problem;
  };
  // 00E is one digit short of a group of four, D83D is half a surrogate pair, and 110000 is one
  // above the last code point, 10FFFF.
  Bad const bad[] = {
      {"a\\b", "a backslash that starts no escape"},
      {"\\X2\\00E9", "without \\X0\\"},
      {"\\X2\\00E\\X0\\", "without \\X0\\"},
      {"\\X2\\D83D\\X0\\", "a high surrogate without its low one"},
      {"\\X4\\00110000\\X0\\", "a character that Unicode does not have"},
      {"\\X\\G0", "\\X\\ without two hexadecimal digits"},
      {"\\PB\\", "code page \\PB\\"},
      {"a\tb", "a control character"},
      {"\xC3", "neither ASCII nor part of well-formed UTF-8"},
  };
  for (auto const& b : bad) {
    std::string text;
    std::string problem;
    EXPECT_FALSE(decodeStepString(b.content, text, problem)) << b.content;
    EXPECT_NE(problem.find(b.problem), std::string::npos) << problem;
  }
}

TEST(StepReal, ShortestDigitsThatReadBack) {
  struct Case {
    double value;
    std::string_view text;
  };
  // A STEP real needs its decimal point even when no digit follows, hence "50." and "1.E300", and
  // its exponent takes a capital E.
  Case const cases[] = {
      {50, "50."},
      {0.1, "0.1"},
      {-0.0, "-0."},
      {std::numeric_limits<double>::denorm_min(), "5.E-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {1e300, "1.E300"},
      {1.5e-7, "1.5E-7"},
      {1.5e-300, "1.5E-300"},
      {123456789012345680000.0, "123456789012345683968."},  // to_chars's shortest: fixed
  };
  for (auto const& c : cases) {
    EXPECT_EQ(stepReal(c.value), c.text);
    auto const back = parseStepNumber(c.text);
    ASSERT_TRUE(back) << c.text;
    // Compares bits, since == takes -0.0 and 0.0 for equal and would miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Random bits rather than random numbers reach all magnitudes, subnormal ones too. Infinities
    // and NaNs come up as well and are passed over, as STEP has no spelling for them.
    double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) {
      continue;
    }
    auto const back = parseStepNumber(stepReal(value));
    ASSERT_TRUE(back) << stepReal(value);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(value));
  }
  EXPECT_EQ(parseStepNumber("+2.5E+1"), 25.0);
  EXPECT_EQ(parseStepNumber("7"), 7.0);
  // Too large for a double, empty, no digit before the point, an exponent without digits, a second
  // sign, and text left over after the number.
  for (std::string_view bad : {"1e400", "1.E400", "", ".5", "1.5E", "--1", "1.5x", "0x10"}) {
    EXPECT_FALSE(parseStepNumber(bad)) << bad;
  }
  // The largest count is 2^64 - 1; one more is refused instead of wrapping round to 0.
  EXPECT_EQ(parseStepCount("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(parseStepCount("18446744073709551616"));
  EXPECT_FALSE(parseStepCount("-1"));
}

}  // namespace
}  // namespace orv::tool::ifc
