// The registry's name order compares eight bytes at a time: it must still be exactly the order
// of std::string (bytes unsigned, a prefix first), or lookups miss entries and names that differ
// only in a high byte or past the eighth byte share one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "ClassNameOrder.h"

namespace orv::test {
namespace {

using type::ClassNameOrder;

void expectSameOrder(std::string_view left, std::string_view right) {
  SCOPED_TRACE(::testing::PrintToString(std::string(left)) + " vs " +
               ::testing::PrintToString(std::string(right)));
  ClassNameOrder const order;
  EXPECT_EQ(order(left, right), left < right);
  EXPECT_EQ(order(right, left), right < left);
}

TEST(ClassNameOrder, AgreesWithStringOrderOnChosenCases) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view left, right;
  } const cases[] = {
      {""sv, ""sv},
      {""sv, "A"sv},
      {"FcPipeSegmentType"sv, "FcDuctSegmentType"sv},
      {"FcTypeObject"sv, "fcTypeObject"sv},            // letter case differs
      {"FcTypeObjec"sv, "FcTypeObject"sv},             // a prefix, across the 8-byte block
      {"FcTypeOb"sv, "FcTypeObject"sv},                // a prefix of exactly one block
      {"ABCDEFGH"sv, "ABCDEFGI"sv},                    // last byte of a block
      {"ABCDEFGHIJKLMNOP"sv, "ABCDEFGHIJKLMNOQ"sv},    // last byte of the second block
      {"ABCDEFGHIJKLMNOPQ"sv, "ABCDEFGHIJKLMNOPR"sv},  // the tail after two blocks
      {"Abc\x80xyz1"sv, "Abc\x7Fxyz1"sv},              // bytes are unsigned
      {"\xFF\x00\x00\x00\x00\x00\x00\x00"sv, "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv},
      {"a\0b"sv, "a\0c"sv},                  // embedded NUL
      {"X\x01YYYYYYY"sv, "X\x00ZZZZZZZ"sv},  // a later byte must not decide
  };
  for (auto const& c : cases) {
    expectSameOrder(c.left, c.right);
    expectSameOrder(c.left, c.left);
  }
}

// Random names over an alphabet that makes equal prefixes and high bytes common; fixed seed, so
// a failure replays.
TEST(ClassNameOrder, AgreesWithStringOrderOnRandomNames) {
  std::mt19937 random(20261222);
  std::string_view const alphabet("aB\x00\x7F\x80\xFF", 6);
  auto name = [&] {
    std::string text(random() % 20, ' ');
    for (char& c : text) {
      c = alphabet[random() % alphabet.size()];
    }
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string const left = name();
    std::string right = left;
    if (random() % 2 == 0) {
      right = name();
    } else if (!right.empty()) {
      right[random() % right.size()] = alphabet[random() % alphabet.size()];
    }
    expectSameOrder(left, right);
  }
}

}  // namespace
}  // namespace orv::test
