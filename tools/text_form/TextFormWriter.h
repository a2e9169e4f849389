// TextFormWriter: appends values and entities in the text form's JSON (TextForm.h) to a string.
// The one place that spells a value of the text form: exportTextForm writes documents with it,
// and diff compares and shows field values with it, so that both agree to the bit.
//
// Not thread-safe: one writer per string. The string belongs to the caller and must outlive the
// writer; so must the id map. Never throws but for lack of memory.
//
// The spellings, by kind of field (EntityClasses.h):
// - text: a JSON string when the bytes are well-formed UTF-8 (", \ and C0 controls escaped, all
//   else as it is), otherwise {"bytes": "<two upper-case hex digits per byte>"};
// - number: a JSON number that reads back to the same bits (the shortest such, with ".0" when it
//   would look like an integer; -0.0 included), or {"bits": "<16 hex digits>"} for an infinity
//   or a NaN;
// - GUID: its registry notation, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
// - text map: an array of [key, value] pairs in the map's order (keys may be any bytes, which a
//   JSON object's keys cannot carry);
// - list of references: an array of each entity's id, or null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TextForm.h"
#include "foundation_classes/Entities.h"
#include "foundation_classes/Guid.h"

namespace orv::tool::textform {

class TextFormWriter {
 public:
  // Each entity's id in the document.
  using Ids = std::unordered_map<fc::FcBase const*, std::uint64_t>;

  // Appends to `target`. `idsOrNull`: references are written as ids, and an entity's object
  // starts with its own; every entity referred to must have one. Null: a reference is written as
  // the object of the entity it refers to, without ids (to compare property sets by what they
  // hold). `breakIndent`: arrays longer than kLongArray put each element on a line of its own,
  // indented by breakIndent + 2 spaces, with the closing bracket at breakIndent; none: all on
  // one line.
  TextFormWriter(std::string& target, Ids const* idsOrNull, std::optional<std::size_t> breakIndent);

  void text(std::string_view value);
  void number(double value);
  void guid(Guid const& value);
  void textMap(std::map<std::string, std::string> const& value);
  template <class T>
  void references(std::vector<std::shared_ptr<T>> const& value) {
    array(value.size(), [&](std::size_t i) { reference(value[i].get()); });
  }

  // {"id": <id>, "class": "<name>", "<key>": <value>...}, the fields in the table's order. An
  // entity of no class of the table is written as {"class": null}.
  void entity(fc::FcBase const& value);

  // The longest JSON string written so far, in bytes between its quotes.
  std::size_t longestString() const { return longest; }

 private:
  void reference(fc::FcBase const* referred);
  void string(std::string_view utf8);
  template <class Element>
  void array(std::size_t size, Element&& element);

  std::string& out;
  Ids const* ids;
  std::optional<std::size_t> lineIndent;
  std::size_t longest = 0;
};

// One field's value, as TextFormWriter::entity writes it: the overload for its kind.
void writeFieldValue(TextFormWriter& writer, std::string const& value);
void writeFieldValue(TextFormWriter& writer, Guid const& value);
void writeFieldValue(TextFormWriter& writer, double value);
void writeFieldValue(TextFormWriter& writer, std::map<std::string, std::string> const& value);
template <class T>
void writeFieldValue(TextFormWriter& writer, std::vector<std::shared_ptr<T>> const& value) {
  writer.references(value);
}

// Calls visit(Field const&, std::string const& valueText) for each field of `entity` in the
// table's order, the value as TextFormWriter writes it on one line, references in full.
// Visited::UnknownClass or WrongClass as visitEntityFields answers, with no call.
template <class Visit>
fc::Visited forEachFieldText(fc::FcBase const& entity, Visit&& visit);

// ---- Implementation of the templates above ----

template <class Element>
void TextFormWriter::array(std::size_t size, Element&& element) {
  bool const broken = lineIndent && size > kLongArray;
  out += '[';
  for (std::size_t i = 0; i < size; ++i) {
    if (broken) {
      out += '\n';
      out.append(*lineIndent + 2, ' ');
    } else if (i > 0) {
      out += ' ';
    }
    element(i);
    if (i + 1 < size) {
      out += ',';
    }
  }
  if (broken) {
    out += '\n';
    out.append(*lineIndent, ' ');
  }
  out += ']';
}

template <class Visit>
fc::Visited forEachFieldText(fc::FcBase const& entity, Visit&& visit) {
  return fc::visitEntityFields(entity, [&](fc::Field const& field, auto const& value) {
    std::string text;
    TextFormWriter writer(text, nullptr, std::nullopt);
    writeFieldValue(writer, value);
    visit(field, text);
  });
}

}  // namespace orv::tool::textform
