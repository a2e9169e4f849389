// Test support for the tool's tests: how gtest prints the analysis's enums in a failed comparison,
// by their JSON spelling (FileAnalysis.h) rather than by number.
//
// Thread-safe: stateless. gtest finds these through the enum's namespace, where it instantiates a
// printer for the type; every tool test file that compares a Shape or a HeaderKind includes this
// header, so that the binary prints each one way. The library's enums print through
// support/Printers.h.
#pragma once

#include <ostream>

#include "FileAnalysis.h"

namespace orv::tool {

inline void PrintTo(Shape shape, std::ostream* out) {
  *out << shapeKey(shape);
}

inline void PrintTo(HeaderKind kind, std::ostream* out) {
  *out << headerKindKey(kind);
}

}  // namespace orv::tool
