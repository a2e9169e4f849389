#include "FileAnalysis.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <cereal/archives/binary.hpp>

#include "ClassNames.h"
#include "GuidArchive.h"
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

void readAsTheLibraryDoes(std::string const& bytes, FileAnalysis& analysis) {
  type::FileWithReferenceCounter file;
  ReportTrap trap;
  std::istringstream stream(bytes, std::ios::binary);
  analysis.readSucceeded = file.read(stream);
  analysis.readerReports = trap.messages();
  analysis.counts = file.referenceCounts;
  if (!file.data) {
    return;
  }
  for (auto const& entity : file.data->entities()) {
    ++analysis.entityTotals[classNameOf(entity->classId())];
  }
  for (auto const& typeObject : file.data->typeObjects()) {
    TypeObjectRow row{typeObject->guid, typeObject->classId(), typeObject->name, std::nullopt};
    if (auto entry = file.referenceCounts.find(typeObject->guid);
        entry != file.referenceCounts.end()) {
      row.count = entry->second;
    }
    analysis.typeObjects.push_back(std::move(row));
  }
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

void readBySection(std::string const& bytes, FileAnalysis& analysis) {
  std::istringstream stream(bytes, std::ios::binary);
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
    if (!readCounts(stream, counts) && stream.tellg() == std::streamoff(bytes.size())) {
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
  if (!graph.first && !graph.second) {
    analysis.shape = Shape::HeaderOnly;
    return;
  }
  analysis.shape = Shape::GraphAndCounts;
  if (!graph.first || !graph.second) {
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
  analysis.bytesAfterCounts = bytes.size() - static_cast<std::uint64_t>(stream.tellg());
}

}  // namespace

FileAnalysis analyseBytes(std::filesystem::path const& path, std::string const& bytes) {
  FileAnalysis analysis;
  analysis.path = path;
  analysis.size = bytes.size();
  try {
    readAsTheLibraryDoes(bytes, analysis);
    readBySection(bytes, analysis);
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

FileAnalysis analyseFile(std::filesystem::path const& path) {
  auto unreadable = [&](std::string reason) {
    FileAnalysis analysis;
    analysis.path = path;
    analysis.unreadable = std::move(reason);
    return analysis;
  };
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return unreadable("is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return unreadable(std::strerror(errno));
  }
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return unreadable("read error");
  }
  return analyseBytes(path, bytes);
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
