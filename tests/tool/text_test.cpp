// printable(): what the tool escapes in names and paths, and what it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Text.h"

namespace {

using orv::tool::printable;

struct Case {
  std::string_view what;
  std::string_view text;
  std::string_view printed;
};

// Spelled with \x escapes so that the table itself shows every byte.
constexpr Case kCases[] = {
    {"plain ASCII", "Steel pipe DN50", "Steel pipe DN50"},
    {"empty", "", ""},
    {"a backslash stays", "a\\xb", "a\\xb"},
    {"C0 controls", "a\nb\tc\x1b[31m", "a\\x0Ab\\x09c\\x1B[31m"},
    {"NUL", std::string_view("a\0b", 3), "a\\x00b"},
    {"DEL", "a\x7f", "a\\x7F"},
    {"first C1 control, U+0080", "a\xc2\x80z", "a\\xC2\\x80z"},
    {"CSI, U+009B",
     "\xc2\x9b"
     "31m",
     "\\xC2\\x9B31m"},
    {"last C1 control, U+009F", "\xc2\x9f", "\\xC2\\x9F"},
    {"U+00A0 is no control", "\xc2\xa0", "\xc2\xa0"},
    {"Latin letters",
     "Gr\xc3\xb6\xc3\x9f"
     "e",
     "Gr\xc3\xb6\xc3\x9f"
     "e"},
    {"LRE, U+202A", "\xe2\x80\xaa", "\\xE2\\x80\\xAA"},
    {"RLO, U+202E",
     "abc\xe2\x80\xae"
     "fdp.exe",
     "abc\\xE2\\x80\\xAEfdp.exe"},
    {"U+2029 is not in the set", "\xe2\x80\xa9", "\xe2\x80\xa9"},
    {"U+202F is not in the set", "\xe2\x80\xaf", "\xe2\x80\xaf"},
    {"LRI, U+2066", "\xe2\x81\xa6", "\\xE2\\x81\\xA6"},
    {"PDI, U+2069", "\xe2\x81\xa9", "\\xE2\\x81\\xA9"},
    {"U+206A is not in the set", "\xe2\x81\xaa", "\xe2\x81\xaa"},
    {"CJK and a four-byte character", "\xe7\xae\xa1\xf0\x9f\x94\xa7",
     "\xe7\xae\xa1\xf0\x9f\x94\xa7"},
    {"a stray continuation byte", "a\x80z", "a\\x80z"},
    {"a lone lead byte", "a\xc2z", "a\\xC2z"},
    {"a sequence cut at the end", "a\xe2\x80", "a\\xE2\\x80"},
    {"half an override, then text",
     "\xe2\x80"
     "ab",
     "\\xE2\\x80ab"},
    {"overlong NUL", "\xc0\x80", "\\xC0\\x80"},
    {"overlong three-byte slash", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
    {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"bytes that start nothing", "\xf8\xff\xfe", "\\xF8\\xFF\\xFE"},
};

TEST(Printable, EscapesControlsBidiAndMalformedUtf8) {
  for (auto const& c : kCases) {
    EXPECT_EQ(printable(c.text), c.printed) << c.what;
  }
}

// Whatever the bytes, nothing that printable() would escape survives it: a second pass changes
// nothing. Every pair of byte values, which covers each lead byte with each follower.
TEST(Printable, LeavesNothingToEscape) {
  for (int lead = 0; lead < 256; ++lead) {
    for (int next = 0; next < 256; ++next) {
      std::string const text{static_cast<char>(lead), static_cast<char>(next)};
      std::string const printed = printable(text);
      ASSERT_EQ(printable(printed), printed) << "bytes " << lead << ' ' << next;
    }
  }
}

}  // namespace
