// The class files a command works on, and reading one through the library.
//
// Not thread-safe (readClassFile catches the library's reports through the process-wide handler,
// see ReportTrap). Problems are said on standard error by collectClassFiles only; readClassFile
// hands them back.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileAnalysis.h"
#include "InputFile.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::tool {

// Adds the files `path` stands for to `files`: itself, or a directory's *.type files in name
// order (subdirectories passed over). An entry whose status cannot be had (a loop of symbolic
// links, a name too long) is kept, so that opening it says why. False, after saying why on
// standard error, when a directory cannot be read; an empty directory is said but is no error.
[[nodiscard]] bool collectClassFiles(std::filesystem::path const& path,
                                     std::vector<std::filesystem::path>& files);
// The same for each of `paths` in turn: false when any of them failed (the others are collected
// all the same).
[[nodiscard]] bool collectClassFiles(std::vector<std::string> const& paths,
                                     std::vector<std::filesystem::path>& files);

// The analysis of the class file named `named` on the command line, under that name: "-" and a
// pipe handed over are read as openableClassFile (StandardInput.h) reads them. None, after saying
// why on standard error, when the stream cannot be copied; a file that cannot be read is an
// analysis with `unreadable` set.
std::optional<FileAnalysis> analyseNamedFile(std::filesystem::path const& named);

struct ClassFileRead {
  std::unique_ptr<type::FileWithReferenceCounter> file;  // as read; null when read failed
  // When read failed: where the file is damaged, as inspect says it ("damaged counts section:
  // ..."), found by analysing the file anew.
  std::optional<std::string> damage;
};

// Reads the open class file `input` (named `path`) from its start through
// FileWithReferenceCounter::read, as the registry loads it, its reports caught.
ClassFileRead readClassFile(type::InputFile& input, std::filesystem::path const& path);

}  // namespace orv::tool
