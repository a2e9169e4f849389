// export FILE... [-o OUT] [--replace] [--normalise] [--no-class]: the text form of class files.
//
// Each file is read through the library, and its text form is written only when that is lossless:
// the library's own write of what it read must give the file's bytes again (always so for a file
// the library wrote). A file it did not write, say one with a count stored twice or bytes after
// the counts, is refused unless --normalise says to export what the library reads of it. Exit 0
// when every file was exported, 1 when one was damaged or refused, 2 on a usage error or a path
// that cannot be read or written.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "ClassFiles.h"
#include "ClassNames.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "GuidArchive.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ReportTrap.h"
#include "StandardInput.h"
#include "Text.h"
#include "TextFormExport.h"
#include "serialization/FileHeader.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

// Where the first byte of the file that its rewrite does not reproduce lies, for the message:
// the rewrite is the header, the graph, then the counts section (of no entries: the entry count
// alone, without the class version).
std::string sectionAt(std::uint64_t offset, std::string const& rewrite,
                      type::FileWithReferenceCounter const& file) {
  std::uint64_t const counts =
      file.referenceCounts.empty()
          ? kCountsSectionHeadSize - sizeof kGuidClassVersion
          : kCountsSectionHeadSize + kCountsEntrySize * std::uint64_t{file.referenceCounts.size()};
  std::uint64_t const countsStart = rewrite.size() < counts ? 0 : rewrite.size() - counts;
  if (offset < serialization::FileHeader::kSize) {
    return "the header";
  }
  if (offset >= rewrite.size()) {
    return "what follows the end of the library's rewrite";
  }
  return offset < countsStart ? "the object graph" : "the counts section";
}

// The offset of the first byte where the file on disk and the library's rewrite of it differ;
// none when they are the same bytes. False when the file cannot be read again from its start.
[[nodiscard]] bool firstDifference(type::InputFile& input, std::string const& rewrite,
                                   std::optional<std::uint64_t>& difference) {
  difference = std::nullopt;
  if (!input.rewind()) {
    return false;
  }
  constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  std::uint64_t offset = 0;
  for (;;) {
    input.stream().read(chunk.data(), static_cast<std::streamsize>(kChunk));
    auto const got = static_cast<std::size_t>(input.stream().gcount());
    if (got == 0) {
      break;
    }
    std::uint64_t const left = offset < rewrite.size() ? rewrite.size() - offset : 0;
    auto const comparable = static_cast<std::size_t>(std::min<std::uint64_t>(got, left));
    if (comparable > 0) {
      auto const start = rewrite.begin() + static_cast<std::ptrdiff_t>(offset);
      auto const [mine, theirs] = std::mismatch(
          chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(comparable), start);
      if (theirs != start + static_cast<std::ptrdiff_t>(comparable)) {
        difference = offset + static_cast<std::uint64_t>(mine - chunk.begin());
        return true;
      }
    }
    if (comparable < got) {
      difference = offset + comparable;  // the file goes on beyond the rewrite
      return true;
    }
    offset += got;
  }
  if (input.stream().bad()) {
    return false;
  }
  if (offset < rewrite.size()) {
    difference = offset;  // the file ends before the rewrite does
  }
  return true;
}

// The text form of one class file, read at `path` and named `shown`; an exit code, the text in
// `json` when 0 and the problem (one line, without the name) otherwise.
int exportOne(fs::path const& path, fs::path const& shown, ExportOptions const& options,
              std::string& json, std::string& problem) {
  auto input = type::InputFile::open(path);
  if (!input.isOpen()) {
    problem = "cannot read: " + openFailure(input);
    return kUsage;
  }
  auto read = readClassFile(input, path);
  if (!read.file) {
    problem = "not exported: " + *read.damage;
    return kFindings;
  }
  if (!options.normalise) {
    std::string rewrite;
    bool written = false;
    {
      ReportTrap trap;
      std::ostringstream bytes(std::ios::binary);
      written = read.file->write(bytes);
      rewrite = std::move(bytes).str();
    }
    if (!written) {
      problem = "not exported: the library cannot write what it read of it";
      return kFindings;
    }
    std::optional<std::uint64_t> offset;
    if (!firstDifference(input, rewrite, offset)) {
      problem =
          "cannot read: the second pass over the file failed (it could not be read again "
          "from its start)";
      return kUsage;
    }
    if (offset) {
      problem =
          "not exported: the library would not write it back as it is (it differs from the "
          "library's rewrite at byte " +
          std::to_string(*offset) + ", in " + sectionAt(*offset, rewrite, *read.file) +
          "); --normalise exports what the library reads of it";
      return kFindings;
    }
  }
  std::optional<std::string_view> className;
  std::string const stem = shown.stem().string();
  if (!options.noClass && !options.textconv && shown != kStandardStream &&
      typeObjectClassId(stem)) {
    className = stem;
  }
  auto exported = textform::exportTextForm(*read.file, className);
  if (exported.refusal) {
    problem = "not exported: " + *exported.refusal;
    return kFindings;
  }
  json = std::move(exported.json);
  return kClean;
}

}  // namespace

int runExport(ExportOptions const& options) {
  std::vector<fs::path> files;
  int exitCode = collectClassFiles(options.paths, files) ? kClean : kUsage;
  bool const toStandardOutput = options.output.empty() || options.output == kStandardStream;
  std::error_code error;
  bool const intoDirectory = !toStandardOutput && fs::is_directory(options.output, error);
  if (files.size() > 1 && !intoDirectory) {
    printError(options.output.empty()
                   ? "give -o DIR, an existing directory, to export more than one file"
                   : options.output + ": not a directory, and more than one file to export");
    return kUsage;
  }
  std::set<fs::path> targets;
  for (auto const& path : files) {
    std::string json;
    std::string problem;
    fs::path opened = path;
    int outcome = kClean;
    if (auto spooled = openableClassFile(path.string()); spooled.path) {
      opened = *spooled.path;
    } else {
      problem = spooled.problem;
      outcome = kUsage;
    }
    if (outcome == kClean) {
      outcome = exportOne(opened, path, options, json, problem);
    }
    if (outcome != kClean && options.textconv && toStandardOutput) {
      // git shows this line as the file's text, and goes on with the other files.
      std::cout << kToolName << ": damaged class file: " << printable(problem) << '\n'
                << std::flush;
      continue;
    }
    exitCode = std::max(exitCode, outcome);
    if (outcome != kClean) {
      printError(path, problem);
      continue;
    }
    if (toStandardOutput) {
      std::cout << json << std::flush;
      continue;
    }
    fs::path const target =
        intoDirectory ? fs::path(options.output) / path.filename().replace_extension(".json")
                      : fs::path(options.output);
    if (!targets.insert(target).second) {
      printError(path, "not exported: another file of that name was exported to " +
                           target.string() + " already");
      exitCode = std::max<int>(exitCode, kUsage);
      continue;
    }
    if (auto unwritten = writeOutputFile(target, json, options.replace)) {
      printError(*unwritten);
      exitCode = std::max<int>(exitCode, kUsage);
      continue;
    }
    std::cout << "exported " << printable(path.string()) << " to " << printable(target.string())
              << '\n';
  }
  return exitCode;
}

}  // namespace orv::tool
