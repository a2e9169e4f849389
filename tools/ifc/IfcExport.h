// exportIfc: class files as one IFC4 file (ISO 10303-21, IFC4 ADD2 TC1): one IfcProject, and for
// each class file one IfcProjectLibrary declared in it, which declares the file's type objects
// (and the property sets its Data holds besides them). docs/ifc.md gives the mapping class by
// class and field by field.
//
// Thread-safe for different files; the files must not change meanwhile. Never throws but for
// lack of memory.
//
// Deterministic: the same class files give the same bytes. Entities that have no GUID of their own
// in a class file (property sets made for the fields and counts, relationships, the project and
// its libraries) get GlobalIds derived from what they hold and where they stand (derivedGuid), and
// the file holds no clock unless the caller passes a time stamp.
//
// Everything is checked before anything is written; a refusal is one line that names the class
// file and the type object (or what else) that IFC cannot hold: two type objects with one GUID,
// a type object without a name, a name longer than IFC's 255 characters, a text that is not
// UTF-8 (IFC's texts are Unicode), a property set twice on one type object or two of one name, a
// property set of the name of one that the export makes for the type's fields or count, a
// property set without properties, a number that is NaN or infinite, a length that IFC wants
// positive and is not, a Data that holds entities other than type objects and property sets or one
// entity twice, a project library whose list differs from the type objects of the Data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TypeObjectFileWithReferenceCounter.h"

namespace orv::tool::ifc {

struct ClassFileToExport {
  std::string name;  // the class file's name without ".type": "FcPipeSegmentType"
  type::FileWithReferenceCounter const* file = nullptr;
};

struct IfcExportOptions {
  // FILE_NAME's time stamp (ISO 8601), when the caller asks for one; none leaves it empty.
  std::optional<std::string> timeStamp;
};

struct IfcExportOutcome {
  std::string text;                    // the file; empty when refused
  std::optional<std::string> refusal;  // one line
};

IfcExportOutcome exportIfc(std::vector<ClassFileToExport> const& files,
                           IfcExportOptions const& options = {});

// Whether `name` can name a class file that import writes (DIR/<name>.type): one file name
// component, UTF-8, not empty, not beginning with '.', at most 250 bytes, no '/' and no NUL.
bool isClassFileName(std::string_view name);

}  // namespace orv::tool::ifc
