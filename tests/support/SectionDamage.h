// Test support: one good type-object file damaged in its header, its object graph and its counts
// section, with what the readers throw and what the tool says of each damage. Shared by the
// readers' test (read_failure_test.cpp) and the tool's (tool/findings_test.cpp), so that both
// judge the same bytes by one table.
//
// The good file is the golden pipes_and_ducts.type as write makes it: a 24-byte header, a graph of
// 391 bytes (six entities: a property set, two pipe types, a second property set, a duct type and
// the project library) and an 84-byte counts section of three entries. The offsets in the table
// are of that layout; each reader's offset counts from the start of its own section. The texts
// are the ones these readers and the tool have always given: a change to one of them is a change
// that users see. Each problem is written once; the texts built from it are whereText's and
// readFailureText's. Stateless and thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace orv::test {

// What the header or the graph reader throws for a damage.
struct ExpectedReadFailure {
  std::string_view section;
  std::optional<std::uint64_t> offset;
  std::string_view problem;
};

struct SectionDamage {
  std::string_view name;  // a test name: letters and digits
  std::string (*damage)(std::string good);
  // None: header and graph read; the damage lies in the counts section.
  std::optional<ExpectedReadFailure> failure;
  // The tool's damage: its section and message, as the `damaged` finding and the JSON show them.
  std::string_view toolSection;
  // Empty: the reader's problem and where, as whereText gives them.
  std::string_view toolMessage = {};
};

// The problem and where the reader stopped, as its what() and the tool say them:
// "<problem> at offset <offset>", or the problem alone when the failure names no place.
std::string whereText(ExpectedReadFailure const& failure);
// what() of the reader's failure, up to the standard library's text for the error category that
// follows it: "<section>: " and whereText.
std::string readFailureText(ExpectedReadFailure const& failure);
// The tool's message for the damage: toolMessage, or whereText of the reader's failure.
std::string toolMessageOf(SectionDamage const& damage);

inline void PrintTo(SectionDamage const& damage, std::ostream* out) {
  *out << damage.name;
}

// The good file that every damage starts from: golden::pipesAndDucts() as write makes it.
std::string goodFileBytes();

namespace damage {

// Pinned, as the damages' offsets are; SectionDamage.cpp checks them against the writers' layout.
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kCountsSize = 84;  // three entries

template <std::size_t Size>
std::string cutTo(std::string bytes) {
  bytes.resize(std::min(bytes.size(), Size));
  return bytes;
}

template <std::size_t Bytes>
std::string cutFromEnd(std::string bytes) {
  bytes.resize(bytes.size() - Bytes);
  return bytes;
}

// `value` little-endian over the four bytes at `at`.
template <std::size_t At, std::uint32_t Value>
std::string withU32(std::string bytes) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[At + i] = static_cast<char>(Value >> (8 * i) & 0xFF);
  }
  return bytes;
}

template <std::size_t At, char Value>
std::string withByte(std::string bytes) {
  bytes[At] = Value;
  return bytes;
}

// The header and the counts section, without the graph between them.
inline std::string countsWithoutGraph(std::string bytes) {
  return bytes.substr(0, kHeaderSize) + bytes.substr(bytes.size() - kCountsSize);
}

// Where the good file's graph keeps what the damages below change (file offsets).
inline constexpr std::size_t kFirstClassId = 0x24;      // of entity #0, a property set
inline constexpr std::size_t kSecondPipeSetRef = 0xC1;  // entity #2's property set reference
inline constexpr std::size_t kRoot = 0x18B;             // the root's entity number
inline constexpr std::size_t kFirstDataMember = 0x193;  // the Data's first entity number
inline constexpr std::size_t kCountsStart = kHeaderSize + 391;  // the counts section's entry count

}  // namespace damage

inline constexpr SectionDamage kSectionDamages[] = {
    // The header.
    {"EmptyFile", damage::cutTo<0>,
     ExpectedReadFailure{"file header", 0, "unexpected end of data in magic (0 of 4 bytes)"},
     "header", "You have got an empty file without header"},
    {"CutInHeaderMagic", damage::cutTo<2>,
     ExpectedReadFailure{"file header", 2, "unexpected end of data in magic (2 of 4 bytes)"},
     "header"},
    {"CutInHeaderGuid", damage::cutTo<10>,
     ExpectedReadFailure{"file header", 10,
                         "unexpected end of data in file kind GUID (2 of 16 bytes)"},
     "header"},
    {"BadHeaderMagic", damage::withByte<0, 'X'>,
     ExpectedReadFailure{"file header", std::nullopt,
                         "not a type-object file (the first bytes are not the header's magic)"},
     "header"},
    {"FutureHeaderVersion", damage::withByte<4, 9>,
     ExpectedReadFailure{"file header", std::nullopt,
                         "format version 9 is not supported (this reader knows 1 to 1)"},
     "header"},
    {"HeaderVersionZero", damage::withByte<4, 0>,
     ExpectedReadFailure{"file header", std::nullopt,
                         "format version 0 is not supported (this reader knows 1 to 1)"},
     "header"},
    // The object graph.
    {"BadGraphMagic", damage::withByte<24, 'X'>,
     ExpectedReadFailure{"object graph", 4, "not an object graph (bad magic)"}, "object graph"},
    {"FutureGraphVersion", damage::withByte<28, 7>,
     ExpectedReadFailure{"object graph", 8, "format version 7 is not supported"}, "object graph"},
    {"CutInEntityCount", damage::cutTo<34>,
     ExpectedReadFailure{"object graph", 10,
                         "unexpected end of data in entity count (2 of 4 bytes)"},
     "object graph"},
    {"CutInText", damage::cutTo<0x30>,
     ExpectedReadFailure{"object graph", 24,
                         "unexpected end of data in property set name (4 of 14 bytes)"},
     "object graph"},
    {"UnknownClassId", damage::withU32<damage::kFirstClassId, 4242>,
     ExpectedReadFailure{"object graph", 16, "entity #0 has unknown class id 4242"},
     "object graph"},
    {"ReferenceOfTheWrongClass", damage::withU32<damage::kSecondPipeSetRef, 1>,
     ExpectedReadFailure{"object graph", 173,
                         "type object property set refers to entity #1, which is of the wrong "
                         "class (id 614)"},
     "object graph"},
    {"RootNotStoredBefore", damage::withU32<damage::kRoot, 9>,
     ExpectedReadFailure{"object graph", 375,
                         "root refers to entity #9, which is not stored before it"},
     "object graph"},
    {"NullDataMember", damage::withU32<damage::kFirstDataMember, 0xFFFFFFFF>,
     ExpectedReadFailure{"object graph", 383, "the Data lists a null entity"}, "object graph"},
    {"CountsWithoutGraph", damage::countsWithoutGraph,
     ExpectedReadFailure{"object graph", 4, "not an object graph (bad magic)"}, "object graph",
     "a counts section follows the header but no object graph (not an object graph (bad magic) "
     "at offset 4)"},
    // The counts section: no reader of the two fails; the tool says which entry it stopped in.
    {"CutInEntryCount", damage::cutTo<damage::kCountsStart + 3>, std::nullopt, "counts section",
     "Failed to read 8 bytes from input stream! Read 3 (in the entry count)"},
    {"CutInKeyVersion", damage::cutTo<damage::kCountsStart + 10>, std::nullopt, "counts section",
     "Failed to read 4 bytes from input stream! Read 2 (in entry 1 of 3)"},
    {"CutInLastEntry", damage::cutFromEnd<5>, std::nullopt, "counts section",
     "Failed to read 8 bytes from input stream! Read 3 (in entry 3 of 3)"},
};

}  // namespace orv::test
