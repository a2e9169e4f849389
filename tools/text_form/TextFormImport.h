// importTextForm: a class file's objects from its text form (TextForm.h, docs/text-form.md), for
// FileWithReferenceCounter::write (through saveFile) to store.
//
// Thread-safe: no shared state. Never throws but for lack of memory: whatever the input holds
// ends in a document or in an error, and what it allocates stays a small multiple of the input
// (parseBoundedJson, and the objects the document describes).
//
// The document is checked whole before anything is built for the caller: a refused document
// gives no objects at all. Refused, with the JSON pointer of the place and, where the parser
// knows it, the line and column:
// - JSON that is not well-formed, not UTF-8, larger than kMaxDocumentBytes, nested deeper than
//   kMaxDepth, with a string longer than kMaxStringBytes, a number too large for a double, or an
//   object that has a key twice;
// - a document of another format or version, an unknown key anywhere, a missing key or field, a
//   value of the wrong type (a count or id that is no whole number from 0 to 2^64 - 1 written
//   without fraction or exponent, a text, number or GUID that does not parse);
// - an unknown class, a class of the document that is no type-object class, a header GUID that
//   the library does not write, the shape "counts-without-graph" (such a file reads back empty,
//   and saveFile never writes one), a graph in a header-only document or none in the other;
// - an id given twice, a reference to an id that no entity has or to an entity of the wrong
//   class (a root that is no project library), a null in the Data, an empty Data, an entity that
//   neither the Data nor the root leads to (write would not store it);
// - two type objects with one GUID, a GUID counted twice, a property key given twice.
// Accepted and normalised: the entities' order and ids (write numbers them anew, so an edited
// document need not keep them in order), the order of the counts and of a map's pairs (write
// stores them sorted), GUIDs in lower case or without braces, numbers written as integers.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "BoundedJson.h"
#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::tool::textform {

struct TextFormError {
  std::string pointer;  // RFC 6901 (long keys cut, see pointerToken); empty for the document
  std::string message;  // may hold bytes of the input (print it through printable)
  std::optional<JsonPosition> position;

  // One line: "<pointer>: <message>", "(document)" for the empty pointer, and ", at line L,
  // column C" when the position is known.
  std::string describe() const;
};

struct ImportedDocument {
  std::optional<std::string> className;  // the document's "class"
  std::unique_ptr<type::FileWithReferenceCounter> file;
};

struct ImportOutcome {
  std::optional<ImportedDocument> document;  // when accepted
  std::optional<TextFormError> error;        // when refused
};

ImportOutcome importTextForm(std::string_view json);

}  // namespace orv::tool::textform
