// parseBoundedJson: a JSON document read through a stream of bytes, refusing what nlohmann's own
// parser lets through or pays for without bound. Two forms: events handed to a JsonHandler as the
// bytes arrive (the text form's reader builds its objects from them, never holding the document
// or a tree of it), and nlohmann::json values built whole (for small documents and tests).
//
// Thread-safe: no shared state. Never throws but for lack of memory, what a handler throws, and
// what the input's stream buffer throws for a read error (which passes to the caller as it is).
// Apart from what the handler keeps, it holds one read buffer and at most one string of
// maxStringBytes at a time.
//
// Refused, each with the JSON pointer of where it stands and its line and column (bytes, from 1):
// - what nlohmann refuses: bad syntax, invalid UTF-8 inside a string or anywhere else, a lone
//   surrogate escape, a number too large for a double ("number overflow"), anything after the
//   document;
// - more bytes than maxDocumentBytes (refused at the first byte beyond it, before it is parsed);
// - arrays and objects nested deeper than maxDepth (the parser itself never recurses; the limit
//   keeps what reads the values from doing so);
// - a string longer than maxStringBytes between its quotes, as written: it is refused when it
//   crosses the limit, before the rest of it is read;
// - for the values built whole, a key that an object has twice (nlohmann's own parser keeps one
//   of them silently); a handler judges keys itself.
// A number keeps nlohmann's type: an integer literal is number_integer or number_unsigned when it
// fits 64 bits and number_float otherwise; what a number may be is the caller's to judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace orv::tool {

// The caller's limits: the text form's are kMaxDepth, kMaxStringBytes and kMaxDocumentBytes of
// TextForm.h.
struct JsonLimits {
  std::size_t maxDepth;
  std::size_t maxStringBytes;
  std::uint64_t maxDocumentBytes = std::numeric_limits<std::uint64_t>::max();
};

struct JsonPosition {
  std::size_t line = 0;
  std::size_t column = 0;
};

struct JsonError {
  std::string pointer;  // RFC 6901 (long keys cut, see pointerToken); empty for the document
  std::string message;  // one line, bounded in length; may hold bytes of the input
  JsonPosition position;
  bool tooLarge = false;  // the input went on beyond maxDocumentBytes
};

// Where the parser stands in its input, for a handler's messages.
class JsonPlace {
 public:
  // The opening quote of the last string (or key) the parser began.
  virtual JsonPosition lastStringStart() const = 0;
  // Bytes taken from the input so far.
  virtual std::uint64_t bytesTaken() const = 0;

 protected:
  ~JsonPlace() = default;
};

// The events of one document, in its order. A handler refuses by throwing (its own type, which
// passes through parseBoundedJson to its caller); `place` is set for the parse.
class JsonHandler {
 public:
  virtual ~JsonHandler() = default;

  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void negativeInteger(std::int64_t value) = 0;
  virtual void unsignedInteger(std::uint64_t value) = 0;
  virtual void floating(double value, std::string const& asWritten) = 0;
  virtual void string(std::string& value) = 0;
  virtual void startObject() = 0;
  virtual void key(std::string& name) = 0;
  virtual void endObject() = 0;
  virtual void startArray() = 0;
  virtual void endArray() = 0;

  // The pointer of the value the handler reads next (the next element of the innermost array,
  // the value of the key just read), or of the innermost container when it reads none: where an
  // error that the parser finds stands.
  virtual std::string pointer() const = 0;

  JsonPlace const* place = nullptr;
};

// The events of the document that `input` holds from its current position to its end, handed to
// `handler`; the parser's refusal, or none when the document was whole and well-formed.
[[nodiscard]] std::optional<JsonError> parseBoundedJson(std::streambuf& input,
                                                        JsonLimits const& limits,
                                                        JsonHandler& handler);

// The values of a document held in memory, built whole.
std::variant<nlohmann::json, JsonError> parseBoundedJson(std::string_view input,
                                                         JsonLimits const& limits);

// A read-only stream buffer over bytes that the caller owns and keeps alive.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(std::string_view bytes);
};

// `key` as one reference token of a JSON pointer: "~" as "~0", "/" as "~1". A key longer than 64
// bytes is cut there and ends in "...", so that an error line stays short whatever the input.
std::string pointerToken(std::string_view key);

// `text` between double quotes, for a message: cut at 64 bytes as pointerToken cuts a key, and
// then ending in "..." inside the quotes. Nothing is escaped.
std::string inQuotes(std::string_view text);

}  // namespace orv::tool
