// ifc-import IN.ifc -o DIR [--replace]: class files from an IFC4 file, written through the
// library and saved with saveFile (each whole or not at all).
//
// The IFC file is read and checked whole (importIfc) before anything is written: a refused file
// writes nothing, and neither does a class file in the way without --replace. What the import
// passes over is listed on standard output ("skipped: ..."). Exit 0 when every class file was
// written, 1 when the IFC file is refused, 2 on a usage error, a path that cannot be read, a class
// file that exists without --replace, or a save that failed.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "IfcImport.h"
#include "InputFile.h"
#include "ReportTrap.h"
#include "SaveFile.h"
#include "Text.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

}  // namespace

int runIfcImport(IfcImportOptions const& options) {
  std::error_code error;
  if (!fs::is_directory(options.output, error)) {
    printError(options.output, "not a directory (give an existing directory to write into)");
    return kUsage;
  }
  fs::path const source = options.input;
  auto input = type::InputFile::open(source);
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
  int exitCode = kClean;
  for (auto const& file : imported.files) {
    targets.push_back(fs::path(options.output) / (file.name + ".type"));
    if (!options.replace && fs::exists(fs::symlink_status(targets.back(), error))) {
      printError(targets.back(), "exists (give --replace to replace it)");
      exitCode = kUsage;
    }
  }
  if (exitCode != kClean) {
    return exitCode;
  }
  // Here, before the first save, is where what check would flag in the files is to be refused
  // the way the text form's import refuses it.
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
