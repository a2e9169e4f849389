// readStepFile: an ISO 10303-21 file (the STEP physical file that IFC uses) read once from a
// stream, with bounded memory whatever it holds.
//
// Not thread-safe for one stream; stateless otherwise. Never throws but for lack of memory and
// what the stream throws (a read error of the disk).
//
// The reader checks the syntax of the whole file (header, data section, every instance, strings,
// comments) and hands the caller only the instances of the entities it asks for, parsed, one at a
// time; the others are checked and passed over without being kept. What it keeps of every
// instance is its number and entity name (kEntryBytes each), so that the caller can resolve
// references and find instances defined twice. Limits: at most kMaxEntities instances and
// kMaxKeywords different entity names in a file; in an instance handed over, nesting of at most
// kMaxDepth, at most kMaxValues values and strings of at most kMaxStringBytes; tokens (numbers,
// names) of at most kMaxTokenBytes anywhere. Beyond them the file is refused, as a damaged one is,
// with one line that says what and at which byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tool::ifc {

inline constexpr std::size_t kMaxEntities = std::size_t{1} << 24;
inline constexpr std::size_t kMaxKeywords = 4096;
inline constexpr std::size_t kMaxDepth = 32;
inline constexpr std::size_t kMaxValues = std::size_t{1} << 20;
inline constexpr std::size_t kMaxStringBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxTokenBytes = 1024;

struct StepValue {
  enum class Kind : std::uint8_t {
    Null,         // $
    Derived,      // *
    Integer,      // text: the token as written
    Real,         // text: the token as written
    String,       // text: the content in UTF-8
    Enumeration,  // text: the name without its dots, in upper case
    Binary,       // text: the hexadecimal digits
    Reference,    // reference: the instance number
    List,         // items
    Typed,        // text: the type's name in upper case; items: its one value
  };
  Kind kind = Kind::Null;
  std::string text;
  std::uint64_t reference = 0;
  std::vector<StepValue> items;
};

struct StepInstance {
  std::uint64_t id = 0;
  std::string keyword;  // the entity's name in upper case
  std::vector<StepValue> attributes;
  std::uint64_t offset = 0;  // of its '#', from the start of the file
};

struct StepFile {
  std::vector<std::string> schemas;  // FILE_SCHEMA's names, as written
  // Every instance of the file in file order: its number and its entity name (an index into
  // keywords; complex instances, of several entities, have the name "(complex)").
  struct Entry {
    std::uint64_t id;
    std::uint32_t keyword;
  };
  static constexpr std::size_t kEntryBytes = sizeof(Entry);
  std::vector<std::string> keywords;
  std::vector<Entry> entries;
};

struct StepReadOutcome {
  std::optional<StepFile> file;      // when the whole file was read
  std::optional<std::string> error;  // otherwise: one line, "at byte N: ..." or "#N (NAME): ..."
};

struct StepReadHandlers {
  // After the header: FILE_SCHEMA's names; an error it returns ends the reading.
  std::function<std::optional<std::string>(std::vector<std::string> const& schemas)> header;
  // Whether the instances of an entity (its name in upper case) are handed to `take`.
  std::function<bool(std::string_view keyword)> wanted;
  // Each such instance in file order (it may move from it); an error it returns ends the
  // reading, with "#<id> (<name>): " before it.
  std::function<std::optional<std::string>(StepInstance& instance)> take;
};

StepReadOutcome readStepFile(std::istream& in, StepReadHandlers const& handlers);

}  // namespace orv::tool::ifc
