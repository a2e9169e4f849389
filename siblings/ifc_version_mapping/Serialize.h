// orv::fc::Serialize: the object graph of a type-object file, a root entity with a Data.
//
// Thread-safe: stateless. The graph keeps shared identity: an entity reached twice (a property
// set shared by two type objects, a type object held by both the library and the Data) is
// written once and read back as one object. The layout is in docs/file-format.md.
//
// Errors: a malformed or truncated graph throws fc::ReadFailure (foundation_classes/ReadFailure.h,
// section "object graph") saying what was wrong and at which offset of the graph; no count or
// length is trusted before its bytes have arrived, so what the reader allocates stays a small
// multiple of the bytes it has read. The writer throws plain std::ios_base::failure: for a stream
// that fails while the graph is written, and for an entity the graph cannot store.
#pragma once

#include <iosfwd>
#include <memory>
#include <utility>

#include "foundation_classes/Data.h"
#include "foundation_classes/Entities.h"
#include "ifc_version_mapping/IfcVersionMappingExport.h"

namespace orv::fc {

class ORV_IFC_VERSION_MAPPING_EXPORT Serialize {
 public:
  static constexpr char kMagic[4] = {'O', 'R', 'V', 'G'};
  static constexpr std::uint32_t kCurrentFormatVersion = 1;

  Serialize() = delete;

  // Writes the graph of `root` and `data` at the stream's position, in one write. Either may be
  // null. Throws std::ios_base::failure for an entity of a class the graph cannot store.
  static void serializeObject(std::shared_ptr<FcBase const> root, std::shared_ptr<Data const> data,
                              std::ostream& stream);

  // Reads one graph and leaves the stream right after it. A stream that ends where the graph
  // would begin gives {nullptr, nullptr}; otherwise the Data is never null and the root is null
  // only when the graph was written without one.
  static std::pair<std::shared_ptr<FcBase>, std::shared_ptr<Data>> deserializeObject(
      std::istream& stream);
};

}  // namespace orv::fc
