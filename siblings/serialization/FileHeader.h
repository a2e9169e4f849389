// orv::serialization::FileHeader: the header that opens every type-object file.
//
// A value type; current() is safe from any thread. The layout (24 bytes: magic, format version,
// GUID) is in docs/file-format.md. The reader consumes exactly the header and throws
// fc::ReadFailure (foundation_classes/ReadFailure.h, section "file header") when the bytes are
// cut short or are not a header of a version it knows; vWrite throws plain std::ios_base::failure
// when the stream does not take the header. Neither touches anything beyond the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "foundation_classes/Guid.h"
#include "serialization/SerializationExport.h"

namespace orv::serialization {

class ORV_SERIALIZATION_EXPORT FileHeader {
 public:
  static constexpr char kMagic[4] = {'O', 'R', 'V', 'H'};
  static constexpr std::uint32_t kCurrentFormatVersion = 1;
  static constexpr std::size_t kSize = 24;

  // Reads a header at the stream's position and leaves the stream right after it. Accepts every
  // format version up to the current one. A bad magic or version gives a ReadFailure without an
  // offset; a header cut short, one with the offset where the data ended.
  explicit FileHeader(std::istream& stream);

  // The header of the current format.
  static FileHeader const& current();

  // Writes this header's format version with `guid` at the stream's position.
  void vWrite(std::ostream& stream, Guid const& guid) const;

  std::uint32_t formatVersion = kCurrentFormatVersion;
  Guid guid;

 private:
  FileHeader() = default;
};

}  // namespace orv::serialization
