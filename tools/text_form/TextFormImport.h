// importTextForm: a class file's objects from its text form (TextForm.h, docs/text-form.md), for
// FileWithReferenceCounter::write (through saveFile) to store.
//
// Thread-safe: no shared state. Never throws but for lack of memory and for what the input's
// stream buffer throws (a read error passes to the caller as the buffer threw it): whatever the
// input holds ends in a document or in an error.
//
// The document is read as a stream of JSON events (parseBoundedJson), and the objects are built
// from them as they come: neither the document nor a tree of its values is ever held. What it
// allocates is the objects the document describes, about 24 bytes for each reference and 40 for
// each entity and count on the way, and a few buffers of fixed size (docs/text-form.md gives the
// measured peak). A document is refused at its first fault, before the rest of it is read, so a
// document that cannot be the text form (say a top-level array) costs nothing.
//
// The document is checked whole before anything is handed to the caller: a refused document
// gives no objects at all. Refused, with the JSON pointer of the place and, where the parser
// knows it, the line and column:
// - JSON that is not well-formed, not UTF-8, larger than kMaxDocumentBytes, nested deeper than
//   kMaxDepth, with a string longer than kMaxStringBytes, a number too large for a double, or an
//   object that has a key twice;
// - a document of another format or version, an unknown key anywhere (named as unknown, with the
//   nearest known key when one is close), a missing key or field, a value of the wrong type (a
//   count or id that is no whole number from 0 to 2^64 - 1 written without fraction or exponent,
//   a text, number or GUID that does not parse);
// - an unknown class, a class of the document that is no type-object class, a header GUID that
//   the library does not write, the shape "counts-without-graph" (such a file reads back empty,
//   and saveFile never writes one), a graph in a header-only document or none in the other;
// - an id given twice, a reference to an id that no entity has or to an entity of the wrong
//   class (a root that is no project library), a null in the Data, an empty Data, an entity that
//   neither the Data nor the root leads to (write would not store it);
// - two type objects with one GUID, a GUID counted twice, a property key given twice;
// - an entity whose fields before its "class" take more than kMaxFieldsBeforeClass bytes (they
//   are kept as values until the class tells what they are).
// Accepted and normalised: the entities' order and ids (write numbers them anew, so an edited
// document need not keep them in order), the order of the counts and of a map's pairs (write
// stores them sorted), GUIDs in lower case or without braces, numbers written as integers.
// No structure that the reader keeps is keyed by a hash: sorted arrays and ordered maps only, so
// that no choice of ids or GUIDs makes it slow.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BoundedJson.h"
#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Guid.h"

namespace orv::tool::textform {

// The bytes of an entity's fields that may come before its "class".
inline constexpr std::size_t kMaxFieldsBeforeClass = 64 * 1024;

struct TextFormError {
  std::string pointer;  // RFC 6901 (long keys cut, see pointerToken); empty for the document
  std::string message;  // may hold bytes of the input (print it through printable)
  std::optional<JsonPosition> position;

  // One line: "<pointer>: <message>", "(document)" for the empty pointer, and ", at line L,
  // column C" when the position is known.
  std::string describe() const;
};

// Where the objects of an accepted document stand in it, for what is said about them later (the
// findings of the file it makes).
struct DocumentPlaces {
  // (GUID, index in graph.entities) of each type object, and (GUID, index in counts) of each
  // count; each sorted by GUID.
  std::vector<std::pair<Guid, std::size_t>> typeObjects;
  std::vector<std::pair<Guid, std::size_t>> counts;

  // "/graph/entities/N" of the type object `guid`, "/counts/N" of its count; none when the
  // document has none.
  std::optional<std::string> typeObject(Guid const& guid) const;
  std::optional<std::string> count(Guid const& guid) const;
};

struct ImportedDocument {
  std::optional<std::string> className;  // the document's "class"
  std::unique_ptr<type::FileWithReferenceCounter> file;
  DocumentPlaces places;
};

struct ImportOutcome {
  std::optional<ImportedDocument> document;  // when accepted
  std::optional<TextFormError> error;        // when refused
};

// The document that `input` holds from its position on; it is read up to its end, or to the
// first fault.
ImportOutcome importTextForm(std::streambuf& input);
ImportOutcome importTextForm(std::string_view json);

}  // namespace orv::tool::textform
