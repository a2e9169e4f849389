// analyseFile: what one type-object file holds, as the library reads it and section by section.
//
// The file is opened once through InputFile (a regular file only, never a blocking open) and read
// twice through its stream: once by FileWithReferenceCounter::read, exactly as the registry loads
// it (its reports are caught, never printed), and, after a rewind, once piece by piece with the
// same readers the library uses (FileHeader, Serialize, a cereal binary archive over the counts)
// to tell where a damage lies, which keys are stored twice and what follows the counts. Nothing
// reads the whole file into memory, and the library's graph is gone before the second pass builds
// its own: the peak is about one graph plus the rows and counts kept below.
// Never throws for anything a file holds; lack of memory passes to the caller. Thread-compatible
// only (it swaps the process-wide report handler, see ReportTrap).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InputFile.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Guid.h"

namespace orv::tool {

enum class HeaderKind { Counted, NoContent, Unknown };
enum class Shape { HeaderOnly, GraphAndCounts, CountsWithoutGraph };

// Where reading stopped, and why: built from the fields of the reader's failure (ReadFailure for
// header and graph, the counts pass's own result), never from a text.
struct Damage {
  std::string section;  // "file", "header", "object graph" or "counts section"
  std::string message;  // the problem and where, as the tool's lines show it
  // Bytes from the start of the section where the header or graph reader stopped, when it names
  // a place; none for the counts section (the message names the entry), for an empty file (the
  // library refuses it before any reader runs) and for the file as a whole.
  std::optional<std::uint64_t> offset = std::nullopt;
};

struct TypeObjectRow {
  Guid guid;
  std::uint32_t classId = 0;
  std::string name;
  std::optional<std::uint64_t> count;  // none: the counts hold no entry for this GUID
};

struct StoredCount {
  Guid guid;
  std::uint64_t count = 0;
};

struct FileAnalysis {
  std::filesystem::path path;
  std::uintmax_t size = 0;  // as fstat saw the opened file
  // Set when the file could not be opened (openFailure's text), or when a read of it failed
  // (the system's text, "Input/output error"); nothing below is then filled.
  std::optional<std::string> unreadable;

  std::optional<Guid> headerGuid;
  HeaderKind headerKind = HeaderKind::Unknown;
  std::optional<Shape> shape;  // none when the damage came before the shape could be told
  std::optional<Damage> damage;

  // As FileWithReferenceCounter::read left the file.
  bool readSucceeded = false;
  std::vector<std::string> readerReports;
  std::map<std::string, std::size_t> entityTotals;  // class name -> entities in the Data
  std::vector<TypeObjectRow> typeObjects;           // container order
  std::vector<TypeObjectRow> listedTypeObjects;     // the project library's list, in its order
  type::FileWithReferenceCounter::ReferenceCounts counts;

  // The counts section as stored: every entry in file order, a key stored twice included.
  std::vector<StoredCount> storedCounts;
  std::uint64_t bytesAfterCounts = 0;
};

FileAnalysis analyseFile(std::filesystem::path const& path);

// A row for each type object of `typeObjects` (null ones passed over), in their order, with its
// count in `counts`.
std::vector<TypeObjectRow> typeObjectRows(
    std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> const& typeObjects,
    type::FileWithReferenceCounter::ReferenceCounts const& counts);

// Why InputFile::open gave no file, as the tool says it after "cannot read: ": the system's
// text ("No such file or directory", "Permission denied", "File name too long", ...), or
// "is a directory", or "not a regular file (a FIFO, socket or device)". Only for a file that
// did not open.
std::string openFailure(type::InputFile const& file);

// "counted type-object file", "no-content file", "unknown file kind".
std::string headerKindText(HeaderKind kind);
// "counted", "no-content", "unknown": the JSON spelling.
std::string headerKindKey(HeaderKind kind);
// "header only", "graph and counts", "counts without a graph".
std::string shapeText(Shape shape);
// "header-only", "graph-and-counts", "counts-without-graph": the keys of TextForm.h.
std::string shapeKey(Shape shape);

}  // namespace orv::tool
