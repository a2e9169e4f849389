// StreamedJsonArray: one array of a JSON document written element by element, so that neither
// the document nor its text is ever whole in memory. The text is byte for byte what printJson
// gives for the whole document (jsonText, Text.h): the same indentation, keys in the same order,
// invalid UTF-8 replaced alike.
//
// Not thread-safe; writes to the stream it is given, which must outlive it. Elements may be
// arrays streamed in turn (nested). Nothing is thrown for the stream's state: the caller checks
// it, as printJson's callers check std::cout's.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orv::tool {

class StreamedJsonArray {
 public:
  // Starts `enclosing`, an object, whose value under `key` is the array to stream (whatever
  // `enclosing` holds there is ignored); writes it up to the array's first element. `indent` is
  // where `enclosing` stands in its document: 0 for the document itself.
  StreamedJsonArray(std::ostream& out, nlohmann::json enclosing, std::string const& key,
                    std::size_t indent = 0);
  StreamedJsonArray(StreamedJsonArray const&) = delete;
  StreamedJsonArray& operator=(StreamedJsonArray const&) = delete;

  // One more element.
  void add(nlohmann::json const& element);
  // One more element that is itself an object with an array to stream under `key`: close the
  // result before adding anything else here.
  StreamedJsonArray addStreamed(nlohmann::json enclosing, std::string const& key);
  // Writes the rest of the enclosing object (without a final newline, as jsonText gives none).
  void close();

 private:
  // Before each element: the separator, then the element's indentation.
  void beginElement();

  std::ostream& out;
  std::size_t indent;
  std::string rest;  // the enclosing object's text after the array
  bool empty = true;
};

}  // namespace orv::tool
