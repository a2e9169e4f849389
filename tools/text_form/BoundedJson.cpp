#include "BoundedJson.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv::tool {
namespace {

using nlohmann::json;

// Bytes of the input that a message shows of one key or text (pointerToken, inQuotes).
constexpr std::size_t kShown = 64;
// Bytes asked of the stream buffer at a time.
constexpr std::size_t kChunk = 64 * 1024;

// Thrown from inside nlohmann's lexer, which passes it through, when a string grows beyond the
// limit (the parser must not go on holding more of it) or the input beyond its limit.
struct StringTooLong {};
struct DocumentTooLarge {};

// What the lexer has taken of the input: how far it has read, where (line and column of the
// last two bytes: nlohmann's own count may stand one byte behind, after it put one back), and how
// long the string it is in the middle of has grown. The lexer takes each byte exactly once, in
// order.
class Tracker final : public JsonPlace {
 public:
  explicit Tracker(JsonLimits const& limits) : maxString(limits.maxStringBytes) {}

  void take(char c) {
    recent[1] = recent[0];
    recent[0] = next;  // where c stands
    ++taken;
    if (c == '\n') {
      ++next.line;
      next.column = 1;
    } else {
      ++next.column;
    }
    if (!inString) {
      if (c == '"') {
        inString = true;
        stringBytes = 0;
        stringStart = recent[0];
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
    if (++stringBytes > maxString) {
      throw StringTooLong{};
    }
  }

  // The position of byte `offset` (from 0), which is one of the last two taken, or the next.
  JsonPosition positionOf(std::uint64_t offset) const {
    if (offset + 1 == taken) {
      return recent[0];
    }
    if (offset + 2 == taken) {
      return recent[1];
    }
    return next;
  }

  JsonPosition lastStringStart() const override { return stringStart; }
  std::uint64_t bytesTaken() const override { return taken; }

 private:
  std::size_t maxString;
  std::uint64_t taken = 0;
  JsonPosition next{1, 1};
  std::array<JsonPosition, 2> recent{JsonPosition{1, 1}, JsonPosition{1, 1}};
  bool inString = false;
  bool escaped = false;
  std::size_t stringBytes = 0;
  JsonPosition stringStart{1, 1};
};

// The input in chunks from its stream buffer, never beyond the document's limit and one byte.
class Source {
 public:
  Source(std::streambuf& input, std::uint64_t maxDocumentBytes, Tracker& tracker)
      : in(input), limit(maxDocumentBytes), seen(tracker) {}

  bool atEnd() {
    if (at < end) {
      return false;
    }
    if (done) {
      return true;
    }
    if (!buffer) {
      // What the stream buffer holds already, when it says (a small document in memory), or a
      // chunk. An empty input must not cost a chunk: peeking fills the stream buffer's own
      // buffer, or tells the end.
      auto available = in.in_avail();
      if (available <= 0) {
        if (std::streambuf::traits_type::eq_int_type(in.sgetc(),
                                                     std::streambuf::traits_type::eof())) {
          done = true;
          return true;
        }
        available = in.in_avail();
      }
      size = available > 0 ? std::min(kChunk, static_cast<std::size_t>(available)) : kChunk;
      buffer = std::make_unique_for_overwrite<char[]>(size);
    }
    auto const got = in.sgetn(buffer.get(), static_cast<std::streamsize>(size));
    at = buffer.get();
    end = at + std::max<std::streamsize>(got, 0);
    done = got <= 0;
    read += static_cast<std::uint64_t>(end - at);
    if (read > limit) {
      throw DocumentTooLarge{};
    }
    return at == end;
  }
  char current() const { return *at; }
  void advance() {
    seen.take(*at);
    ++at;
  }

 private:
  std::streambuf& in;
  std::uint64_t limit;
  Tracker& seen;
  std::unique_ptr<char[]> buffer;
  std::size_t size = 0;
  char const* at = nullptr;
  char const* end = nullptr;
  std::uint64_t read = 0;
  bool done = false;
};

// Hands the input to nlohmann's iterator adapter byte by byte. Only equality with the end, which
// any iterator without a source stands for, is ever asked.
class SourceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = char const*;
  using reference = char;

  explicit SourceIterator(Source* from) : source(from) {}

  char operator*() const { return source->current(); }
  SourceIterator& operator++() {
    source->advance();
    return *this;
  }
  SourceIterator operator++(int) {
    SourceIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(SourceIterator const& other) const {
    bool const endHere = !source || source->atEnd();
    bool const endThere = !other.source || other.source->atEnd();
    return endHere == endThere && (endHere || source == other.source);
  }

 private:
  Source* source;
};

// nlohmann's text without its own prefix ("[json.exception.parse_error.101] parse error at
// line 1, column 2: "), since the error says where itself, and cut short: the last token that
// it quotes may be as long as the input.
std::string nlohmannMessage(std::string text) {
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

// Between nlohmann's SAX interface and a JsonHandler: keeps the depth, and turns nlohmann's own
// refusal into an error with the handler's pointer.
class Adapter {
 public:
  Adapter(JsonHandler& target, JsonLimits const& limits, Tracker const& tracker)
      : handler(target), maxDepth(limits.maxDepth), seen(tracker) {}

  bool null() { return handler.null(), true; }
  bool boolean(bool v) { return handler.boolean(v), true; }
  bool number_integer(json::number_integer_t v) { return handler.negativeInteger(v), true; }
  bool number_unsigned(json::number_unsigned_t v) { return handler.unsignedInteger(v), true; }
  bool number_float(json::number_float_t v, json::string_t const& raw) {
    return handler.floating(v, raw), true;
  }
  bool string(json::string_t& v) { return handler.string(v), true; }
  bool binary(json::binary_t&) { return true; }  // not in JSON text

  bool start_object(std::size_t) { return open() && (handler.startObject(), true); }
  bool start_array(std::size_t) { return open() && (handler.startArray(), true); }
  bool end_object() { return --depth, handler.endObject(), true; }
  bool end_array() { return --depth, handler.endArray(), true; }
  bool key(json::string_t& name) { return handler.key(name), true; }

  bool parse_error(std::size_t position, std::string const&, json::exception const& error) {
    // nlohmann's position counts the bytes it has read, the one it stopped at included.
    fail(handler.pointer(), nlohmannMessage(error.what()),
         position == 0 ? JsonPosition{1, 1} : seen.positionOf(position - 1));
    return false;
  }

  std::optional<JsonError> failure;
  void fail(std::string where, std::string message, JsonPosition position) {
    if (!failure) {
      failure = JsonError{std::move(where), std::move(message), position};
    }
  }

 private:
  bool open() {
    if (depth >= maxDepth) {
      fail(handler.pointer(),
           "arrays and objects nested deeper than " + std::to_string(maxDepth) + " (the limit)",
           seen.positionOf(seen.bytesTaken() - 1));
      return false;
    }
    ++depth;
    return true;
  }

  JsonHandler& handler;
  std::size_t maxDepth;
  std::size_t depth = 0;
  Tracker const& seen;
};

// Builds the values as nlohmann's own DOM parser does, refuses a key given twice, and keeps the
// path to where it is, so that every refusal can say where.
class Builder final : public JsonHandler {
 public:
  struct Refused {
    JsonError error;
  };

  void null() override { value(nullptr); }
  void boolean(bool v) override { value(v); }
  void negativeInteger(std::int64_t v) override { value(v); }
  void unsignedInteger(std::uint64_t v) override { value(v); }
  void floating(double v, std::string const&) override { value(v); }
  void string(std::string& v) override { value(std::move(v)); }
  void startObject() override { open(json::value_t::object); }
  void startArray() override { open(json::value_t::array); }
  void endObject() override { close(); }
  void endArray() override { close(); }

  void key(std::string& name) override {
    auto& level = levels.back();
    // try_emplace leaves `name` alone when the key is there already, for the message.
    auto [slot, inserted] =
        level.container->get_ref<json::object_t&>().try_emplace(std::move(name), nullptr);
    if (!inserted) {
      throw Refused{{pointerThrough(levels.size() - 1) + '/' + pointerToken(name),
                     "the key " + inQuotes(name) + " is given twice", place->lastStringStart()}};
    }
    level.key = &slot->first;
    level.slot = &slot->second;
  }

  std::string pointer() const override { return pointerThrough(levels.size()); }

  json& result() { return root; }

 private:
  struct Level {
    json* container;
    std::string const* key = nullptr;  // of an object: the key whose value comes next
    json* slot = nullptr;              // of an object: where that value goes
  };

  template <class Value>
  void value(Value&& v) {
    put(json(std::forward<Value>(v)));
    valueDone();
  }

  json* put(json&& v) {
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

  void open(json::value_t type) {
    json* container = put(json(type));
    levels.push_back({container});
  }

  void close() {
    levels.pop_back();
    valueDone();
  }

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

  json root;
  std::vector<Level> levels;
};

}  // namespace

std::optional<JsonError> parseBoundedJson(std::streambuf& input, JsonLimits const& limits,
                                          JsonHandler& handler) {
  Tracker tracker(limits);
  Source source(input, limits.maxDocumentBytes, tracker);
  Adapter adapter(handler, limits, tracker);
  handler.place = &tracker;
  try {
    json::sax_parse(SourceIterator(&source), SourceIterator(nullptr), &adapter);
  } catch (StringTooLong const&) {
    adapter.fail(
        handler.pointer(),
        "a string longer than " + std::to_string(limits.maxStringBytes) + " bytes (the limit)",
        tracker.lastStringStart());
  } catch (DocumentTooLarge const&) {
    adapter.fail({},
                 "larger than " + std::to_string(limits.maxDocumentBytes) + " bytes (the limit)",
                 tracker.positionOf(tracker.bytesTaken()));
    adapter.failure->tooLarge = true;
  }
  handler.place = nullptr;
  return std::move(adapter.failure);
}

std::variant<nlohmann::json, JsonError> parseBoundedJson(std::string_view input,
                                                         JsonLimits const& limits) {
  ViewBuffer bytes(input);
  Builder builder;
  try {
    if (auto error = parseBoundedJson(bytes, limits, builder)) {
      return std::move(*error);
    }
  } catch (Builder::Refused& refused) {
    return std::move(refused.error);
  }
  return std::move(builder.result());
}

ViewBuffer::ViewBuffer(std::string_view bytes) {
  // The get area is never written through: streambuf's interface takes char*.
  char* start = const_cast<char*>(bytes.data());
  setg(start, start, start + bytes.size());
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
