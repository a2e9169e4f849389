/*
 * Turns the paths given to a command into a list of class files, and reads or analyses one of them
 * through the library. Directory listing hands back sorted paths; each path can then be analysed
 * under its given name, or an opened input can be loaded into an object. That object can next be
 * written to memory and compared with the same input byte by byte, which tells whether saving it
 * would alter the file. The input's position is shared state, so the load and the comparison each
 * rewind it first.
 */
#include "ClassFiles.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <system_error>

#include "FileAnalysis.h"
#include "GuidArchive.h"
#include "ReportTrap.h"
#include "StandardInput.h"
#include "Text.h"
#include "serialization/FileHeader.h"

namespace orv::tool {

namespace fs = std::filesystem;

namespace {

// Where the first byte of the file that its rewrite does not reproduce lies, for the message:
// the rewrite is the header, the graph, then the counts section (of no entries: the entry count
// alone, without the class version).
std::string sectionAt(std::uint64_t offset, std::string const& rewrite,
                      type::FileWithReferenceCounter const& file) {
  std::uint64_t const counts =
      file.referenceCounts.empty()
          ? kCountsSectionHeadSize - sizeof kGuidClassVersion
          : kCountsSectionHeadSize + kCountsEntrySize * std::uint64_t{file.referenceCounts.size()};
  // Clamped to 0 because the sizes are unsigned. With a rewrite of 1000 bytes and 200 bytes of
  // counts, the section starts at 800: offset 799 is in the graph, 800 in the counts.
  std::uint64_t const countsStart = rewrite.size() < counts ? 0 : rewrite.size() - counts;
  if (offset < serialization::FileHeader::kSize) {
    return "the header";
  }
  // Tested before the counts, whose range has no upper bound below.
  if (offset >= rewrite.size()) {
    return "what follows the end of the library's rewrite";
  }
  return offset < countsStart ? "the object graph" : "the counts section";
}

// The offset of the first byte where the file on disk, read from where `input` stands (its
// start), and the library's rewrite of it differ; none when they are the same bytes.
std::optional<std::uint64_t> firstDifference(type::InputFile& input, std::string const& rewrite) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  std::uint64_t offset = 0;
  for (;;) {
    // The last chunk is usually short, which sets the stream's fail bit, so the loop goes by
    // gcount. A failed read also gives 0 and looks like the end of the file; the caller has to ask
    // for read errors before it believes the result.
    input.stream().read(chunk.data(), static_cast<std::streamsize>(kChunk));
    auto const got = static_cast<std::size_t>(input.stream().gcount());
    if (got == 0) {
      break;
    }
    // Only bytes present on both sides are compared. Take a rewrite of 65546 bytes and a file of
    // 65556 that starts alike: the second chunk has 20 bytes, 10 are comparable, and the result is
    // 65536 + 10 = 65546.
    std::uint64_t const left = offset < rewrite.size() ? rewrite.size() - offset : 0;
    auto const comparable = static_cast<std::size_t>(std::min<std::uint64_t>(got, left));
    if (comparable > 0) {
      auto const start = rewrite.begin() + static_cast<std::ptrdiff_t>(offset);
      auto const [mine, theirs] = std::mismatch(
          chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(comparable), start);
      if (theirs != start + static_cast<std::ptrdiff_t>(comparable)) {
        return offset + static_cast<std::uint64_t>(mine - chunk.begin());
      }
    }
    if (comparable < got) {
      return offset + comparable;  // the file goes on beyond the rewrite
    }
    offset += got;
  }
  if (offset < rewrite.size()) {
    return offset;  // the file ends before the rewrite does
  }
  return std::nullopt;
}

// Every type but a directory gets the second wording, so the caller must rule out regular files
// and unknown types first.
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
  // Also false when the status cannot be had, so a missing path is kept as a file and opening it
  // gives the reason.
  if (!fs::is_directory(path, error)) {
    files.push_back(path);
    return true;
  }
  std::vector<fs::path> found;
  std::vector<NotAFile> others;
  // A failed increment sets `error` and ends the loop, so the check after it tells a broken
  // listing from a complete one.
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".type") {
      continue;
    }
    // Kept apart from `error`, so that one entry without a status does not end the whole listing.
    std::error_code statusError;
    auto const type = it->status(statusError).type();  // links followed
    bool const known = !statusError && type != fs::file_type::not_found;
    if (known && type != fs::file_type::regular && notFiles) {
      others.push_back(notAFile(it->path(), type));
    } else if (!known || type != fs::file_type::directory) {
      found.push_back(it->path());
    }
  }
  // Nothing has reached the caller's lists yet, so a listing that breaks off midway adds no
  // partial result.
  if (error) {
    printError(path, "cannot read the directory: " + error.message());
    return false;
  }
  if (found.empty() && others.empty()) {
    printError(path, "no *.type files");
  }
  // Directory order is unspecified. Only this directory's entries are sorted, which leaves those
  // of earlier paths in place.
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

std::optional<FileAnalysis> analyseNamedFile(fs::path const& named) {
  auto const opened = openableClassFile(named.string());
  if (!opened.path) {
    printError(named, opened.problem);
    return std::nullopt;
  }
  auto analysis = analyseFile(*opened.path);
  // The path opened may differ from the one named; findings judge the class by this name and skip
  // that for standard input.
  analysis.path = named;
  return analysis;
}

ClassFileRead readClassFile(type::InputFile& input, fs::path const& path) {
  ClassFileRead out;
  auto file = std::make_unique<type::FileWithReferenceCounter>();
  bool read = false;
  {
    // The scope ends the trap before analyseFile sets its own, since traps cannot nest.
    ReportTrap trap;
    read = input.rewind() && file->read(input.stream());
  }
  // Asked before `read` is looked at, so a disk failure is not reported as damage, nor an object
  // built from it returned.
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

std::optional<RewriteProblem> rewriteProblem(type::InputFile& input,
                                             type::FileWithReferenceCounter const& file) {
  std::string rewrite;
  bool written = false;
  {
    // Reports of a failing write are dropped here; the result alone decides.
    ReportTrap trap;
    std::ostringstream bytes(std::ios::binary);
    written = file.write(bytes);
    rewrite = std::move(bytes).str();
  }
  if (!written) {
    return RewriteProblem{"the library cannot write what it read of it", false};
  }
  if (!input.rewind()) {  // a failed seek is no difference "at byte 0"
    return RewriteProblem{
        "cannot read: the second pass over the file failed (it could not be read again from its "
        "start)",
        true};
  }
  auto const offset = firstDifference(input, rewrite);
  // Comes before `offset` is used: a read that failed midway would otherwise pass for a file
  // shorter than its rewrite.
  if (auto const error = input.readError()) {
    return RewriteProblem{"cannot read: " + error->message(), true};
  }
  if (input.stream().bad()) {
    return RewriteProblem{"cannot read: the second pass over the file failed", true};
  }
  if (offset) {
    return RewriteProblem{
        "the library would not write it back as it is (it differs from the "
        "library's rewrite at byte " +
            std::to_string(*offset) + ", in " + sectionAt(*offset, rewrite, file) + ")",
        false};
  }
  return std::nullopt;
}

}  // namespace orv::tool
