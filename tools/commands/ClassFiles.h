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
#include "Findings.h"
#include "InputFile.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::tool {

// An entry of a directory named like a class file that is none: a directory, FIFO, socket or
// device once links are followed. The library can neither load nor save a class there.
struct NotAFile {
  std::filesystem::path path;
  Finding finding;  // of kind "not-a-file"
};

// Adds the files `path` stands for to `files`: itself, or a directory's *.type files in name
// order. An entry whose status cannot be had (a loop of symbolic links, a name too long) is kept,
// so that opening it says why. Entries named *.type that are no regular file go to `notFiles`
// when it is given; otherwise subdirectories are passed over and the others kept (opening them
// says what they are). False, after saying why on standard error, when a directory cannot be
// read; a directory without class files is said (unless it holds such entries) but is no error.
[[nodiscard]] bool collectClassFiles(std::filesystem::path const& path,
                                     std::vector<std::filesystem::path>& files,
                                     std::vector<NotAFile>* notFiles = nullptr);
// The same for each of `paths` in turn: false when any of them failed (the others are collected
// all the same).
[[nodiscard]] bool collectClassFiles(std::vector<std::string> const& paths,
                                     std::vector<std::filesystem::path>& files,
                                     std::vector<NotAFile>* notFiles = nullptr);

// The analysis of the class file named `named` on the command line, under that name: "-" and a
// pipe handed over are read as openableClassFile (StandardInput.h) reads them. None, after saying
// why on standard error, when the stream cannot be copied; a file that cannot be read is an
// analysis with `unreadable` set.
std::optional<FileAnalysis> analyseNamedFile(std::filesystem::path const& named);

struct ClassFileRead {
  std::unique_ptr<type::FileWithReferenceCounter> file;  // as read; null when read failed
  // When read failed: where the file is damaged, as inspect says it ("damaged counts section:
  // ..."), found by analysing the file anew; or "cannot read: <the system's reason>" when a read
  // of the disk failed, and then `unreadable`.
  std::optional<std::string> damage;
  bool unreadable = false;
};

// Reads the open class file `input` (named `path`) from its start through
// FileWithReferenceCounter::read, as the registry loads it, its reports caught.
ClassFileRead readClassFile(type::InputFile& input, std::filesystem::path const& path);

// Why the library would not write `file`, as read from `input`, back as the bytes it was read
// from: "the library would not write it back as it is (it differs from the library's rewrite
// at byte N, in the counts section)", "the library cannot write what it read of it", or, with
// `unreadable`, "cannot read: <the system's reason>" when reading the file again failed. None
// when the rewrite is the file. Reads `input` again from its start; a file that the library
// wrote is always written back as it is.
struct RewriteProblem {
  std::string text;
  bool unreadable = false;
};
std::optional<RewriteProblem> rewriteProblem(type::InputFile& input,
                                             type::FileWithReferenceCounter const& file);

}  // namespace orv::tool
