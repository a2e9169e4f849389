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

void addCountFindings(FileAnalysis const& analysis, std::vector<Finding>& out) {
  std::set<Guid> typeObjectGuids;
  for (auto const& row : analysis.typeObjects) {
    typeObjectGuids.insert(row.guid);
    if (!row.count) {
      out.push_back({"uncounted-type-object",
                     "type object " + row.guid.toString() + " (" + row.name + ") has " +
                         std::string(kNoCount),
                     row.guid});
    }
  }
  for (auto const& [guid, count] : analysis.counts) {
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

void addClassFindings(FileAnalysis const& analysis, std::vector<Finding>& out) {
  auto const className = analysis.path.stem().string();
  auto const expected = typeObjectClassId(className);
  if (!expected) {
    if (!analysis.typeObjects.empty()) {
      out.push_back({"wrong-class",
                     "the file name names no type-object class, so no query reaches its type "
                     "objects",
                     std::nullopt});
    }
    return;
  }
  for (auto const& row : analysis.typeObjects) {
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
  addCountFindings(analysis, out);
  addClassFindings(analysis, out);
  return out;
}

}  // namespace orv::tool
