// parseBoundedJson on hostile input: every refusal says where (pointer, line and column) and what,
// in one bounded line, and nothing costs memory out of proportion.
#include "BoundedJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "TextForm.h"
#include "support/AllocationProbe.h"

namespace orv::test {
namespace {

using tool::JsonError;
using tool::JsonLimits;
using tool::parseBoundedJson;

// The limits the text form's reader parses with.
constexpr JsonLimits kTextFormLimits{tool::textform::kMaxDepth, tool::textform::kMaxStringBytes};

// Accepted input is recorded as a failure without ending the test, and the caller gets a default
// error. The excerpt stops at 80 bytes so that huge inputs don't flood the log.
JsonError errorOf(std::string_view input, JsonLimits const& limits = kTextFormLimits) {
  auto parsed = parseBoundedJson(input, limits);
  if (auto const* error = std::get_if<JsonError>(&parsed)) {
    return *error;
  }
  ADD_FAILURE() << "accepted: " << input.substr(0, 80);
  return {};
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// One refused input and where the refusal must point. Lines and columns count from 1; the pointer
// is an owned string because some rows build theirs with repeated().
struct Case {
  std::string_view what;
  std::string input;
  std::string pointer;
  std::string_view message;  // a part of it
  std::size_t line;
  std::size_t column;
};

// The column marks where the parser gave up. In "deep objects" each level takes five characters,
// so the 65th brace stands at 64 * 5 + 1 = 321, under a pointer of 64 steps. An overflowing number
// is placed at its last digit, an overlong string or key at its opening quote. An overlong key is
// not yet part of the pointer, which stays at the enclosing object. In pointers "/" is written ~1
// and "~" is written ~0.
TEST(BoundedJson, RefusesWithPointerLineAndColumn) {
  Case const cases[] = {
      {"deep arrays", std::string(100000, '['), repeated("/0", 64),
       "nested deeper than 64 (the limit)", 1, 65},
      {"deep objects", repeated("{\"a\":", 1000), repeated("/a", 64), "nested deeper than 64", 1,
       321},
      {"duplicate key", "{\"a\": [{\"b\": 1,\n \"b\": 2}]}", "/a/0/b",
       "the key \"b\" is given twice", 2, 2},
      {"duplicate key to escape", R"({"a/b~c": 1, "a/b~c": 2})", "/a~1b~0c", "given twice", 1, 14},
      {"syntax error in an array", R"({"a": [1, 2, x]})", "/a/2", "syntax error", 1, 14},
      {"syntax error after a key", "{\"a\": 1,\n\"b\" 2}", "/b", "syntax error", 2, 5},
      {"invalid UTF-8 in a string", "{\"k\": \"ab\xff\"}", "/k", "ill-formed UTF-8 byte", 1, 10},
      {"invalid UTF-8 outside", "[\xff]", "/0", "invalid literal", 1, 2},
      {"lone surrogate", R"(["\ud800"])", "/0", "surrogate U+D800..U+DBFF", 1, 9},
      {"number overflow", R"({"n": 1e400})", "/n", "number overflow parsing '1e400'", 1, 11},
      {"negative overflow", R"([-1e400])", "/0", "number overflow", 1, 7},
      {"after the document", "{} x", "", "expected end of input", 1, 4},
      {"empty", "", "", "unexpected end of input", 1, 1},
      {"unterminated string", "[\"abc", "/0", "missing closing quote", 1, 6},
      {"control character", "[\"a\nb\"]", "/0", "control character U+000A", 1, 4},
      {"long string", "{\"s\": \"" + std::string(2000, 'x') + "\"}", "/s",
       "a string longer than 1000 bytes (the limit)", 1, 7},
      {"long key", "{\"" + std::string(2000, 'x') + "\": 1}", "", "a string longer than 1000", 1,
       2},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    // Tighter than the default string limit, so 2000 characters are enough to cross it.
    auto const error = errorOf(c.input, JsonLimits{64, 1000});
    EXPECT_EQ(error.pointer, c.pointer);
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    // Holds even where the input has a raw newline, as in the control character row.
    EXPECT_EQ(error.message.find('\n'), std::string::npos);
    EXPECT_EQ(error.position.line, c.line);
    EXPECT_EQ(error.position.column, c.column);
  }
}

TEST(BoundedJson, KeepsNumbersAsTheyAreWritten) {
  auto parsed = parseBoundedJson(
      R"([18446744073709551615, 18446744073709551616, -1, 1e-400, -0.0, 5])", kTextFormLimits);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(parsed));
  auto const& values = std::get<nlohmann::json>(parsed);
  // 18446744073709551615 is 2^64 - 1, the largest value an unsigned 64-bit integer holds; the next
  // element is one more.
  EXPECT_TRUE(values[0].is_number_unsigned());
  EXPECT_TRUE(values[1].is_number_float()) << "beyond 64 bits: a double, for the caller to judge";
  EXPECT_TRUE(values[2].is_number_integer());
  // Underflow is accepted and becomes zero, whereas 1e400 is refused as overflow.
  EXPECT_EQ(values[3].get<double>(), 0.0);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(values[4].get<double>()));
  EXPECT_TRUE(values[5].is_number_unsigned());
}

// A string of 100 MB is refused when it crosses the limit: the parser never holds more than a
// small multiple of the limit of it, however long it is; a message quotes little of the input.
TEST(BoundedJson, AHugeStringCostsNoMoreThanTheLimit) {
  // Built before the probe starts, so that its own 100 MB is not measured; errorOf takes a view
  // and makes no copy.
  std::string const input = "[\"" + std::string(100'000'000, 'a') + "\"]";
  JsonError error;
  std::size_t largest = 0;
  {
    AllocationProbe probe;
    error = errorOf(input);
    largest = probe.stats().largest;
  }
  EXPECT_EQ(error.pointer, "/0");
  EXPECT_NE(error.message.find("a string longer than 16777216 bytes"), std::string::npos);
  // The bound is 2 * 16777216 + 4096 = 33558528 bytes, about a third of the input, so a buffer for
  // the whole string would break it. The factor of two leaves room for a buffer that grows by
  // doubling.
  EXPECT_LE(largest, 2 * kTextFormLimits.maxStringBytes + 4096);

  // An overflow message quotes the number, as '1e400' above; with a million digits it must be
  // shortened to stay within 200 bytes.
  std::string const number = "[1" + std::string(1'000'000, '0') + "e400]";
  error = errorOf(number);
  EXPECT_NE(error.message.find("number overflow"), std::string::npos);
  EXPECT_LE(error.message.size(), 200u);
}

}  // namespace
}  // namespace orv::test
