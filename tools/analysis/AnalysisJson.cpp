/*
 * Builds the JSON values for inspect, check and query from results already computed elsewhere.
 * inspectJson is put together from inspectJsonWithoutRows and typeObjectRowJson, so a caller that
 * writes the parts one by one gives the same content. typeObjectJson takes its keys from the
 * entity's field table through fieldsJson, which calls itself for referred entities, and then adds
 * the class and the count.
 */
#include "AnalysisJson.h"

#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "ClassNames.h"
#include "FieldKinds.h"

namespace orv::tool {

using nlohmann::json;

nlohmann::json inspectJson(FileAnalysis const& analysis) {
  json file = inspectJsonWithoutRows(analysis);
  // A readable file without type objects still gets the key, with an empty array.
  if (!analysis.unreadable) {
    json rows = json::array();
    for (auto const& row : analysis.typeObjects) {
      rows.push_back(typeObjectRowJson(row));
    }
    file["typeObjects"] = std::move(rows);
  }
  return file;
}

// A null count means that the counts hold no entry for the GUID, which differs from a stored 0.
nlohmann::json typeObjectRowJson(TypeObjectRow const& row) {
  return {{"guid", row.guid.toString()},
          {"class", classNameOf(row.classId)},
          {"name", row.name},
          {"count", row.count ? json(*row.count) : json(nullptr)}};
}

nlohmann::json inspectJsonWithoutRows(FileAnalysis const& analysis) {
  json file{{"path", analysis.path.string()}, {"size", analysis.size}};
  if (analysis.unreadable) {
    file["error"] = {{"section", "file"}, {"message", "cannot read: " + *analysis.unreadable}};
    return file;
  }
  file["header"] = analysis.headerGuid ? json{{"kind", headerKindKey(analysis.headerKind)},
                                              {"guid", analysis.headerGuid->toString()}}
                                       : json(nullptr);
  file["shape"] = analysis.shape ? json(shapeKey(*analysis.shape)) : json(nullptr);
  file["entities"] = analysis.entityTotals;
  // Counts of 3, 0 and 2 give entries 3, usages 5 and zero 1.
  std::uint64_t usages = 0;
  std::size_t zero = 0;
  for (auto const& [guid, count] : analysis.counts) {
    usages += count;
    zero += count == 0 ? 1 : 0;
  }
  file["counts"] = {{"entries", analysis.counts.size()}, {"usages", usages}, {"zero", zero}};
  file["error"] = analysis.damage
                      ? json{{"section", analysis.damage->section},
                             {"message", analysis.damage->message},
                             {"offset", analysis.damage->offset ? json(*analysis.damage->offset)
                                                                : json(nullptr)}}
                      : json(nullptr);
  return file;
}

nlohmann::json checkJson(std::filesystem::path const& path, std::vector<Finding> const& findings) {
  json list = json::array();
  for (auto const& finding : findings) {
    json item{{"kind", finding.kind}, {"message", finding.message}};
    // The key is left out, not set to null, when the finding names no GUID.
    if (finding.guid) {
      item["guid"] = finding.guid->toString();
    }
    list.push_back(std::move(item));
  }
  return {{"path", path.string()}, {"clean", findings.empty()}, {"findings", list}};
}

namespace {

// The entity's fields by their keys, as the table gives them. A reference list becomes an array
// of the entities referred to, nulls left out: the query output shows a type object's property
// sets in full.
json fieldsJson(fc::FcBase const& entity) {
  // Starts as an object so that an entity without fields gives {} and not null.
  json out = json::object();
  (void)fc::visitEntityFields(entity, [&out](fc::Field const& field, auto const& value) {
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, Guid>) {
      out[field.key] = value.toString();
    } else if constexpr (!isReferenceList<Value>) {
      // Relies on nlohmann's own conversion, so a new field type needs one, or a branch of its own
      // here.
      out[field.key] = value;
    } else {
      json list = json::array();
      for (auto const& referred : value) {
        if (referred) {
          list.push_back(fieldsJson(*referred));
        }
      }
      out[field.key] = std::move(list);
    }
  });
  return out;
}

}  // namespace

nlohmann::json typeObjectJson(fc::core::kernel::FcTypeObject const& typeObject,
                              std::optional<std::uint64_t> count) {
  json out = fieldsJson(typeObject);
  // Set after the fields, so a field keyed "class" or "count" would be overwritten.
  out["class"] = classNameOf(typeObject.classId());
  out["count"] = count ? json(*count) : json(nullptr);
  return out;
}

}  // namespace orv::tool
