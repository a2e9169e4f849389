#include "Findings.h"

#include <map>
#include <set>

#include "ClassNames.h"
#include "Text.h"

namespace orv::tool {
namespace {

void addDamage(FileAnalysis const& analysis, std::vector<Finding>& out) {
  if (analysis.damage) {
    out.push_back({"damaged",
                   "damaged " + analysis.damage->section + ": " + analysis.damage->message,
                   std::nullopt});
  }
  // Reports of a read that went on (a graph whose root is not a project library) are findings
  // too; a failed read's last report is the damage itself.
  std::size_t const shown = analysis.damage && !analysis.readerReports.empty() ? 1 : 0;
  for (std::size_t i = 0; i + shown < analysis.readerReports.size(); ++i) {
    out.push_back(
        {"reader-report", "the reader reported: " + analysis.readerReports[i], std::nullopt});
  }
}

// What the rules below judge: the type objects of the Data, those of the project library's list,
// and the counts, from a file's analysis or from objects.
struct Content {
  std::vector<TypeObjectRow> const& typeObjects;
  std::vector<TypeObjectRow> const& listed;
  type::FileWithReferenceCounter::ReferenceCounts const& counts;
};

void addCountFindings(Content const& content, std::vector<Finding>& out) {
  std::set<Guid> typeObjectGuids;
  for (auto const& row : content.typeObjects) {
    typeObjectGuids.insert(row.guid);
    if (!row.count) {
      out.push_back({"uncounted-type-object",
                     "type object " + row.guid.toString() + " (" + row.name + ") has " +
                         std::string(kNoCount),
                     row.guid});
    }
  }
  for (auto const& [guid, count] : content.counts) {
    if (!typeObjectGuids.contains(guid)) {
      out.push_back({"count-without-type-object",
                     "usage count " + std::to_string(count) + " of " + guid.toString() +
                         " has no type object",
                     guid});
    }
    if (count == 0) {
      out.push_back({"zero-count", "usage count of " + guid.toString() + " is 0", guid});
    }
  }
}

// The Data and the library's list hold the same type objects (the application adds and removes
// each in both): one only in the list is out of every query's reach, one only in the Data is not
// in the project library.
void addListFindings(Content const& content, std::vector<Finding>& out) {
  std::set<Guid> inData;
  for (auto const& row : content.typeObjects) {
    inData.insert(row.guid);
  }
  std::set<Guid> listed;
  for (auto const& row : content.listed) {
    listed.insert(row.guid);
    if (!inData.contains(row.guid)) {
      out.push_back({"listed-not-in-data",
                     "type object " + row.guid.toString() + " (" + row.name +
                         ") is in the project library's list but not in the Data, so no query "
                         "finds it",
                     row.guid});
    }
  }
  for (auto const& row : content.typeObjects) {
    if (!listed.contains(row.guid)) {
      out.push_back({"in-data-not-listed",
                     "type object " + row.guid.toString() + " (" + row.name +
                         ") is in the Data but not in the project library's list",
                     row.guid});
      listed.insert(row.guid);  // once, if the Data holds it twice
    }
  }
}

void addLayoutFindings(FileAnalysis const& analysis, std::vector<Finding>& out) {
  std::map<Guid, std::size_t> stored;
  for (auto const& entry : analysis.storedCounts) {
    if (++stored[entry.guid] == 2) {
      out.push_back(
          {"duplicate-key",
           "key " + entry.guid.toString() +
               " is stored twice in the counts section (the reader keeps the first count)",
           entry.guid});
    }
  }
  if (analysis.bytesAfterCounts > 0) {
    out.push_back({"bytes-after-counts",
                   std::to_string(analysis.bytesAfterCounts) +
                       " bytes follow the counts section (the reader ignores them)",
                   std::nullopt});
  }
}

void addClassFindings(Content const& content, std::filesystem::path const& path,
                      std::vector<Finding>& out) {
  auto const className = path.stem().string();
  auto const expected = typeObjectClassId(className);
  if (!expected) {
    if (!content.typeObjects.empty()) {
      out.push_back({"wrong-class",
                     "the file name names no type-object class, so no query reaches its type "
                     "objects",
                     std::nullopt});
    }
    return;
  }
  for (auto const& row : content.typeObjects) {
    if (row.classId != *expected) {
      out.push_back({"wrong-class",
                     "type object " + row.guid.toString() + " (" + row.name + ") is a " +
                         classNameOf(row.classId) + ", not a " + className,
                     row.guid});
    }
  }
}

}  // namespace

std::vector<Finding> findingsOf(FileAnalysis const& analysis) {
  std::vector<Finding> out;
  if (analysis.unreadable) {
    out.push_back({"unreadable", "cannot read: " + *analysis.unreadable, std::nullopt});
    return out;
  }
  addDamage(analysis, out);
  Content const content{analysis.typeObjects, analysis.listedTypeObjects, analysis.counts};
  addCountFindings(content, out);
  addLayoutFindings(analysis, out);
  addListFindings(content, out);
  // Standard input, or a pipe handed over, has no name to judge.
  if (analysis.path != kStandardStream && !isHandedOver(analysis.path.string())) {
    addClassFindings(content, analysis.path, out);
  }
  return out;
}

std::vector<Finding> findingsOfFile(type::FileWithReferenceCounter const& file,
                                    std::optional<std::filesystem::path> const& fileName) {
  std::vector<TypeObjectRow> typeObjects;
  std::vector<TypeObjectRow> listed;
  if (file.data) {
    typeObjects = typeObjectRows(file.data->typeObjects(), file.referenceCounts);
  }
  if (file.library) {
    listed = typeObjectRows(file.library->typeObjects, file.referenceCounts);
  }
  std::vector<Finding> out;
  Content const content{typeObjects, listed, file.referenceCounts};
  addCountFindings(content, out);
  addListFindings(content, out);
  if (fileName) {
    addClassFindings(content, *fileName, out);
  }
  return out;
}

std::string notWrittenForFindings(std::size_t findings, std::size_t files) {
  bool const one = files == 1;
  return "not imported: check would report " + counted(findings, "finding") +
         (one ? " of the file" : " of the files") + " it makes (--allow-findings writes " +
         (one ? "it" : "them") + " all the same)";
}

}  // namespace orv::tool
