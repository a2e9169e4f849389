// The tool's JSON output. Not thread-safe (printJson writes to standard output).
//
// Texts from files (type-object names, paths) may hold any bytes: invalid UTF-8 is replaced
// (U+FFFD) instead of failing the output.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orv::tool {

// The tool's JSON text of `document`: indented by two spaces, invalid UTF-8 replaced, no final
// newline. printJson writes it with one.
std::string jsonText(nlohmann::json const& document);
void printJson(nlohmann::json const& document);

}  // namespace orv::tool
