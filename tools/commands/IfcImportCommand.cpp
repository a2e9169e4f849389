// ifc-import IN.ifc -o DIR [--replace] [--allow-findings]: class files from an IFC4 file ("-":
// standard input), written through the library and saved with saveFile (each whole or not at all).
//
// The IFC file is read and checked whole (importIfc) before anything is written: a refused file
// writes nothing, and neither does a class file that check would flag (unless --allow-findings),
// a class file in the way without --replace, or a target that can never be saved (a directory, a
// read-only file). What the import passes over is listed on standard output ("skipped: ...").
// Exit 0 when every class file was written, 1 when the IFC file is refused or a class file it makes
// has findings, 2 on a usage error, a path that cannot be read, a target that cannot be saved
// (one that exists without --replace, say), or a save that failed.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "Findings.h"
#include "IfcImport.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ReportTrap.h"
#include "SaveFile.h"
#include "StandardInput.h"
#include "Text.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

// Check's findings of the class files that the import makes, one line each with the IFC instance
// it is about; the number of them.
std::size_t sayFindings(std::vector<ifc::ImportedClassFile> const& files,
                        std::vector<fs::path> const& targets) {
  std::size_t found = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (auto const& finding : findingsOfFile(*files[i].file, targets[i])) {
      auto const place = finding.guid ? files[i].places.find(*finding.guid) : files[i].places.end();
      printError(targets[i], (place != files[i].places.end() ? place->second + ": " : "") +
                                 finding.message + " (" + finding.kind + ")");
      ++found;
    }
  }
  return found;
}

}  // namespace

int runIfcImport(IfcImportOptions const& options) {
  std::error_code error;
  if (!fs::is_directory(options.output, error)) {
    printError(options.output, "not a directory (give an existing directory to write into)");
    return kUsage;
  }
  fs::path const source = options.input;
  // "-" and a pipe handed over are copied to a temporary file first, so that the size below is
  // known before the reader starts (and the copy is bounded as the reader is).
  auto const opened = openableClassFile(options.input);
  if (!opened.path) {
    printError(source, opened.problem);
    return kUsage;
  }
  auto input = type::InputFile::open(*opened.path);
  if (!input.isOpen()) {
    printError(source, "cannot read: " + openFailure(input));
    return kUsage;
  }
  if (input.size() > ifc::kMaxIfcFileBytes) {
    printError(source, "larger than the 1 GiB that the IFC reader takes");
    return kFindings;
  }
  ifc::IfcImportOutcome imported;
  try {
    imported = ifc::importIfc(input.stream());
  } catch (std::ios_base::failure const& failure) {
    printError(source, std::string("cannot read: ") + failure.what());
    return kUsage;
  }
  if (imported.error) {
    printError(source, printable(*imported.error));
    return kFindings;
  }
  for (auto const& line : imported.skipped) {
    std::cout << "skipped: " << printable(line) << '\n';
  }
  if (imported.files.empty()) {
    std::cout << "wrote nothing: " << printable(source.string())
              << " holds no type object of a class of ours\n";
    return kClean;
  }
  std::vector<fs::path> targets;
  for (auto const& file : imported.files) {
    targets.push_back(fs::path(options.output) / (file.name + ".type"));
  }
  if (!options.allowFindings) {
    if (std::size_t const found = sayFindings(imported.files, targets); found > 0) {
      printError(source, notWrittenForFindings(found, imported.files.size()));
      return kFindings;
    }
  }
  // Every target judged before the first save, so that one that can never be written writes none.
  int exitCode = kClean;
  for (auto const& target : targets) {
    if (auto problem = saveTargetProblem(target, options.replace)) {
      printError(target, *problem);
      exitCode = kUsage;
    }
  }
  if (exitCode != kClean) {
    return exitCode;
  }
  type::SaveOptions saveOptions;
  saveOptions.replace = options.replace;
  for (std::size_t i = 0; i < imported.files.size(); ++i) {
    auto const& file = *imported.files[i].file;
    type::SaveResult saved;
    {
      ReportTrap trap;
      saved = type::saveFile(file, targets[i], std::nullopt, saveOptions);
    }
    if (!saved) {
      printError(saved.message);
      return kUsage;
    }
    std::cout << "wrote " << printable(targets[i].string()) << ": "
              << file.data->typeObjects().size() << " type objects, " << file.referenceCounts.size()
              << " counts\n";
  }
  return kClean;
}

}  // namespace orv::tool
