// lowerCase() and nearestName(): how query --ignore-case compares names, and which known name an
// error line offers for a mistyped one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "LowerCase.h"
#include "Nearest.h"

namespace {

using orv::tool::lowerCase;
using orv::tool::nearestName;

struct LowerCaseCase {
  std::string_view what;
  std::string_view text;
  std::string_view lower;
};

// Spelled with \x escapes so that the table shows every byte.
constexpr LowerCaseCase kLowerCaseCases[] = {
    {"ASCII", "Steel Pipe DN50", "steel pipe dn50"},
    {"two-byte letters (Ä, Ø)", "\xc3\x84 \xc3\x98", "\xc3\xa4 \xc3\xb8"},
    {"Greek, two bytes each", "\xce\xa3\xce\x91", "\xcf\x83\xce\xb1"},
    {"three-byte letter (capital sharp s to sharp s)", "\xe1\xba\x9e", "\xc3\x9f"},
    {"four-byte letter (Deseret long I)", "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},
    {"sharp s has no one-letter upper case: unchanged", "\xc3\x9f", "\xc3\x9f"},
    {"not UTF-8: each byte as it is", "A\xff\xc3Z", "a\xff\xc3z"},
    {"a cut sequence at the end", "A\xe2\x80", "a\xe2\x80"},
};

TEST(LowerCase, MapsEveryLetterAndKeepsOtherBytes) {
  for (auto const& c : kLowerCaseCases) {
    EXPECT_EQ(lowerCase(c.text), c.lower) << c.what;
  }
}

TEST(NearestName, OffersASlipAndNothingFarther) {
  std::vector<std::string> const names{"name",  "name-contains", "guid", "nominalDiameter",
                                       "width", "height"};
  struct Case {
    std::string_view given;
    std::string_view nearest;  // empty: none
  } const cases[] = {
      {"nmae", "name"},                        // two neighbours swapped
      {"NAME", "name"},                        // letter case
      {"nam", "name"},                         // one left out
      {"name-contain", "name-contains"},       // the nearer of two near names
      {"nominaldiametre", "nominalDiameter"},  // case and a swap
      {"wdth", "width"},
      {"xyz", ""},
      {"heavy", ""},  // four edits from "height"
  };
  for (auto const& c : cases) {
    auto const found = nearestName(c.given, names);
    EXPECT_EQ(found.value_or(""), c.nearest) << c.given;
  }
  EXPECT_FALSE(nearestName(std::string(100, 'n'), names)) << "a long argument is no name";
}

}  // namespace
