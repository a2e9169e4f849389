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
  int exitCode = collectClassFiles(options.paths, files) ? kClean : kUsage;
  nlohmann::json results = nlohmann::json::array();
  std::size_t withFindings = 0;
  std::size_t findingTotal = 0;
  for (auto const& file : files) {
    auto named = analyseNamedFile(file);
    if (!named) {
      exitCode = kUsage;
      continue;
    }
    auto& analysis = *named;
    auto const findings = findingsOf(analysis);
    if (analysis.unreadable) {
      printError(file, "cannot read: " + *analysis.unreadable);
      exitCode = kUsage;
    } else if (!findings.empty()) {
      exitCode = std::max<int>(exitCode, kFindings);
    }
    withFindings += findings.empty() ? 0 : 1;
    findingTotal += findings.size();
    if (options.json) {
      results.push_back(checkJson(analysis.path, findings));
      continue;
    }
    if (findings.empty()) {
      std::cout << printable(file.string()) << ": clean\n";
    }
    for (auto const& finding : findings) {
      std::cout << printable(file.string()) << ": " << printable(finding.message) << '\n';
    }
  }
  std::size_t leftovers = 0;
  for (auto const& path : options.paths) {
    for (auto const& leftover : leftoverTemporaries(path)) {
      exitCode = std::max<int>(exitCode, kFindings);
      ++leftovers;
      if (options.json) {
        results.push_back(checkJson(leftover.path, {leftover.finding}));
      } else {
        std::cout << printable(leftover.path.string()) << ": " << leftover.finding.message << '\n';
      }
    }
  }
  withFindings += leftovers;
  findingTotal += leftovers;
  if (options.json) {
    printJson({{"command", "check"}, {"clean", exitCode == kClean}, {"files", std::move(results)}});
  } else {
    std::size_t const checked = files.size() + leftovers;
    std::cout << "checked " << checked << (checked == 1 ? " file: " : " files: ")
              << checked - withFindings << " clean, " << withFindings << " with findings ("
              << findingTotal << " findings)\n";
  }
  return exitCode;
}

}  // namespace orv::tool
