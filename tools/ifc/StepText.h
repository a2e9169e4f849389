// The spellings of ISO 10303-21 (the STEP physical file) for texts and numbers, both ways.
//
// Pure functions: thread-safe. Nothing here throws but for lack of memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::tool::ifc {

// A STEP string literal, quotes included, for the UTF-8 text `text`: printable ASCII as it is
// (a quote doubled, a backslash doubled), every other character, controls included, in
// \X2\...\X0\ (four hex digits each) or, beyond U+FFFF, \X4\...\X0\ (eight). None when `text` is
// not well-formed UTF-8: IFC's texts are Unicode, and bytes that are none have no spelling.
std::optional<std::string> stepString(std::string_view text);

// The text of a string literal's content, as it stands between the quotes with each doubled
// quote already made one, in UTF-8. Takes the directives of ISO 10303-21 (\\, \S\, \PA\, \X\,
// \X2\ with or without surrogate pairs, \X4\) and UTF-8 written as it is (as later editions
// allow). False with `problem` set when the content breaks them; `text` is then unspecified.
bool decodeStepString(std::string_view content, std::string& text, std::string& problem);

// The STEP real for `value`: the shortest digits that read back to the same double, with the
// point and exponent STEP wants ("50.", "0.1", "5.E-324", "-0."). `value` must be finite.
std::string stepReal(double value);

// The double that a STEP real or integer token spells; none when it is no number or lies beyond
// a double (overflow, or an underflow to zero or below the smallest subnormal).
std::optional<double> parseStepNumber(std::string_view token);

// The value of a STEP integer token (digits, an optional sign); none for a negative one, one
// beyond 2^64 - 1, or no integer.
std::optional<std::uint64_t> parseStepCount(std::string_view token);

}  // namespace orv::tool::ifc
