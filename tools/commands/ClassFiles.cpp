#include "ClassFiles.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "FileAnalysis.h"
#include "ReportTrap.h"
#include "StandardInput.h"
#include "Text.h"

namespace orv::tool {

namespace fs = std::filesystem;

bool collectClassFiles(fs::path const& path, std::vector<fs::path>& files) {
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    files.push_back(path);
    return true;
  }
  std::vector<fs::path> found;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::error_code statusError;
    if (it->path().extension() == ".type" && !it->is_directory(statusError)) {
      found.push_back(it->path());
    }
  }
  if (error) {
    printError(path, "cannot read the directory: " + error.message());
    return false;
  }
  if (found.empty()) {
    std::cerr << kToolName << ": " << printable(path.string()) << ": no *.type files\n";
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

bool collectClassFiles(std::vector<std::string> const& paths, std::vector<fs::path>& files) {
  bool collected = true;
  for (auto const& path : paths) {
    if (!collectClassFiles(fs::path(path), files)) {
      collected = false;
    }
  }
  return collected;
}

std::optional<FileAnalysis> analyseNamedFile(fs::path const& named) {
  auto const opened = openableClassFile(named.string());
  if (!opened.path) {
    printError(named, opened.problem);
    return std::nullopt;
  }
  auto analysis = analyseFile(*opened.path);
  analysis.path = named;
  return analysis;
}

ClassFileRead readClassFile(type::InputFile& input, fs::path const& path) {
  ClassFileRead out;
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  bool read = false;
  {
    ReportTrap trap;
    read = input.rewind() && file->read(input.stream());
  }
  if (read) {
    out.file = std::move(file);
    return out;
  }
  file.reset();  // its partial graph goes before the analysis builds another
  auto const analysis = analyseFile(path);
  out.damage = analysis.unreadable ? "cannot read: " + *analysis.unreadable
               : analysis.damage
                   ? "damaged " + analysis.damage->section + ": " + analysis.damage->message
                   : std::string("the library could not read it");
  return out;
}

}  // namespace orv::tool
