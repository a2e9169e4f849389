// check PATH... [--json]: the findings of files, and of every *.type file in directories, and the
// temporary files that interrupted saves left in those directories.
// Exit 0 when clean, 1 with findings, 2 when a path cannot be read.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "AnalysisJson.h"
#include "ClassFiles.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "Findings.h"
#include "JsonText.h"
#include "LeftoverTemporaries.h"
#include "Text.h"

namespace orv::tool {

namespace fs = std::filesystem;

int runCheck(CheckOptions const& options) {
  std::vector<fs::path> files;
  std::vector<NotAFile> notFiles;
  int exitCode = collectClassFiles(options.paths, files, &notFiles) ? kClean : kUsage;
  nlohmann::json results = nlohmann::json::array();
  std::size_t withFindings = 0;
  std::size_t findingTotal = 0;
  std::size_t unreadable = 0;
  // One file's findings: a line each (text), or its document (JSON).
  auto report = [&](fs::path const& file, std::vector<Finding> const& findings) {
    if (!findings.empty()) {
      exitCode = std::max<int>(exitCode, kFindings);
      ++withFindings;
      findingTotal += findings.size();
    }
    if (options.json) {
      results.push_back(checkJson(file, findings));
      return;
    }
    if (findings.empty()) {
      std::cout << printable(file.string()) << ": clean\n";
    }
    for (auto const& finding : findings) {
      std::cout << printable(file.string()) << ": " << printable(finding.message) << '\n';
    }
  };
  for (auto const& file : files) {
    auto const named = analyseNamedFile(file);
    if (!named) {  // "-" or a pipe that could not be copied: said already
      exitCode = kUsage;
      ++unreadable;
      continue;
    }
    auto const& analysis = *named;
    if (analysis.unreadable) {
      // Said once, on standard error; the JSON lists it as a finding of its own kind.
      printError(file, "cannot read: " + *analysis.unreadable);
      exitCode = kUsage;
      ++unreadable;
      if (options.json) {
        results.push_back(checkJson(analysis.path, findingsOf(analysis)));
      }
      continue;
    }
    report(file, findingsOf(analysis));
  }
  for (auto const& entry : notFiles) {
    report(entry.path, {entry.finding});
  }
  std::size_t leftovers = 0;
  for (auto const& path : options.paths) {
    for (auto const& leftover : leftoverTemporaries(path)) {
      ++leftovers;
      report(leftover.path, {leftover.finding});
    }
  }
  if (options.json) {
    printJson({{"command", "check"}, {"clean", exitCode == kClean}, {"files", std::move(results)}});
  } else {
    std::size_t const checked = files.size() + notFiles.size() + leftovers;
    std::cout << "checked " << counted(checked, "file") << ": "
              << checked - withFindings - unreadable << " clean, " << withFindings
              << " with findings (" << counted(findingTotal, "finding") << ")"
              << (unreadable > 0 ? ", " + std::to_string(unreadable) + " unreadable" : "") << '\n';
  }
  return exitCode;
}

}  // namespace orv::tool
