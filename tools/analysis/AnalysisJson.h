// The JSON form of the tool's results. The keys are stable and documented in docs/tool.md;
// add keys, never rename or remove one. Pure functions: thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "FileAnalysis.h"
#include "Findings.h"
#include "foundation_classes/Entities.h"

namespace orv::tool {

// One file as inspect shows it.
nlohmann::json inspectJson(FileAnalysis const& analysis);
// inspectJson's parts, for writing it piece by piece (StreamedJsonArray): the file without its
// "typeObjects" rows (none for a file that cannot be read, which has no such key), and one row.
nlohmann::json inspectJsonWithoutRows(FileAnalysis const& analysis);
nlohmann::json typeObjectRowJson(TypeObjectRow const& row);
// One file as check shows it: its path and its findings.
nlohmann::json checkJson(std::filesystem::path const& path, std::vector<Finding> const& findings);
// One type object with its usage count, as query shows it: every field of its class by its key
// (EntityClasses.h), property sets in full, plus "class" and "count" (null: no count).
nlohmann::json typeObjectJson(fc::core::kernel::FcTypeObject const& typeObject,
                              std::optional<std::uint64_t> count);

}  // namespace orv::tool
