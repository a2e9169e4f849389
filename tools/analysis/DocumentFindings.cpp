/*
 * Runs findingsOfFile on the class file an imported document makes and gives each finding a JSON
 * pointer into that document. findingsOfDocument first settles the file name and checks it against
 * the document's class; pointerOf then turns each finding's kind and GUID into a place.
 */
#include "DocumentFindings.h"

#include <utility>

#include "ClassNames.h"

namespace orv::tool {
namespace {

// Where in the document a finding of its file stands: the entity of the type object, or the
// count, that it is about.
std::string pointerOf(Finding const& finding, textform::DocumentPlaces const& places) {
  if (!finding.guid) {
    return {};
  }
  // These two kinds are about a counts entry, other kinds with a GUID about an entity. A GUID
  // without a known place falls back to the containing list.
  if (finding.kind == "count-without-type-object" || finding.kind == "zero-count") {
    return places.count(*finding.guid).value_or("/counts") +
           (finding.kind == "zero-count" ? "/count" : "");
  }
  return places.typeObject(*finding.guid).value_or("/graph/entities") +
         (finding.kind == "wrong-class" ? "/class" : "");
}

}  // namespace

std::string DocumentFinding::describe() const {
  return (pointer.empty() ? std::string("(document)") : pointer) + ": " + finding.message + " (" +
         finding.kind + ")";
}

std::vector<DocumentFinding> findingsOfDocument(
    textform::ImportedDocument const& document,
    std::optional<std::filesystem::path> const& fileName) {
  std::optional<std::filesystem::path> name = fileName;
  if (!name && document.className) {
    name = *document.className + ".type";
  }
  std::vector<DocumentFinding> out;
  if (name && document.className) {
    std::string const stem = name->stem().string();
    // A stem that is no class name passes: a document of FcTypeObject is reported for
    // FcTypeProduct.type but not for copy.type.
    if (typeObjectClassId(stem) && stem != *document.className) {
      out.push_back({"/class",
                     {"wrong-class",
                      "the document is the file of class " + *document.className + ", and " +
                          name->filename().string() + " is the file of class " + stem,
                      std::nullopt}});
    }
  }
  for (auto& finding : findingsOfFile(*document.file, name)) {
    // Computed first, because the next line moves the finding away.
    std::string pointer = pointerOf(finding, document.places);
    out.push_back({std::move(pointer), std::move(finding)});
  }
  return out;
}

}  // namespace orv::tool
