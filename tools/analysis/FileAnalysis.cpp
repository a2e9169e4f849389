#include "FileAnalysis.h"

#include <ios>
#include <istream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <cereal/archives/binary.hpp>

#include "ClassNames.h"
#include "GuidArchive.h"
#include "InputFile.h"
#include "ReportTrap.h"
#include "TextForm.h"
#include "foundation_classes/ReadFailure.h"
#include "ifc_version_mapping/Serialize.h"
#include "serialization/FileHeader.h"

namespace orv::tool {
namespace {

// Runs a header or graph reader; none, or its failure as a damage of `section`: the problem and,
// when the reader names one, the offset (the tool's line names the section itself). A failure of
// the stream itself (a read error of the disk), which no reader made, is said in its own words.
template <class Read>
[[nodiscard]] std::optional<Damage> damageOf(std::string section, Read&& read) {
  try {
    read();
  } catch (fc::ReadFailure const& failure) {
    std::string message = failure.problem();
    if (auto const offset = failure.offset()) {
      message += " at offset " + std::to_string(*offset);
    }
    return Damage{std::move(section), std::move(message), failure.offset()};
  } catch (std::ios_base::failure const& failure) {
    return Damage{std::move(section), failure.what()};
  }
  return std::nullopt;
}

// What the library's last report says (why its read gave up), or `fallback`.
std::string lastReport(FileAnalysis const& analysis, std::string fallback) {
  return analysis.readerReports.empty() ? std::move(fallback) : analysis.readerReports.back();
}

// The library's own read, with its reports caught. Keeps the rows and moves the counts out of
// the library's file; the graph goes with `file` on return, before the section pass builds its
// own, so that the two graphs are never held at once.
void readAsTheLibraryDoes(std::istream& stream, FileAnalysis& analysis) {
  type::FileWithReferenceCounter file;
  ReportTrap trap;
  analysis.readSucceeded = file.read(stream);
  analysis.readerReports = trap.messages();
  if (file.data) {
    for (auto const& entity : file.data->entities()) {
      ++analysis.entityTotals[classNameOf(entity->classId())];
    }
    analysis.typeObjects = typeObjectRows(file.data->typeObjects(), file.referenceCounts);
  }
  if (file.library) {
    analysis.listedTypeObjects = typeObjectRows(file.library->typeObjects, file.referenceCounts);
  }
  analysis.counts = std::move(file.referenceCounts);
}

// Where and why the counts pass stopped.
struct CountsFailure {
  std::string problem;                 // the archive's own text
  std::optional<std::uint64_t> entry;  // from 1; none: in the entry count itself
  std::uint64_t entries = 0;           // the entry count as stored
};

// "<problem> (in entry <i> of <n>)", or "(in the entry count)".
std::string describe(CountsFailure const& failure) {
  if (!failure.entry) {
    return failure.problem + " (in the entry count)";
  }
  return failure.problem + " (in entry " + std::to_string(*failure.entry) + " of " +
         std::to_string(failure.entries) + ")";
}

// Reads a counts section entry by entry, so that a key stored twice is seen (the library's map
// keeps only its first count). Each entry is loaded as the library's map loads it (GuidArchive.h),
// so a cut entry fails with the same text. No size is trusted: a false entry count just runs
// into the end.
[[nodiscard]] std::optional<CountsFailure> readCounts(std::istream& stream,
                                                      std::vector<StoredCount>& stored) {
  cereal::size_type entries = 0;
  try {
    cereal::BinaryInputArchive archive(stream);
    archive(cereal::make_size_tag(entries));
    for (cereal::size_type i = 0; i < entries; ++i) {
      StoredCount entry;
      try {
        archive(cereal::make_map_item(entry.guid, entry.count));
      } catch (cereal::Exception const& failure) {
        return CountsFailure{failure.what(), i + 1, entries};
      }
      stored.push_back(entry);
    }
  } catch (cereal::Exception const& failure) {
    return CountsFailure{failure.what(), std::nullopt, entries};
  }
  return std::nullopt;
}

// The stream's position as a count of bytes from the start; 0 when it cannot be told.
std::uint64_t offsetOf(std::istream& stream) {
  auto const position = stream.tellg();
  return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

void readBySection(std::istream& stream, FileAnalysis& analysis) {
  // The library's read refuses an empty file before any reader runs, and says so in its report.
  if (stream.peek() == std::istream::traits_type::eof()) {
    analysis.damage = Damage{"header", lastReport(analysis, "the file is empty")};
    return;
  }
  std::optional<serialization::FileHeader> header;
  if (auto damage = damageOf("header", [&] { header.emplace(stream); })) {
    analysis.damage = std::move(damage);
    return;
  }
  analysis.headerGuid = header->guid;
  analysis.headerKind = header->guid == type::FileWithReferenceCounterGuid ? HeaderKind::Counted
                        : header->guid == type::NoContentFileGuid          ? HeaderKind::NoContent
                                                                           : HeaderKind::Unknown;
  if (analysis.headerKind == HeaderKind::NoContent) {
    analysis.shape = Shape::HeaderOnly;
    return;
  }

  auto const graphStart = stream.tellg();
  std::pair<std::shared_ptr<fc::FcBase>, std::shared_ptr<fc::Data>> graph;
  auto graphDamage =
      damageOf("object graph", [&] { graph = fc::Serialize::deserializeObject(stream); });
  if (graphDamage) {
    // A file written without a project library holds the counts right after the header.
    stream.clear();
    stream.seekg(graphStart);
    std::vector<StoredCount> counts;
    if (!readCounts(stream, counts) && offsetOf(stream) == analysis.size) {
      analysis.shape = Shape::CountsWithoutGraph;
      analysis.storedCounts = std::move(counts);
      graphDamage->message =
          "a counts section follows the header but no object graph (" + graphDamage->message + ")";
    }
    analysis.damage = std::move(graphDamage);
    return;
  }
  bool const hasRoot = graph.first != nullptr;
  bool const hasData = graph.second != nullptr;
  graph = {};  // read only to find where the counts begin; the library's rows are what is shown
  if (!hasRoot && !hasData) {
    analysis.shape = Shape::HeaderOnly;
    return;
  }
  analysis.shape = Shape::GraphAndCounts;
  if (!hasRoot || !hasData) {
    analysis.damage = Damage{"object graph", "the graph has no root entity, so nothing is loaded"};
    return;
  }
  if (auto failure = readCounts(stream, analysis.storedCounts)) {
    analysis.damage = Damage{"counts section", describe(*failure)};
    return;
  }
  // The size is fstat's at the open; a file that grew since then shows no bytes after the counts.
  auto const end = offsetOf(stream);
  analysis.bytesAfterCounts = end < analysis.size ? analysis.size - end : 0;
}

}  // namespace

// Why `file` did not open, in the tool's words.
std::string openFailure(type::InputFile const& file) {
  if (file.openProblem() == type::InputFile::Problem::NotRegular) {
    return file.openError() == std::errc::is_a_directory
               ? "is a directory"
               : "not a regular file (a FIFO, socket or device)";
  }
  return file.openError().message();
}

std::vector<TypeObjectRow> typeObjectRows(
    std::vector<std::shared_ptr<fc::core::kernel::FcTypeObject>> const& typeObjects,
    type::FileWithReferenceCounter::ReferenceCounts const& counts) {
  std::vector<TypeObjectRow> rows;
  rows.reserve(typeObjects.size());
  for (auto const& typeObject : typeObjects) {
    if (!typeObject) {
      continue;
    }
    TypeObjectRow row{typeObject->guid, typeObject->classId(), typeObject->name, std::nullopt};
    if (auto entry = counts.find(typeObject->guid); entry != counts.end()) {
      row.count = entry->second;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

FileAnalysis analyseFile(std::filesystem::path const& path) {
  FileAnalysis analysis;
  analysis.path = path;
  auto input = type::InputFile::open(path);
  if (!input.isOpen()) {
    analysis.unreadable = openFailure(input);
    return analysis;
  }
  analysis.size = input.size();
  try {
    readAsTheLibraryDoes(input.stream(), analysis);
    if (!input.readError()) {
      if (input.rewind()) {
        readBySection(input.stream(), analysis);
      } else {
        analysis.damage = Damage{"file", "cannot go back to the start of the file"};
      }
    }
  } catch (std::bad_alloc const&) {
    throw;
  } catch (std::exception const& failure) {
    // The readers promise their two exception kinds only; anything else is their fault, and must
    // still not take the tool down.
    analysis.damage =
        Damage{"file", std::string("the reader failed unexpectedly: ") + failure.what()};
  }
  if (auto const error = input.readError()) {
    // A read that failed is no damage of the file, whatever the readers made of it (the library
    // takes a first byte that cannot be read for an empty file): nothing of what they saw holds.
    FileAnalysis failed;
    failed.path = path;
    failed.size = analysis.size;
    failed.unreadable = error->message();
    return failed;
  }
  if (!analysis.readSucceeded && !analysis.damage) {
    // The sections read, yet the library's read failed (the file changed between the two passes):
    // its report is all there is to say why.
    analysis.damage = Damage{"file", lastReport(analysis, "the library could not read the file")};
  }
  return analysis;
}

std::string headerKindText(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::Counted:
      return "counted type-object file";
    case HeaderKind::NoContent:
      return "no-content file";
    case HeaderKind::Unknown:
      break;
  }
  return "unknown file kind";
}

std::string headerKindKey(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::Counted:
      return "counted";
    case HeaderKind::NoContent:
      return "no-content";
    case HeaderKind::Unknown:
      break;
  }
  return "unknown";
}

std::string shapeText(Shape shape) {
  switch (shape) {
    case Shape::HeaderOnly:
      return "header only";
    case Shape::GraphAndCounts:
      return "graph and counts";
    case Shape::CountsWithoutGraph:
      break;
  }
  return "counts without a graph";
}

std::string shapeKey(Shape shape) {
  switch (shape) {
    case Shape::HeaderOnly:
      return std::string(textform::kHeaderOnly);
    case Shape::GraphAndCounts:
      return std::string(textform::kGraphAndCounts);
    case Shape::CountsWithoutGraph:
      break;
  }
  return std::string(textform::kCountsWithoutGraph);
}

}  // namespace orv::tool
