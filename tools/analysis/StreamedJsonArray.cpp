#include "StreamedJsonArray.h"

#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "JsonText.h"

namespace orv::tool {
namespace {

// jsonText's step: each level of a document is indented by two more spaces.
constexpr std::size_t kStep = 2;

// `text` (jsonText of a value) as it reads `indent` spaces further in: every line but the first
// moves right. A JSON text has no newline inside a string, so each newline starts a line.
std::string indented(std::string const& text, std::size_t indent) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\n') {
      out.append(indent, ' ');
    }
  }
  return out;
}

}  // namespace

StreamedJsonArray::StreamedJsonArray(std::ostream& stream, nlohmann::json enclosing,
                                     std::string const& key, std::size_t at)
    : out(stream), indent(at) {
  enclosing[key] = nullptr;
  std::string const text = indented(jsonText(enclosing), indent);
  // The key's line among the object's own keys: one step in from the object, where no nested
  // key can stand, and a key's quotes within a string would be escaped.
  std::string line(1, '\n');
  line.append(indent + kStep, ' ').append(nlohmann::json(key).dump()).append(": null");
  auto const found = text.find(line);
  if (found == std::string::npos) {
    throw std::logic_error("StreamedJsonArray: no key " + key);
  }
  std::size_t const value = found + line.size() - 4;  // where "null" begins
  out << std::string_view(text).substr(0, value);
  rest = text.substr(value + 4);
}

void StreamedJsonArray::beginElement() {
  out << (empty ? "[\n" : ",\n") << std::string(indent + 2 * kStep, ' ');
  empty = false;
}

void StreamedJsonArray::add(nlohmann::json const& element) {
  beginElement();
  out << indented(jsonText(element), indent + 2 * kStep);
}

StreamedJsonArray StreamedJsonArray::addStreamed(nlohmann::json enclosing, std::string const& key) {
  beginElement();
  return StreamedJsonArray(out, std::move(enclosing), key, indent + 2 * kStep);
}

void StreamedJsonArray::close() {
  if (empty) {
    out << "[]";
  } else {
    out << '\n' << std::string(indent + kStep, ' ') << ']';
  }
  out << rest;
}

}  // namespace orv::tool
