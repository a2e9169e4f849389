// Test support: how gtest prints the library's enums in a failed comparison, by name rather than
// by number.
//
// Thread-safe: stateless. gtest finds these through the enum's namespace, where it instantiates a
// printer for the type; every test file that compares one of these enums includes this header,
// so that each binary prints it one way.
#pragma once

#include <iosfwd>

#include "SaveFile.h"

namespace orv::type {

void PrintTo(SaveStatus status, std::ostream* out);
void PrintTo(RefreshStatus status, std::ostream* out);

}  // namespace orv::type
