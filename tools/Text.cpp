#include "Text.h"

#include <cstdio>
#include <iostream>

namespace orv::tool {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when its first byte
// starts none (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or a
// sequence cut short).
std::size_t sequenceLength(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto const lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  // The allowed range of the second byte depends on the lead; later bytes are 80..BF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// Whether a well-formed sequence is one of the characters printed as escapes: C0 controls and
// DEL, C1 controls (U+0080..U+009F), and the bidirectional embeddings, overrides and isolates
// (U+202A..U+202E, U+2066..U+2069), which reorder what a terminal shows.
bool isEscaped(std::string_view sequence) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  switch (sequence.size()) {
    case 1:
      return byte(0) < 0x20 || byte(0) == 0x7F;
    case 2:
      return byte(0) == 0xC2 && byte(1) <= 0x9F;
    case 3:
      return byte(0) == 0xE2 && ((byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
                                 (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9));
    default:
      return false;
  }
}

void appendEscaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
    out += escaped;
  }
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t const length = sequenceLength(text);
    if (length == 0) {
      appendEscaped(out, text.substr(0, 1));  // each byte of a malformed sequence on its own
      text.remove_prefix(1);
      continue;
    }
    auto const sequence = text.substr(0, length);
    if (isEscaped(sequence)) {
      appendEscaped(out, sequence);
    } else {
      out += sequence;
    }
    text.remove_prefix(length);
  }
  return out;
}

void printError(std::filesystem::path const& path, std::string_view problem) {
  std::cerr << kToolName << ": " << printable(path.string()) << ": " << printable(problem) << '\n';
}

void printError(std::string_view problem) {
  std::cerr << kToolName << ": " << printable(problem) << '\n';
}

std::string jsonText(nlohmann::json const& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void printJson(nlohmann::json const& document) {
  std::cout << jsonText(document) << '\n';
}

}  // namespace orv::tool
