// orv::type::detail::CountsSection: the counts section of a type-object file, the counts map as
// cereal's std::map support stores it in a binary archive with the Guid record of GuidArchive.h.
// Internal to the library (not exported, not installed).
//
// Not thread-safe: one call per stream and per map at a time. Both operations work on the
// caller's stream at its position and keep to cereal's own behaviour: the same bytes, and where
// the stream takes or gives fewer bytes than asked, the same cereal::Exception with the same text
// as cereal's field-by-field archive would throw for the same bytes. Lack of memory throws
// std::bad_alloc.
#pragma once

#include <iosfwd>

#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::type::detail {

class CountsSection {
 public:
  using Counts = FileWithReferenceCounter::ReferenceCounts;

  // The entry count, then (when there are entries) the Guid class version and each entry in the
  // map's order. A failure leaves in the stream what it took before.
  static void write(std::ostream& stream, Counts const& counts);

  // Reads the entry count, clears `counts`, then inserts each entry once both its key and its
  // count have arrived, with the previous entry as the position hint; a key that is already
  // there keeps its count. A failure in the entry count leaves `counts` unchanged; a later one
  // leaves the entries read before it. Nothing is allocated ahead of the bytes that call for it.
  static void read(std::istream& stream, Counts& counts);
};

}  // namespace orv::type::detail
