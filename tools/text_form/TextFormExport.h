// exportTextForm: the text form (TextForm.h) of a class file, from the objects that hold it.
//
// Thread-safe for different files; `file` must not change meanwhile (its Data may be sorted in
// place, as write does). Never throws but for lack of memory.
//
// The document holds what FileWithReferenceCounter::write would store of `file`, and nothing
// else: the shape, the header GUID write gives, every entity of the object graph in the order of
// the graph writer's records (post-order: what an entity refers to comes first; the Data's
// members in order, then the project library), each with a stable id (its GUID's for a type
// object, its content's for others, 0 for the root: an entity added elsewhere changes no other
// id), the root, the Data's member list ("typeObjects" when it is the root's list), and the
// counts in the map's order. importTextForm rebuilds objects that write stores as the same bytes.
// Whether those bytes are the ones a file on disk holds is the caller's question: a file that the
// library did not write may hold what its read drops (ExportCommand compares).
//
// References must not lead in a circle, as for write (files that read or importTextForm built
// never do).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::tool::textform {

struct ExportOutcome {
  std::string json;  // the document, ending in a newline; empty when refused
  // Why the file has no text form: its Data holds entities but it has no project library
  // (write would store no graph, and the file would read back empty), or a text or the whole
  // document is longer than the reader takes (kMaxStringBytes, kMaxDocumentBytes). One line,
  // without the file's name.
  std::optional<std::string> refusal;
};

// `className`: the class whose file this is, recorded as "class" (null when none is given).
ExportOutcome exportTextForm(type::FileWithReferenceCounter const& file,
                             std::optional<std::string_view> className);

}  // namespace orv::tool::textform
