#include "BoundedJson.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv::tool {
namespace {

using nlohmann::json;

// Bytes of the input that a message shows of one key or text (pointerToken, inQuotes).
constexpr std::size_t kShown = 64;

// Thrown from inside nlohmann's lexer, which passes it through, when a string grows beyond the
// limit: the parser must not go on holding more of it.
struct StringTooLong {};

// What the lexer has taken of the input: how far it has read, and how long the string it is in
// the middle of has grown. The lexer takes each byte exactly once, in order.
struct Tracker {
  std::size_t maxStringBytes = 0;
  std::size_t taken = 0;
  bool inString = false;
  bool escaped = false;
  std::size_t stringBytes = 0;
  std::size_t stringStart = 0;  // the offset of the last string's opening quote

  void take(char c) {
    ++taken;
    if (!inString) {
      if (c == '"') {
        inString = true;
        stringBytes = 0;
        stringStart = taken - 1;
      }
      return;
    }
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      inString = false;
      return;
    }
    if (++stringBytes > maxStringBytes) {
      throw StringTooLong{};
    }
  }
};

// Hands the input to nlohmann's iterator adapter byte by byte and tells the tracker.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = char const*;
  using reference = char const&;

  TrackingIterator(char const* position, Tracker* tracker) : at(position), seen(tracker) {}

  reference operator*() const { return *at; }
  TrackingIterator& operator++() {
    seen->take(*at);
    ++at;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(TrackingIterator const& other) const { return at == other.at; }

 private:
  char const* at;
  Tracker* seen;
};

// Builds the values as nlohmann's own DOM parser does, and keeps the path to where it is, so that
// every refusal can say where.
class Builder {
 public:
  Builder(JsonLimits const& limits, Tracker const& tracker)
      : maxDepth(limits.maxDepth), taken(tracker) {}

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(json::number_integer_t v) { return value(v); }
  bool number_unsigned(json::number_unsigned_t v) { return value(v); }
  bool number_float(json::number_float_t v, json::string_t const&) { return value(v); }
  bool string(json::string_t& v) { return value(std::move(v)); }
  bool binary(json::binary_t& v) { return value(std::move(v)); }

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    auto& level = levels.back();
    // try_emplace leaves `name` alone when the key is there already, for the message.
    auto [slot, inserted] =
        level.container->get_ref<json::object_t&>().try_emplace(std::move(name), nullptr);
    if (!inserted) {
      fail(pointer() + '/' + pointerToken(name), "the key " + inQuotes(name) + " is given twice",
           taken.stringStart + 1);
      return false;
    }
    level.key = &slot->first;
    level.slot = &slot->second;
    return true;
  }

  bool parse_error(std::size_t position, std::string const&, json::exception const& error) {
    fail(pointerOfNext(), nlohmannMessage(error.what()), position);
    return false;
  }

  // Where the string that was too long stands.
  void stringTooLong(std::size_t maxStringBytes) {
    fail(pointerOfNext(),
         "a string longer than " + std::to_string(maxStringBytes) + " bytes (the limit)",
         taken.stringStart + 1);
  }

  std::optional<JsonError> const& error() const { return failure; }
  std::optional<std::size_t> const& errorOffset() const { return failureAt; }
  json& result() { return root; }

 private:
  struct Level {
    json* container;
    std::string const* key = nullptr;  // of an object: the key whose value comes next
    json* slot = nullptr;              // of an object: where that value goes
  };

  template <class Value>
  bool value(Value&& v) {
    place(json(std::forward<Value>(v)));
    valueDone();
    return true;
  }

  json* place(json&& v) {
    if (levels.empty()) {
      root = std::move(v);
      return &root;
    }
    auto& level = levels.back();
    if (level.container->is_array()) {
      auto& array = level.container->get_ref<json::array_t&>();
      array.push_back(std::move(v));
      return &array.back();
    }
    *level.slot = std::move(v);
    return level.slot;
  }

  // A value of the innermost object is complete: no key is pending there until the next one.
  void valueDone() {
    if (!levels.empty()) {
      levels.back().key = nullptr;
    }
  }

  bool open(json::value_t type) {
    if (levels.size() >= maxDepth) {
      fail(pointerOfNext(),
           "arrays and objects nested deeper than " + std::to_string(maxDepth) + " (the limit)",
           taken.taken);
      return false;
    }
    json* container = place(json(type));
    levels.push_back({container});
    return true;
  }

  bool close() {
    levels.pop_back();
    valueDone();
    return true;
  }

  // The pointer of the innermost container.
  std::string pointer() const { return pointerThrough(levels.size() - 1); }

  // The pointer of the value that the innermost container is reading (its next element, or the
  // value of the key just read), or of the container itself when it reads no value.
  std::string pointerOfNext() const { return pointerThrough(levels.size()); }

  // Each of the first `count` levels names its child: an object by its pending key, an array by
  // the index of its last element when a deeper level is open (that element is the deeper
  // container) and of the element to come otherwise.
  std::string pointerThrough(std::size_t count) const {
    std::string out;
    for (std::size_t i = 0; i < count && i < levels.size(); ++i) {
      auto const& level = levels[i];
      if (level.container->is_array()) {
        std::size_t const size = level.container->size();
        out += '/' + std::to_string(i + 1 < levels.size() ? size - 1 : size);
      } else if (level.key) {
        out += '/' + pointerToken(*level.key);
      }
    }
    return out;
  }

  // nlohmann's text without its own prefix ("[json.exception.parse_error.101] parse error at
  // line 1, column 2: "), since the error says where itself, and cut short: the last token that
  // it quotes may be as long as the input.
  static std::string nlohmannMessage(std::string text) {
    if (text.starts_with("[json.exception.")) {
      text.erase(0, text.find("] ") + 2);
    }
    if (auto at = text.find(": "); text.starts_with("parse error") && at != std::string::npos) {
      text.erase(0, at + 2);
    }
    constexpr std::size_t kMaxMessage = 160;
    if (text.size() > kMaxMessage) {
      text.resize(kMaxMessage);
      text += "...";
    }
    return text;
  }

  void fail(std::string where, std::string message, std::size_t offset) {
    if (!failure) {
      failure = JsonError{std::move(where), std::move(message), {}};
      failureAt = offset;
    }
  }

  std::size_t maxDepth;
  Tracker const& taken;
  json root;
  std::vector<Level> levels;
  std::optional<JsonError> failure;
  std::optional<std::size_t> failureAt;  // one past the offset of the byte it is at
};

}  // namespace

std::variant<nlohmann::json, JsonError> parseBoundedJson(std::string_view input,
                                                         JsonLimits const& limits) {
  Tracker tracker;
  tracker.maxStringBytes = limits.maxStringBytes;
  Builder builder(limits, tracker);
  try {
    json::sax_parse(TrackingIterator(input.data(), &tracker),
                    TrackingIterator(input.data() + input.size(), &tracker), &builder);
  } catch (StringTooLong const&) {
    builder.stringTooLong(limits.maxStringBytes);
  }
  if (auto const& error = builder.error()) {
    JsonError out = *error;
    // The offset of the last byte taken: where the lexer stood when it gave up.
    std::size_t const taken = builder.errorOffset().value_or(tracker.taken);
    out.position = positionOf(input, taken == 0 ? 0 : taken - 1);
    return out;
  }
  return std::move(builder.result());
}

JsonPosition positionOf(std::string_view input, std::size_t offset) {
  offset = std::min(offset, input.size());
  auto const before = input.substr(0, offset);
  std::size_t const lines =
      static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t const lineStart = lines == 0 ? 0 : before.rfind('\n') + 1;
  return {lines + 1, offset - lineStart + 1};
}

std::string pointerToken(std::string_view key) {
  bool const cut = key.size() > kShown;
  key = key.substr(0, kShown);
  std::string out;
  out.reserve(key.size() + 3);
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  if (cut) {
    out += "...";
  }
  return out;
}

std::string inQuotes(std::string_view text) {
  std::string out = "\"";
  out += text.substr(0, kShown);
  out += text.size() > kShown ? "...\"" : "\"";
  return out;
}

}  // namespace orv::tool
