// parseBoundedJson: a JSON document into nlohmann::json, refusing what nlohmann's own parser lets
// through or pays for without bound.
//
// Thread-safe: no shared state. Never throws but for lack of memory; what it allocates is a
// small multiple of the input (the values, plus at most one string of maxStringBytes at a time).
//
// Refused, each with the JSON pointer of where it stands and its line and column (bytes, from 1):
// - what nlohmann refuses: bad syntax, invalid UTF-8 inside a string or anywhere else, a lone
//   surrogate escape, a number too large for a double ("number overflow"), anything after the
//   document;
// - a key that an object has twice (nlohmann's own parser keeps one of them silently);
// - arrays and objects nested deeper than maxDepth (the parser itself never recurses; the limit
//   keeps what reads the values from doing so);
// - a string longer than maxStringBytes between its quotes, as written: it is refused when it
//   crosses the limit, before the rest of it is read.
// A number keeps nlohmann's type: an integer literal is number_integer or number_unsigned when it
// fits 64 bits and number_float otherwise; what a number may be is the caller's to judge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace orv::tool {

// The caller's limits: the text form's are kMaxDepth and kMaxStringBytes of TextForm.h.
struct JsonLimits {
  std::size_t maxDepth;
  std::size_t maxStringBytes;
};

struct JsonPosition {
  std::size_t line = 0;
  std::size_t column = 0;
};

struct JsonError {
  std::string pointer;  // RFC 6901 (long keys cut, see pointerToken); empty for the document
  std::string message;  // one line, bounded in length; may hold bytes of the input
  JsonPosition position;
};

std::variant<nlohmann::json, JsonError> parseBoundedJson(std::string_view input,
                                                         JsonLimits const& limits);

// The line and column of byte `offset` of `input`, both from 1 (an offset at or beyond the end is
// the position just after the last byte).
JsonPosition positionOf(std::string_view input, std::size_t offset);

// `key` as one reference token of a JSON pointer: "~" as "~0", "/" as "~1". A key longer than 64
// bytes is cut there and ends in "...", so that an error line stays short whatever the input.
std::string pointerToken(std::string_view key);

// `text` between double quotes, for a message: cut at 64 bytes as pointerToken cuts a key, and
// then ending in "..." inside the quotes. Nothing is escaped.
std::string inQuotes(std::string_view text);

}  // namespace orv::tool
