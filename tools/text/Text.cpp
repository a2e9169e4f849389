/*
 * Builds the pieces of the tool's human-readable output and writes its error lines. The error
 * printers pass paths, commands and problems through printable(), which splits text into UTF-8
 * sequences and escapes those that could break or disguise a line. The counting helpers only
 * return strings and do no escaping, so a noun passed to them comes out as given.
 */
#include "Text.h"

#include <cstdio>
#include <iostream>

#include "Utf8.h"

namespace orv::tool {

namespace {

// Whether a well-formed sequence is one of the characters printed as escapes: C0 controls and
// DEL, C1 controls (U+0080..U+009F), and the bidirectional embeddings, overrides and isolates
// (U+202A..U+202E, U+2066..U+2069), which reorder what a terminal shows.
bool isEscaped(std::string_view sequence) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  switch (sequence.size()) {
    case 1:
      return byte(0) < 0x20 || byte(0) == 0x7F;
    case 2:
      // The sequence is already known to be well-formed, so the second byte is at least 0x80 and
      // only the upper bound needs a test.
      return byte(0) == 0xC2 && byte(1) <= 0x9F;
    case 3:
      // U+202A is E2 80 AA and U+2066 is E2 81 A6, so the second byte tells the two groups apart.
      return byte(0) == 0xE2 && ((byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
                                 (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9));
    default:
      return false;
  }
}

void appendEscaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    // Room for a backslash, an x, two hex digits and the terminating null. The cast to unsigned
    // char below keeps bytes from 0x80 up at two digits where char is signed.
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
    std::size_t const length = utf8SequenceLength(text);
    if (length == 0) {
      // Dropping just one byte lets the scan resume at the next, so a valid character right after
      // a stray byte is still shown.
      appendEscaped(out, text.substr(0, 1));  // each byte of a malformed sequence on its own
      text.remove_prefix(1);
      continue;
    }
    auto const sequence = text.substr(0, length);
    if (isEscaped(sequence)) {
      // The whole sequence is escaped byte by byte: a newline becomes \x0A, and U+202E becomes
      // \xE2\x80\xAE.
      appendEscaped(out, sequence);
    } else {
      out += sequence;
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string countText(std::optional<std::uint64_t> count) {
  return count ? std::to_string(*count) : std::string(kNoCount);
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular, so zero gives "0 files".
  if (n == 1) {
    return "1 " + std::string(one);
  }
  return std::to_string(n) + ' ' + (many.empty() ? std::string(one) + 's' : std::string(many));
}

void printError(std::filesystem::path const& path, std::string_view problem) {
  std::cerr << kToolName << ": " << printable(path.string()) << ": " << printable(problem) << '\n';
}

void printError(std::string_view problem) {
  std::cerr << kToolName << ": " << printable(problem) << '\n';
}

bool isHandedOver(std::string_view path) {
  // Compares the spelling only: the path isn't resolved, so a link to one of these doesn't count.
  return path == "/dev/stdin" || path.starts_with("/dev/fd/") || path.starts_with("/proc/self/fd/");
}

void printUsageError(std::string_view command, std::string_view problem) {
  // Carries its own trailing space, so the hint reads correctly with a command before --help and
  // without one.
  std::string const named = command.empty() ? std::string() : std::string(command) + ' ';
  std::cerr << kToolName << ": " << (command.empty() ? "" : printable(command) + ": ")
            << printable(problem) << " (see " << kToolName << ' ' << printable(named)
            << "--help)\n";
}

}  // namespace orv::tool
