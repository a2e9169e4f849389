// Output helpers shared by the commands. Not thread-safe (they write to the standard streams).
//
// Texts from files (type-object names, paths) may hold any bytes; printable() keeps each line of
// output one line, and printJson() replaces invalid UTF-8 instead of failing on it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orv::tool {

inline constexpr std::string_view kToolName = "orv-typeobjects";

// `text` with control characters written as \xNN.
std::string printable(std::string_view text);

// One line on standard error: "orv-typeobjects: <path>: <problem>".
void printError(std::filesystem::path const& path, std::string_view problem);
// One line on standard error: "orv-typeobjects: <problem>".
void printError(std::string_view problem);

void printJson(nlohmann::json const& document);

}  // namespace orv::tool
