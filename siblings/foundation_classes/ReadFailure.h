// orv::fc::ReadFailure: why a reader of a type-object file's own sections, its header
// (serialization/FileHeader.h) or its object graph (ifc_version_mapping/Serialize.h), stopped.
//
// Thread-safe: immutable; copies share the fields, so copying never throws. Every failure those
// readers meet in the bytes (a file cut short, a bad magic, an unknown version or class, a
// reference that leads nowhere) is one of these; it is caught by this type, or as
// std::ios_base::failure, in any library, as its vtable and type_info live in
// OrvFoundationClasses alone.
//
// The fields are the facts; a caller that needs to know what failed or where reads them, never
// what(). what() is one line for a person, "<section>: <problem>" followed by " at offset
// <offset>" when there is an offset, and then the standard library's text for io_errc::stream
// (": iostream error" with libstdc++), the text these readers have always given.
//
// Not thrown for the writers' failures (a stream that does not take the bytes, a text too long
// to store, an entity the graph cannot store), which are plain std::ios_base::failure, nor for a
// failure of the stream buffer itself (a read error of the disk), which passes through a reader
// as the buffer threw it.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation_classes/FoundationClassesExport.h"

namespace orv::fc {

class ORV_FC_EXPORT ReadFailure : public std::ios_base::failure {
 public:
  // Makes what() from the three fields; throws nothing but std::bad_alloc.
  ReadFailure(std::string_view sectionName, std::string problemText,
              std::optional<std::uint64_t> at = std::nullopt);
  ~ReadFailure() override;

  // The texts below stay valid while this failure or any copy of it lives.

  // The section whose reader stopped: "file header" or "object graph".
  std::string const& section() const noexcept { return fields->section; }
  // Bytes of the section the reader had taken when it stopped, counted from the section's first
  // byte (in a short read, up to where the data ended). None where the reader names no place:
  // the header's magic and format version, which concern the file as a whole.
  std::optional<std::uint64_t> offset() const noexcept { return fields->offset; }
  // What was wrong, without section or offset: "unexpected end of data in type object name
  // (3 of 10 bytes)", "entity #0 has unknown class id 4242".
  std::string const& problem() const noexcept { return fields->problem; }

 private:
  struct Fields {
    std::string section;
    std::string problem;
    std::optional<std::uint64_t> offset;
  };
  std::shared_ptr<Fields const> fields;
};

}  // namespace orv::fc
