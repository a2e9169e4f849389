/*
 * Turns a file analysis, a list of findings or a single type object into JSON values that are
 * handed back to the caller. In the inspection result, parts that could not be determined are
 * null, while damage found part way is reported next to whatever was still read. Class ids pass
 * through classNameOf, so a class outside its table still gets a text.
 */
#include "AnalysisJson.h"

#include "ClassNames.h"

namespace orv::tool {

using nlohmann::json;

nlohmann::json inspectJson(FileAnalysis const& analysis) {
  json file{{"path", analysis.path.string()}, {"size", analysis.size}};
  // An unreadable file gives only path, size and error; the remaining keys are absent, not null.
  if (analysis.unreadable) {
    file["error"] = {{"section", "file"}, {"message", "cannot read: " + *analysis.unreadable}};
    return file;
  }
  file["header"] = analysis.headerGuid ? json{{"kind", headerKindKey(analysis.headerKind)},
                                              {"guid", analysis.headerGuid->toString()}}
                                       : json(nullptr);
  file["shape"] = analysis.shape ? json(shapeKey(*analysis.shape)) : json(nullptr);
  file["entities"] = analysis.entityTotals;
  json rows = json::array();
  for (auto const& row : analysis.typeObjects) {
    // A null count means the GUID has no entry in the counts, which is different from an entry of
    // 0.
    rows.push_back({{"guid", row.guid.toString()},
                    {"class", classNameOf(row.classId)},
                    {"name", row.name},
                    {"count", row.count ? json(*row.count) : json(nullptr)}});
  }
  file["typeObjects"] = std::move(rows);
  std::uint64_t usages = 0;
  std::size_t zero = 0;
  // Sums the counts map, not the rows, so entries without a type object are included. Counts of 2,
  // 0 and 1 give entries 3, usages 3 and zero 1.
  for (auto const& [guid, count] : analysis.counts) {
    usages += count;
    zero += count == 0 ? 1 : 0;
  }
  file["counts"] = {{"entries", analysis.counts.size()}, {"usages", usages}, {"zero", zero}};
  file["error"] = analysis.damage ? json{{"section", analysis.damage->section},
                                         {"message", analysis.damage->message}}
                                  : json(nullptr);
  return file;
}

nlohmann::json checkJson(FileAnalysis const& analysis, std::vector<Finding> const& findings) {
  json list = json::array();
  for (auto const& finding : findings) {
    json item{{"kind", finding.kind}, {"message", finding.message}};
    if (finding.guid) {
      item["guid"] = finding.guid->toString();
    }
    list.push_back(std::move(item));
  }
  return {{"path", analysis.path.string()}, {"clean", findings.empty()}, {"findings", list}};
}

nlohmann::json typeObjectJson(fc::core::kernel::FcTypeObject const& typeObject,
                              std::uint64_t count) {
  using namespace fc::core::kernel;
  json out{{"guid", typeObject.guid.toString()},
           {"class", classNameOf(typeObject.classId())},
           {"name", typeObject.name},
           {"count", count}};
  if (auto const* pipe = dynamic_cast<FcPipeSegmentType const*>(&typeObject)) {
    out["nominalDiameter"] = pipe->nominalDiameter;
  }
  if (auto const* duct = dynamic_cast<FcDuctSegmentType const*>(&typeObject)) {
    out["width"] = duct->width;
    out["height"] = duct->height;
  }
  // Starting as an array makes a type object without property sets give [] instead of null.
  json sets = json::array();
  for (auto const& set : typeObject.propertySets) {
    if (set) {
      sets.push_back({{"name", set->name}, {"properties", set->properties}});
    }
  }
  out["propertySets"] = std::move(sets);
  return out;
}

}  // namespace orv::tool
