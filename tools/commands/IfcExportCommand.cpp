// ifc-export FILE|DIR... -o OUT.ifc [--replace] [--time-stamp]: class files as one IFC4 file ("-":
// to standard output, and nothing else there).
//
// Each class file is read through the library; the IFC file holds what the library reads of it
// (exportIfc, docs/ifc.md) and is written whole or not at all (writeOutputFile). Nothing is
// written when a file is damaged or holds what IFC cannot. Exit 0 when written, 1 when a class
// file is damaged or refused, 2 on a usage error or a path that cannot be read or written.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ClassFiles.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileAnalysis.h"
#include "IfcExport.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "Text.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

std::string utcNow() {
  std::time_t const now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  return text;
}

}  // namespace

int runIfcExport(IfcExportOptions const& options) {
  std::vector<fs::path> paths;
  if (!collectClassFiles(options.paths, paths)) {
    return kUsage;
  }
  std::vector<std::unique_ptr<type::FileWithReferenceCounter>> read;
  std::vector<ifc::ClassFileToExport> files;
  int exitCode = kClean;
  std::size_t typeObjects = 0;
  for (auto const& path : paths) {
    auto input = type::InputFile::open(path);
    if (!input.isOpen()) {
      printError(path, "cannot read: " + openFailure(input));
      exitCode = std::max<int>(exitCode, kUsage);
      continue;
    }
    auto classFile = readClassFile(input, path);
    if (!classFile.file) {
      printError(path, "not exported: " + *classFile.damage);
      exitCode = std::max<int>(exitCode, kFindings);
      continue;
    }
    typeObjects += classFile.file->data ? classFile.file->data->typeObjects().size() : 0;
    files.push_back({path.stem().string(), classFile.file.get()});
    read.push_back(std::move(classFile.file));
  }
  if (exitCode != kClean) {
    return exitCode;
  }
  ifc::IfcExportOptions exportOptions;
  if (options.timeStamp) {
    exportOptions.timeStamp = utcNow();
  }
  auto exported = ifc::exportIfc(files, exportOptions);
  if (exported.refusal) {
    printError(printable("not exported: " + *exported.refusal));
    return kFindings;
  }
  if (options.output == kStandardStream) {
    std::cout << exported.text << std::flush;
    return kClean;
  }
  if (auto problem = writeOutputFile(options.output, exported.text, options.replace)) {
    printError(*problem);
    return kUsage;
  }
  std::cout << "wrote " << printable(options.output) << ": " << files.size() << " class files, "
            << typeObjects << " type objects\n";
  return kClean;
}

}  // namespace orv::tool
