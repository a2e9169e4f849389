// The findings of check: what is wrong with a class file, by one set of rules for a file on disk
// (findingsOf, from its analysis) and for the objects a program is about to save as a class file
// (findingsOfFile: import refuses what check would report of the file it writes, and so may any
// other command that makes class files).
//
// Pure functions: thread-safe. Each finding's `kind` is a stable key (docs/tool.md); `message` is
// the line a person reads. The order is fixed: damage first, then the reader's other reports, then
// the counts, then the project library's list, then the class.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileAnalysis.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Guid.h"

namespace orv::tool {

struct Finding {
  std::string kind;
  std::string message;
  std::optional<Guid> guid;  // the type object or count it is about, when there is one
};

std::vector<Finding> findingsOf(FileAnalysis const& analysis);

// What check would report of `file` once the library has written it to a class file named
// `fileName` (its stem says the class the file holds; none when the file has no name yet, and then
// the class is not judged). Objects have no damage, no key stored twice and nothing after the
// counts: those findings come from stored bytes only.
std::vector<Finding> findingsOfFile(type::FileWithReferenceCounter const& file,
                                    std::optional<std::filesystem::path> const& fileName);

// The line that ends an import's refusal for findings: "not imported: check would report 2
// findings of the file it makes (--allow-findings writes it all the same)", of the files for
// more than one.
std::string notWrittenForFindings(std::size_t findings, std::size_t files);

}  // namespace orv::tool
