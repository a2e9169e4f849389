// importIfc: class files from an IFC4 file, as exportIfc writes them or as another building tool
// does. docs/ifc.md gives the mapping and what does not travel.
//
// Thread-safe for different streams. Never throws but for lack of memory and what the stream
// throws (a read error of the disk).
//
// Takes every IfcTypeObject subtype of the file that has an entity class of ours (each to the
// class file that its project library names, when the library came from exportIfc, else to the
// file of its class, FcPipeSegmentType.type), with its property sets, its fields from their
// properties (converted from the file's units to the fields' own) and its usage count (from our
// own property set, else from the objects its IfcRelDefinesByType types, else none). What it
// passes over (types of entities we have no class for, quantity sets, properties other than
// single values, properties of a field's set that are no field) is listed, one line each.
//
// The file is read once, through readStepFile's bounds, and checked whole before any class file
// is built: refused, in one line that says what and where (the byte, or the instance), a damaged
// file, a file that is not IFC4, a malformed or repeated GlobalId, an instance defined twice, a
// reference to no instance or to one of the wrong entity, a unit of the wrong dimension or that
// cannot be converted, a count that is no whole number from 0 to 2^64 - 1, a class file's name
// that is no file name. A refused file gives no class files at all.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"
#include "foundation_classes/Guid.h"

namespace orv::tool::ifc {

// The largest file the import reads; a larger one is refused before it is read.
inline constexpr std::uint64_t kMaxIfcFileBytes = std::uint64_t{1} << 30;  // 1 GiB

struct ImportedClassFile {
  std::string name;  // without ".type"
  std::unique_ptr<type::FileWithReferenceCounter> file;
  // Where each type object and each count of a GUID without a type object came from, as the
  // file's instance: "#12 (IFCPIPESEGMENTTYPE)", so that a finding of the class file can say it.
  std::map<Guid, std::string> places;
};

struct IfcImportOutcome {
  std::vector<ImportedClassFile> files;  // in the order of the file's libraries, then by class
  std::vector<std::string> skipped;      // what was passed over, one line each
  std::optional<std::string> error;      // when refused: one line, and no files
};

IfcImportOutcome importIfc(std::istream& in);

}  // namespace orv::tool::ifc
