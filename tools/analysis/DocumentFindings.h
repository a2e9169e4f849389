// findingsOfDocument: what check would report of the class file that an imported text-form
// document makes, each finding with the JSON pointer of its place in the document, so that import
// can refuse the document and say where (findingsOfFile's rules, plus a document whose "class" is
// not the class its target file is named after).
//
// Pure function: thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Findings.h"
#include "TextFormImport.h"

namespace orv::tool {

struct DocumentFinding {
  std::string pointer;  // empty: the document as a whole
  Finding finding;

  // "<pointer>: <message> (<kind>)", "(document)" for the empty pointer.
  std::string describe() const;
};

// `fileName`: the class file the document is to become; none when it has no name (standard
// output), and then the document's own class names it, if it has one.
std::vector<DocumentFinding> findingsOfDocument(
    textform::ImportedDocument const& document,
    std::optional<std::filesystem::path> const& fileName);

}  // namespace orv::tool
