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
#include <string>
#include <system_error>
#include <vector>

#include "ClassFiles.h"
#include "ClassNames.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "Text.h"
#include "TextFormExport.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

// The text form of one class file; an exit code, the text in `json` when 0.
int exportOne(fs::path const& path, ExportOptions const& options, std::string& json) {
  auto input = type::InputFile::open(path);
  if (!input.isOpen()) {
    printError(path, "cannot read: " + openFailure(input));
    return kUsage;
  }
  auto read = readClassFile(input, path);
  if (read.unreadable) {
    printError(path, *read.damage);
    return kUsage;
  }
  if (!read.file) {
    printError(path, "not exported: " + *read.damage);
    return kFindings;
  }
  if (!options.normalise) {
    if (auto const problem = rewriteProblem(input, *read.file)) {
      if (problem->unreadable) {
        printError(path, problem->text);
        return kUsage;
      }
      printError(path, "not exported: " + problem->text +
                           "; --normalise exports what the library reads of it");
      return kFindings;
    }
  }
  std::optional<std::string_view> className;
  std::string const stem = path.stem().string();
  if (!options.noClass && typeObjectClassId(stem)) {
    className = stem;
  }
  auto exported = textform::exportTextForm(*read.file, className);
  if (exported.refusal) {
    printError(path, "not exported: " + *exported.refusal);
    return kFindings;
  }
  json = std::move(exported.json);
  return kClean;
}

}  // namespace

int runExport(ExportOptions const& options) {
  std::vector<fs::path> files;
  int exitCode = collectClassFiles(options.paths, files) ? kClean : kUsage;
  std::error_code error;
  bool const intoDirectory = !options.output.empty() && fs::is_directory(options.output, error);
  if (files.size() > 1 && !intoDirectory) {
    printUsageError("export",
                    options.output.empty()
                        ? "give -o DIR, an existing directory, to export more than one file"
                        : options.output + ": not a directory, and more than one file to export");
    return kUsage;
  }
  std::set<fs::path> targets;
  for (auto const& path : files) {
    std::string json;
    int const outcome = exportOne(path, options, json);
    exitCode = std::max(exitCode, outcome);
    if (outcome != kClean) {
      continue;
    }
    if (options.output.empty()) {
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
    if (auto problem = writeOutputFile(target, json, options.replace)) {
      printError(*problem);
      exitCode = std::max<int>(exitCode, kUsage);
      continue;
    }
    std::cout << "exported " << printable(path.string()) << " to " << printable(target.string())
              << '\n';
  }
  return exitCode;
}

}  // namespace orv::tool
