#include "Text.h"

#include <cstdio>
#include <iostream>

namespace orv::tool {

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

void printError(std::filesystem::path const& path, std::string_view problem) {
  std::cerr << kToolName << ": " << printable(path.string()) << ": " << printable(problem) << '\n';
}

void printError(std::string_view problem) {
  std::cerr << kToolName << ": " << printable(problem) << '\n';
}

void printJson(nlohmann::json const& document) {
  std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace orv::tool
