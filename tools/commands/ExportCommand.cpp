// export FILE... [-o OUT] [--replace] [--normalise] [--no-class] [--textconv]: the text form of
// class files ("-": standard input).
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
#include "StandardInput.h"
#include "Text.h"
#include "TextFormExport.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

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
  if (read.unreadable) {
    problem = *read.damage;
    return kUsage;
  }
  if (!read.file) {
    problem = "not exported: " + *read.damage;
    return kFindings;
  }
  if (!options.normalise) {
    if (auto const rewrite = rewriteProblem(input, *read.file)) {
      if (rewrite->unreadable) {
        problem = rewrite->text;
        return kUsage;
      }
      problem =
          "not exported: " + rewrite->text + "; --normalise exports what the library reads of it";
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
    printUsageError("export",
                    options.output.empty()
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
