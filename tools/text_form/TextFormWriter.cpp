/*
 * Appends JSON text straight to the caller's string, without building a tree of values. entity()
 * writes the id and class, then hands each field to the writeFieldValue overload for its type,
 * which calls back into the writer. A list of references returns to entity() for each element when
 * there is no id map, so the writer then descends through the whole graph below an entity.
 */
#include "TextFormWriter.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

#include "TextForm.h"
#include "Utf8.h"

namespace orv::tool::textform {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The largest value, 2^64 - 1, has 20 digits, so the buffer always suffices and the result needs
// no check.
void appendUnsigned(std::string& out, std::uint64_t value) {
  char digits[24];
  auto const result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

TextFormWriter::TextFormWriter(std::string& target, Ids const* idsOrNull,
                               std::optional<std::size_t> breakIndent)
    : out(target), ids(idsOrNull), lineIndent(breakIndent) {}

// Expects well-formed UTF-8, which text() checks before it calls this. Bytes from 0x20 up, other
// than the quote and the backslash, are copied as they are.
void TextFormWriter::string(std::string_view utf8) {
  std::size_t const start = out.size();
  out += '"';
  for (char c : utf8) {
    auto const byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  // Measured before the closing quote, with escapes at their written length: a text of "a" and a
  // newline counts 3.
  longest = std::max(longest, out.size() - start - 1);
  out += '"';
}

void TextFormWriter::text(std::string_view value) {
  if (isWellFormedUtf8(value)) {
    string(value);
    return;
  }
  out += "{\"";
  out += kBytesKey;
  out += "\": \"";
  for (char c : value) {
    auto const byte = static_cast<unsigned char>(c);
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
  }
  longest = std::max(longest, 2 * value.size());
  out += "\"}";
}

void TextFormWriter::number(double value) {
  if (!std::isfinite(value)) {
    auto const bits = std::bit_cast<std::uint64_t>(value);
    out += "{\"";
    out += kBitsKey;
    out += "\": \"";
    // From the highest four bits to the lowest, 16 digits in all: positive infinity gives
    // 7FF0000000000000.
    for (int shift = 60; shift >= 0; shift -= 4) {
      out += kHexDigits[(bits >> shift) & 0xF];
    }
    out += "\"}";
    return;
  }
  // The shortest digits that read back to the same double, by std::to_chars's guarantee.
  char digits[32];
  auto const result = std::to_chars(digits, digits + sizeof digits, value);
  std::string_view const written(digits, static_cast<std::size_t>(result.ptr - digits));
  out += written;
  // "-0" would read back as the integer 0, losing the sign; "50" as an integer too, which a
  // reader takes as the same double, but a person should see that the field is a number with a
  // fraction.
  if (written.find_first_of(".e") == std::string_view::npos) {
    // 50 becomes "50.0", while "1e+30" already has an exponent and stays.
    out += ".0";
  }
}

void TextFormWriter::guid(Guid const& value) {
  string(value.toString());
}

// The iterator moves along with the index, which relies on array() calling the lambda once for
// each element, in order.
void TextFormWriter::textMap(std::map<std::string, std::string> const& value) {
  auto entry = value.begin();
  array(value.size(), [&](std::size_t) {
    out += '[';
    text(entry->first);
    out += ", ";
    text(entry->second);
    out += ']';
    ++entry;
  });
}

// With an id map, at() throws for an entity that has no id. Without one the entity is written in
// place, so the graph must have no cycle, or the recursion would not end.
void TextFormWriter::reference(fc::FcBase const* referred) {
  if (!referred) {
    out += "null";
  } else if (ids) {
    appendUnsigned(out, ids->at(referred));
  } else {
    entity(*referred);
  }
}

void TextFormWriter::entity(fc::FcBase const& value) {
  out += '{';
  if (ids) {
    out += '"';
    out += kIdKey;
    out += "\": ";
    appendUnsigned(out, ids->at(&value));
    out += ", ";
  }
  out += '"';
  out += kClassKey;
  out += "\": ";
  // The lambda writes the name only when the class id is in the table; otherwise null takes its
  // place, so the key always has a value.
  if (!fc::withEntityClass(value.classId(), [&]<class T>(std::type_identity<T>) {
        string(fc::EntityClass<T>::name);
      })) {
    out += "null";
  }
  // An entity that is not of the class its id names has no fields to show.
  (void)fc::visitEntityFields(value, [&](fc::Field const& field, auto const& v) {
    // The class is already written, so every field can start with a comma.
    out += ", \"";
    out += field.key;
    out += "\": ";
    writeFieldValue(*this, v);
  });
  out += '}';
}

void writeFieldValue(TextFormWriter& writer, std::string const& value) {
  writer.text(value);
}
void writeFieldValue(TextFormWriter& writer, Guid const& value) {
  writer.guid(value);
}
void writeFieldValue(TextFormWriter& writer, double value) {
  writer.number(value);
}
void writeFieldValue(TextFormWriter& writer, std::map<std::string, std::string> const& value) {
  writer.textMap(value);
}

}  // namespace orv::tool::textform
