// orv::Guid: the null test, the Guid order, the registry notation both ways, and hashing: a hash
// that works in unordered containers, rests on SipHash and is keyed afresh in each process.
#include "foundation_classes/Guid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation_classes/SipHash.h"
#include "support/ChildProcess.h"

namespace orv {
namespace {

Guid const kFileGuid{0xDDCBB8C0, 0x5843, 0x4DFD, {0x9D, 0x03, 0x9A, 0xF9, 0xC3, 0x68, 0xD4, 0x43}};

// A Guid with exactly one of its 16 bytes (as laid out in memory) set.
Guid withByte(std::size_t index, std::uint8_t value) {
  unsigned char bytes[16] = {};
  bytes[index] = value;
  Guid guid;
  std::memcpy(&guid, bytes, sizeof guid);
  return guid;
}

static_assert(Guid{}.isNull());
static_assert(!Guid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}.isNull());
static_assert(Guid{0x00000001, 0, 0, {}} < Guid{0x00000100, 0, 0, {}});

TEST(Guid, OnlyTheAllZeroGuidIsNull) {
  EXPECT_TRUE(Guid{}.isNull());
  for (std::size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(withByte(i, 0x01).isNull());
    EXPECT_FALSE(withByte(i, 0x80).isNull());
  }
}

// Each pair is {lesser, greater}: they differ in the key that decides, and where a later key is
// set it points the other way, so only a comparison that stops at the first difference passes.
TEST(Guid, OrderComparesTheKeysUnsignedAndInTurn) {
  struct Pair {
    char const* what;
    Guid lesser;
    Guid greater;
  };
  // clang-format off
  Pair const pairs[] = {
      {"Data1 0x00000001 < 0x00000100",  {0x00000001, 0, 0, {}},        {0x00000100, 0, 0, {}}},
      {"Data1 0x7FFFFFFF < 0x80000000",  {0x7FFFFFFF, 0, 0, {}},        {0x80000000, 0, 0, {}}},
      {"Data1 0xFFFFFFFF is greatest",   {0xFFFFFFFE, 0xFFFF, 0, {}},   {0xFFFFFFFF, 0, 0, {}}},
      {"Data2 0x7FFF < 0x8000",          {1, 0x7FFF, 0xFFFF, {}},       {1, 0x8000, 0, {}}},
      {"Data2 0x00FF < 0x0100",          {1, 0x00FF, 0, {}},            {1, 0x0100, 0, {}}},
      {"Data3 0x7FFF < 0x8000",          {1, 2, 0x7FFF, {0xFF}},        {1, 2, 0x8000, {0}}},
      {"Data4[0] 0x7F < 0x80",           {1, 2, 3, {0x7F, 0xFF}},       {1, 2, 3, {0x80, 0x00}}},
      {"Data4[3] decides before [4]",    {1, 2, 3, {0, 0, 0, 0x01, 0xFF}}, {1, 2, 3, {0, 0, 0, 0x02, 0x00}}},
      {"Data4[7] 0x7F < 0xFF",           {1, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0x7F}}, {1, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0xFF}}},
      {"Data1 decides before Data4",     {0x01, 0, 0, {0xFF}},          {0x02, 0, 0, {0x00}}},
      {"null is least",                  {},                            {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}},
  };
  // clang-format on
  for (Pair const& p : pairs) {
    SCOPED_TRACE(p.what);
    EXPECT_TRUE(p.lesser < p.greater);
    EXPECT_FALSE(p.greater < p.lesser);
    EXPECT_TRUE(p.greater > p.lesser);
    EXPECT_TRUE(p.lesser <= p.greater);
    EXPECT_FALSE(p.lesser >= p.greater);
    EXPECT_FALSE(p.lesser == p.greater);
    EXPECT_FALSE(p.lesser < p.lesser);
    EXPECT_TRUE(p.lesser <= p.lesser && p.lesser >= p.lesser);
  }
}

// GUIDs whose fields are drawn from boundary values and random ones, so that many pairs agree in
// their first keys and differ only later.
std::vector<Guid> seededGuids(std::uint32_t seed, std::size_t count) {
  std::mt19937 random(seed);
  auto pick = [&](std::uint32_t max) -> std::uint32_t {
    switch (random() % 5) {
      case 0:
        return 0;
      case 1:
        return max;
      case 2:
        return max / 2 + 1;  // top bit set
      case 3:
        return max / 2;  // top bit clear, all others set
      default:
        return static_cast<std::uint32_t>(random()) & max;
    }
  };
  std::vector<Guid> guids;
  for (std::size_t i = 0; i < count; ++i) {
    Guid g;
    g.Data1 = pick(0xFFFFFFFF);
    g.Data2 = static_cast<std::uint16_t>(pick(0xFFFF));
    g.Data3 = static_cast<std::uint16_t>(pick(0xFFFF));
    for (auto& byte : g.Data4) {
      byte = static_cast<std::uint8_t>(pick(0xFF));
    }
    guids.push_back(g);
  }
  return guids;
}

TEST(Guid, OrderIsTheOrderOfTheUpperCaseRegistryNotation) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto guids = seededGuids(seed, 300);
    for (Guid const& a : guids) {
      for (Guid const& b : guids) {
        std::string const ta = a.toString();
        std::string const tb = b.toString();
        ASSERT_EQ(a < b, ta < tb) << ta << " vs " << tb;
        ASSERT_EQ(a == b, ta == tb) << ta << " vs " << tb;
      }
    }
  }
}

TEST(Guid, ToStringIsBracedUpperCaseRegistryNotation) {
  EXPECT_EQ(kFileGuid.toString(), "{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}");
  EXPECT_EQ((Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}.toString()),
            "{00000001-0002-0003-0405-060708090A0B}");
  EXPECT_EQ(Guid{}.toString(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, FromStringAcceptsEitherCaseWithOrWithoutBraces) {
  for (std::string_view text :
       {"{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}", "DDCBB8C0-5843-4DFD-9D03-9AF9C368D443",
        "{ddcbb8c0-5843-4dfd-9d03-9af9c368d443}", "ddcbb8c0-5843-4DFD-9d03-9Af9C368d443"}) {
    SCOPED_TRACE(text);
    auto parsed = Guid::fromString(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, kFileGuid);
  }
  for (Guid const& g : seededGuids(4, 200)) {
    std::string const text = g.toString();
    EXPECT_EQ(Guid::fromString(text), g) << text;
    EXPECT_EQ(Guid::fromString(text.substr(1, 36)), g) << text;
  }
}

// Every malformed text is parsed from a heap block of exactly its size, so that a parser that
// looks past the end (for a closing brace, a dash, a digit) is caught by the address sanitizer.
TEST(Guid, FromStringRejectsMalformedTextWithoutReadingPastIt) {
  std::string const good = "{DDCBB8C0-5843-4DFD-9D03-9AF9C368D443}";
  std::string const bare = good.substr(1, 36);
  std::vector<std::string> const malformed = {
      "",
      "{",
      "}",
      "{}",
      good.substr(0, 37),                      // missing closing brace
      good.substr(1),                          // missing opening brace
      good + "}",                              // one brace too many
      "(" + bare + ")",                        // other brackets
      "}" + bare + "{",                        // braces swapped
      bare.substr(0, 35),                      // one digit short
      bare + "0",                              // one digit too many
      "{" + bare.substr(0, 35) + "}",          // braced, one digit short
      "DDCBB8C0-5843-4DFD-9D039AF9C368D443-",  // last dash misplaced
      "DDCBB8C-05843-4DFD-9D03-9AF9C368D443",  // first dash misplaced
      "DDCBB8C0_5843_4DFD_9D03_9AF9C368D443",  // wrong separators
      "DDCBB8C0-5843-4DFD-9D03-9AF9C368D44G",  // not a hex digit
      "DDCBB8C0-5843-4DFD-9D03-9AF9C368D4 3",  // space
      "+DCBB8C0-5843-4DFD-9D03-9AF9C368D443",  // sign, as strtoul would take it
      "0xCBB8C0-5843-4DFD-9D03-9AF9C368D443",  // prefix, as strtoul would take it
      "DDCBB8C0--843-4DFD-9D03-9AF9C368D443",  // dash in place of a digit
      std::string("DDCBB8C0-5843-4DFD-9D03-9AF9C368D4\0"
                  "3",
                  36),  // embedded NUL
      " " + bare,       // leading space
  };
  for (std::string const& text : malformed) {
    SCOPED_TRACE("\"" + text + "\"");
    auto block = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), block.get());
    EXPECT_FALSE(Guid::fromString(std::string_view(block.get(), text.size())));
  }
  // A view into a longer buffer sees only its own characters.
  std::string const longer = good + "}";
  EXPECT_FALSE(Guid::fromString(std::string_view(longer).substr(0, 37)));
}

TEST(Guid, HashWorksInUnorderedContainers) {
  auto guids = seededGuids(5, 2000);
  // Neighbours that differ in a single key, where a weak hash would collide.
  for (std::uint32_t n = 0; n < 256; ++n) {
    guids.push_back(Guid{n, 0, 0, {}});
    guids.push_back(Guid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(n)}});
  }
  std::sort(guids.begin(), guids.end());
  guids.erase(std::unique(guids.begin(), guids.end()), guids.end());

  std::unordered_set<Guid> set(guids.begin(), guids.end());
  EXPECT_EQ(set.size(), guids.size());
  std::unordered_map<Guid, std::size_t> index;
  for (std::size_t i = 0; i < guids.size(); ++i) {
    index.emplace(guids[i], i);
  }
  for (std::size_t i = 0; i < guids.size(); ++i) {
    Guid copy = guids[i];
    ASSERT_EQ(std::hash<Guid>{}(copy), std::hash<Guid>{}(guids[i]));
    ASSERT_EQ(index.at(copy), i);
  }
  EXPECT_FALSE(set.contains(Guid{0x12345678, 0, 0, {1}}));
  // Not a quality bar, just a guard against a hash that ignores most fields.
  std::unordered_set<std::size_t> hashes;
  for (Guid const& g : guids) {
    hashes.insert(std::hash<Guid>{}(g));
  }
  EXPECT_GT(hashes.size(), guids.size() * 99 / 100);
}

// SipHash-2-4 under the key 00..0F of the bytes 00..07 and 00..0F (and of none), the published
// values: the construction that the GUID hash, SipHash-1-3, shares but for its round counts.
TEST(Guid, HashRestsOnSipHash) {
  fc::detail::SipKey const key{0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
  EXPECT_EQ((fc::detail::sipHash<2, 4>(key, {})), 0x726FDB47DD0E0E31ull);
  EXPECT_EQ((fc::detail::sipHash<2, 4>(key, {0x0706050403020100ull})), 0x93F5F5799A932462ull);
  EXPECT_EQ((fc::detail::sipHash<2, 4>(key, {0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull})),
            0x3F2ACC7F57C29BDBull);
}

// The hash's key is drawn per process, so a file author cannot know which GUIDs share a hash:
// two fresh processes (this test binary again, told to print) hash the same GUIDs otherwise than
// this one and than each other.
TEST(Guid, HashIsKeyedAfreshInEachProcess) {
  std::vector<Guid> const guids = {kFileGuid, Guid{}, Guid{1, 0, 0, {}}};
  std::string mine = "hashes:";
  for (Guid const& guid : guids) {
    mine += " " + std::to_string(std::hash<Guid>{}(guid));
  }
  if (std::getenv("ORV_TEST_PRINT_GUID_HASHES") != nullptr) {
    std::cout << mine << "\n";
    return;
  }
  std::vector<std::string> const command = {
      "env", "ORV_TEST_PRINT_GUID_HASHES=1",
      std::filesystem::read_symlink("/proc/self/exe").string(),
      "--gtest_filter=Guid.HashIsKeyedAfreshInEachProcess"};
  auto hashesOfAnotherProcess = [&] {
    std::istringstream output(test::runProgram(command).output);
    std::string text;
    for (std::string line; std::getline(output, line);) {
      if (line.starts_with("hashes:")) {
        text = line;
      }
    }
    return text;
  };
  std::string const first = hashesOfAnotherProcess();
  std::string const second = hashesOfAnotherProcess();
  ASSERT_FALSE(first.empty()) << command[2];
  ASSERT_FALSE(second.empty()) << command[2];
  EXPECT_NE(first, mine);
  EXPECT_NE(second, mine);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace orv
