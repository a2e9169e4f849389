/*
 * Reads and writes the header field by field in one fixed order, magic, format version, GUID, so
 * the constructor and vWrite must change together.
 */
#include "serialization/FileHeader.h"

#include <algorithm>
#include <istream>
#include <string>

#include "foundation_classes/ByteStream.h"
#include "foundation_classes/ReadFailure.h"

namespace orv::serialization {
namespace {
constexpr std::string_view kSection = "file header";
}  // namespace

FileHeader::FileHeader(std::istream& stream) {
  fc::io::ByteReader reader(stream, kSection);
  char magic[sizeof kMagic];
  reader.bytes(magic, sizeof magic, "magic");
  if (!std::equal(std::begin(magic), std::end(magic), std::begin(kMagic))) {
    throw fc::ReadFailure(kSection,
                          "not a type-object file (the first bytes are not the header's magic)");
  }
  formatVersion = reader.u32("format version");
  // Checked before the GUID is read, so a bad version is reported even when the GUID is cut short;
  // with 1 as the current version, 0 and 2 both throw.
  if (formatVersion == 0 || formatVersion > kCurrentFormatVersion) {
    throw fc::ReadFailure(kSection, "format version " + std::to_string(formatVersion) +
                                        " is not supported (this reader knows 1 to " +
                                        std::to_string(kCurrentFormatVersion) + ")");
  }
  guid = reader.guid("file kind GUID");
}

FileHeader const& FileHeader::current() {
  static FileHeader const header;
  return header;
}

// Writes `fileGuid`, not the member `guid`, so the one shared current() header serves every file
// kind.
void FileHeader::vWrite(std::ostream& stream, Guid const& fileGuid) const {
  fc::io::ByteWriter writer(kSection);
  writer.bytes(kMagic, sizeof kMagic);
  writer.u32(formatVersion);
  writer.guid(fileGuid);
  // The writer first meets the stream here, with every field already in it.
  writer.writeTo(stream);
}

}  // namespace orv::serialization
