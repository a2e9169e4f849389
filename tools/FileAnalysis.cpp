#include "FileAnalysis.h"

#include <istream>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include <cereal/archives/binary.hpp>

#include "ClassNames.h"
#include "GuidArchive.h"
#include "InputFile.h"
#include "ReportTrap.h"
#include "ifc_version_mapping/Serialize.h"
#include "serialization/FileHeader.h"

namespace orv::tool {
namespace {

// The readers start their messages with their own section's name, which the tool names itself,
// and the standard library appends its category to a std::ios_base::failure's text: both would
// only repeat what the line already says.
std::string withoutSectionPrefix(std::string message) {
  for (std::string_view prefix : {"file header: ", "object graph: "}) {
    if (message.starts_with(prefix)) {
      message.erase(0, prefix.size());
    }
  }
  constexpr std::string_view kCategory = ": iostream error";
  if (message.ends_with(kCategory)) {
    message.erase(message.size() - kCategory.size());
  }
  return message;
}

// What the library's read reported last (its exception text comes last), or `fallback`.
std::string readerSays(FileAnalysis const& analysis, std::string const& fallback) {
  return withoutSectionPrefix(analysis.readerReports.empty() ? fallback
                                                             : analysis.readerReports.back());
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
    auto const typeObjects = file.data->typeObjects();
    analysis.typeObjects.reserve(typeObjects.size());
    for (auto const& typeObject : typeObjects) {
      TypeObjectRow row{typeObject->guid, typeObject->classId(), typeObject->name, std::nullopt};
      if (auto entry = file.referenceCounts.find(typeObject->guid);
          entry != file.referenceCounts.end()) {
        row.count = entry->second;
      }
      analysis.typeObjects.push_back(std::move(row));
    }
  }
  analysis.counts = std::move(file.referenceCounts);
}

// Reads a counts section entry by entry, so that a key stored twice is seen (the library's map
// keeps only its first count). No size is trusted: a false entry count just runs into the end.
std::optional<std::string> readCounts(std::istream& stream, std::vector<StoredCount>& stored) {
  cereal::size_type entries = 0;
  try {
    cereal::BinaryInputArchive archive(stream);
    archive(cereal::make_size_tag(entries));
    for (cereal::size_type i = 0; i < entries; ++i) {
      StoredCount entry;
      try {
        archive(entry.guid, entry.count);
      } catch (cereal::Exception const& failure) {
        return std::string(failure.what()) + " (in entry " + std::to_string(i + 1) + " of " +
               std::to_string(entries) + ")";
      }
      stored.push_back(entry);
    }
  } catch (cereal::Exception const& failure) {
    return std::string(failure.what()) + " (in the entry count)";
  }
  return std::nullopt;
}

// The stream's position as a count of bytes from the start; 0 when it cannot be told.
std::uint64_t offsetOf(std::istream& stream) {
  auto const position = stream.tellg();
  return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

void readBySection(std::istream& stream, FileAnalysis& analysis) {
  std::optional<serialization::FileHeader> header;
  try {
    header.emplace(stream);
  } catch (std::ios_base::failure const& failure) {
    analysis.damage = Damage{"header", readerSays(analysis, failure.what())};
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
  try {
    graph = fc::Serialize::deserializeObject(stream);
  } catch (std::exception const& failure) {
    if (dynamic_cast<std::bad_alloc const*>(&failure)) {
      throw;
    }
    // A file written without a project library holds the counts right after the header.
    stream.clear();
    stream.seekg(graphStart);
    std::vector<StoredCount> counts;
    if (!readCounts(stream, counts) && offsetOf(stream) == analysis.size) {
      analysis.shape = Shape::CountsWithoutGraph;
      analysis.storedCounts = std::move(counts);
      analysis.damage =
          Damage{"object graph", "a counts section follows the header but no object graph (" +
                                     readerSays(analysis, failure.what()) + ")"};
      return;
    }
    analysis.damage = Damage{"object graph", readerSays(analysis, failure.what())};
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
    analysis.damage = Damage{"counts section", readerSays(analysis, *failure)};
    if (!analysis.readerReports.empty()) {
      // Keep where it happened, which the archive's own text does not say.
      analysis.damage->message += failure->substr(failure->rfind(" ("));
    }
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
    if (!input.rewind()) {
      analysis.damage = Damage{"file", "cannot go back to the start of the file"};
      return analysis;
    }
    readBySection(input.stream(), analysis);
  } catch (std::bad_alloc const&) {
    throw;
  } catch (std::exception const& failure) {
    // The readers promise their two exception kinds only; anything else is their fault, and must
    // still not take the tool down.
    analysis.damage =
        Damage{"file", std::string("the reader failed unexpectedly: ") + failure.what()};
  }
  if (!analysis.readSucceeded && !analysis.damage) {
    analysis.damage = Damage{"file", readerSays(analysis, "the library could not read the file")};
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
      return "header-only";
    case Shape::GraphAndCounts:
      return "graph-and-counts";
    case Shape::CountsWithoutGraph:
      break;
  }
  return "counts-without-graph";
}

}  // namespace orv::tool
