#include "ClassFiles.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "FileAnalysis.h"
#include "ReportTrap.h"
#include "Text.h"

namespace orv::tool {

namespace fs = std::filesystem;

namespace {

NotAFile notAFile(fs::path const& path, fs::file_type type) {
  std::string const what =
      type == fs::file_type::directory ? "a directory" : "a FIFO, socket or device";
  return {path,
          {"not-a-file",
           what + " where a class file belongs: the library can neither load nor save a class "
                  "file here (rename or remove it)",
           std::nullopt}};
}

}  // namespace

bool collectClassFiles(fs::path const& path, std::vector<fs::path>& files,
                       std::vector<NotAFile>* notFiles) {
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    files.push_back(path);
    return true;
  }
  std::vector<fs::path> found;
  std::vector<NotAFile> others;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".type") {
      continue;
    }
    std::error_code statusError;
    auto const type = it->status(statusError).type();  // links followed
    bool const known = !statusError && type != fs::file_type::not_found;
    if (known && type != fs::file_type::regular && notFiles) {
      others.push_back(notAFile(it->path(), type));
    } else if (!known || type != fs::file_type::directory) {
      found.push_back(it->path());
    }
  }
  if (error) {
    printError(path, "cannot read the directory: " + error.message());
    return false;
  }
  if (found.empty() && others.empty()) {
    printError(path, "no *.type files");
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  if (notFiles) {
    std::sort(others.begin(), others.end(),
              [](NotAFile const& a, NotAFile const& b) { return a.path < b.path; });
    notFiles->insert(notFiles->end(), others.begin(), others.end());
  }
  return true;
}

bool collectClassFiles(std::vector<std::string> const& paths, std::vector<fs::path>& files,
                       std::vector<NotAFile>* notFiles) {
  bool collected = true;
  for (auto const& path : paths) {
    if (!collectClassFiles(fs::path(path), files, notFiles)) {
      collected = false;
    }
  }
  return collected;
}

ClassFileRead readClassFile(type::InputFile& input, fs::path const& path) {
  ClassFileRead out;
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  bool read = false;
  {
    ReportTrap trap;
    read = input.rewind() && file->read(input.stream());
  }
  if (auto const error = input.readError()) {
    // Whatever read made of it (the library takes a first byte that fails for an empty file).
    out.damage = "cannot read: " + error->message();
    out.unreadable = true;
    return out;
  }
  if (read) {
    out.file = std::move(file);
    return out;
  }
  file.reset();  // its partial graph goes before the analysis builds another
  auto const analysis = analyseFile(path);
  out.unreadable = analysis.unreadable.has_value();
  out.damage = analysis.unreadable ? "cannot read: " + *analysis.unreadable
               : analysis.damage
                   ? "damaged " + analysis.damage->section + ": " + analysis.damage->message
                   : std::string("the library could not read it");
  return out;
}

}  // namespace orv::tool
