// The text form of a class file: one JSON document that holds everything the file holds, so that
// a class file can be read, edited, reviewed and kept under version control as text, and written
// back byte for byte. docs/text-form.md describes it for its users and
// docs/typeobjects.schema.json (textFormSchema) is its JSON Schema.
//
// The names and limits below are the format's: the writer (TextFormWriter, exportTextForm), the
// reader (importTextForm) and the schema take them from here. Constants and pure functions:
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::tool::textform {

// The document's "format" and "version": the writer writes kFormatVersion, and the reader takes
// kOldestFormatVersion to kFormatVersion and refuses other values (a later version is a new
// format that this reader cannot know). Version 2 gave the entities stable ids and the Data the
// spelling "typeObjects"; every version 1 document is a version 2 document but for its number.
inline constexpr std::string_view kFormatName = "orv-typeobjects";
inline constexpr std::uint64_t kOldestFormatVersion = 1;
inline constexpr std::uint64_t kFormatVersion = 2;

// The shapes of a class file by their keys: the text form's "shape", and the "shape" of the tool's
// JSON (shapeKey, FileAnalysis.h). The text form holds the first two. The third shape a writer
// can produce, counts without a graph, reads back empty and saveFile never writes it: it has no
// text form, and the reader refuses it by name.
inline constexpr std::string_view kHeaderOnly = "header-only";
inline constexpr std::string_view kGraphAndCounts = "graph-and-counts";
inline constexpr std::string_view kCountsWithoutGraph = "counts-without-graph";

// The spelling of graph.data (version 2 on) for a Data that holds the root's typeObjects, the same
// entities in the same order, as every file of one class that the application writes does: the
// list is written once, so that a type object added is one line of it.
inline constexpr std::string_view kDataIsTypeObjects = "typeObjects";

// The keys an entity's object has besides its class's fields; no field of the table may take
// them (a test of the table holds it; nothing checks it at run time).
inline constexpr std::string_view kIdKey = "id";
inline constexpr std::string_view kClassKey = "class";

// The other spellings of a text and a number: {"bytes": "<hex>"} for a text that is not
// well-formed UTF-8, {"bits": "<16 hex digits>"} for a number's IEEE 754 bit pattern (infinities
// and NaNs, whose payloads JSON numbers cannot carry).
inline constexpr std::string_view kBytesKey = "bytes";
inline constexpr std::string_view kBitsKey = "bits";

// Limits of the reader, so that no input can make it allocate without bound or recurse deeply.
// A document of 1,000,000 type objects as exportTextForm writes it takes about 280 MB; a larger
// input is refused before it is read. Import's peak memory stays within 16 times the document
// and 10 MiB (the most a document can ask: a reference list of one-digit ids, 2 bytes of JSON for
// 16 of the library's list and 8 of the reader's), so that no document within the limit needs
// more than about 8 GiB (docs/text-form.md has the figures).
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{512} << 20;  // 512 MiB
// Bytes of one JSON string between its quotes, as it stands in the document (escapes count as
// written): no text of a class file needs more, and the parser holds at most this much of one
// string before it is refused. The writer refuses a file with a longer text, so that everything
// it writes reads back.
inline constexpr std::size_t kMaxStringBytes = std::size_t{16} << 20;  // 16 MiB
// Arrays and objects inside one another; the format itself needs 7.
inline constexpr std::size_t kMaxDepth = 64;

// kMaxDocumentBytes or kMaxStringBytes as a message names it: "16 MiB that the text form's
// reader takes".
inline std::string readerLimitText(std::size_t limit) {
  return std::to_string(limit >> 20) + " MiB that the text form's reader takes";
}

// Arrays of more elements than this are written one element per line, so that a change to one
// element is one changed line.
inline constexpr std::size_t kLongArray = 8;

}  // namespace orv::tool::textform
