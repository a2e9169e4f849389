/*
 * Serializes JSON with two-space indents, non-ASCII characters written as UTF-8, to a string or
 * standard output.
 */
#include "JsonText.h"

#include <iostream>

#include <nlohmann/json.hpp>

namespace orv::tool {

std::string jsonText(nlohmann::json const& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void printJson(nlohmann::json const& document) {
  std::cout << jsonText(document) << '\n';
}

}  // namespace orv::tool
